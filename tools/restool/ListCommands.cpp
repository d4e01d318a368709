// list and resave: the module as the engine reads it, and written back as it was read.
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "Commands.h"
#include "ResourceModule.h"

namespace kestrand::restool {

namespace {
// The class name of a resource's kind without its namespace, e.g. "TRCDataResource".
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

int RunList(std::span<const std::string> arguments, std::ostream& out) {
    RequireArguments(arguments, 1);
    TResourceModule module;
    module.SetFileName(arguments[0]);
    for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
        const TResource& resource = module.ResourceAt(i);
        out << i << '\t' << resource.ResourceType().ToNarrow() << '\t' << resource.ResourceName().ToNarrow() << '\t'
            << resource.LanguageId() << '\t' << resource.Data()->Size() << '\t' << KindName(resource) << '\n';
    }
    return 0;
}

int RunResave(std::span<const std::string> arguments, std::ostream&) {
    RequireArguments(arguments, 1);
    const FileLock lock(arguments[0]);
    TResourceModule module;
    module.SetFileName(arguments[0]);
    SaveAndReport(module);
    return 0;
}

}  // namespace kestrand::restool
