// list and resave: the module as the engine reads it, and written back as it was read.
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <vector>

#include "Commands.h"
#include "JsonOutput.h"
#include "PlainText.h"
#include "ResourceArguments.h"
#include "ResourceModule.h"

namespace kestrand::restool {

namespace {
// The class name of a resource's kind without its namespace, e.g. "TRCDataResource": the JSON
// form's "kind", which scripts may already read.
std::string KindName(const TResource& resource) {
    const char* mangled = typeid(resource).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    if (auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
    return name;
}
}  // namespace

int RunList(std::span<const std::string> arguments, std::ostream& out, const WriteOptions&) {
    std::vector<std::string> plain;
    bool json = false;
    for (const std::string& argument : arguments) {
        if (argument == "--json") {
            json = true;
        } else if (argument.starts_with("--")) {
            throw UsageError{"unknown option \"" + argument + "\""};
        } else {
            plain.push_back(argument);
        }
    }
    RequireArguments(plain, 1);
    const std::string& file = plain[0];
    return ForFile(file, [&] {
        TResourceModule module;
        OpenModule(module, file);
        if (json) {
            Json resources = Json::array();
            for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
                const TResource& resource = module.ResourceAt(i);
                resources.push_back({{"index", i},
                                     {"type", IdJson(resource.ResourceType())},
                                     {"name", IdJson(resource.ResourceName())},
                                     {"language", resource.LanguageId()},
                                     {"size", resource.Data()->Size()},
                                     {"kind", KindName(resource)}});
            }
            PrintJson(out, {{"file", file}, {"resources", std::move(resources)}});
            return 0;
        }
        // The type's usual name last, where wrestool shows it too; names from the file escaped, so
        // that each resource stays one row of six columns.
        for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
            const TResource& resource = module.ResourceAt(i);
            out << i << '\t' << PlainField(resource.ResourceType().ToNarrow()) << '\t'
                << PlainField(resource.ResourceName().ToNarrow()) << '\t' << resource.LanguageId() << '\t'
                << resource.Data()->Size() << '\t' << TypeLabel(resource.ResourceType()) << '\n';
        }
        return 0;
    });
}

int RunResave(std::span<const std::string> arguments, std::ostream&, const WriteOptions& options) {
    RequireArguments(arguments, 1);
    return ForFile(arguments[0], [&] {
        WritableModule(arguments[0], options).Save();
        return 0;
    });
}

}  // namespace kestrand::restool
