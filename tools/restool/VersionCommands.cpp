// version and set-version: the key/value pairs of a module's version resource.
#include "Commands.h"
#include "ModuleChanges.h"
#include "Errors.h"
#include "ResourceModule.h"
#include "ResourceVersion.h"

namespace kestrand::restool {

namespace {
TVersionInfoResource& VersionAt(const TResourceModule& module, std::size_t index) {
    auto* version = dynamic_cast<TVersionInfoResource*>(&module.ResourceAt(index));
    if (version == nullptr) throw Error("Resource " + std::to_string(index) + " is no version resource");
    return *version;
}

TVersionInfoResource& FirstVersion(const TResourceModule& module) {
    for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
        if (auto* version = dynamic_cast<TVersionInfoResource*>(&module.ResourceAt(i))) return *version;
    }
    throw Error("The file has no version resource");
}
}  // namespace

int RunVersion(std::span<const std::string> arguments, std::ostream& out) {
    if (arguments.size() != 1 && arguments.size() != 2) {
        throw UsageError{"expected FILE and an optional INDEX, got " + std::to_string(arguments.size()) + " arguments"};
    }
    TResourceModule module;
    module.SetFileName(arguments[0]);
    TVersionInfoResource& version =
        arguments.size() == 2 ? VersionAt(module, IndexArgument(arguments[1])) : FirstVersion(module);
    for (int i = 0; i < version.KeyCount(); ++i) {
        const TVersionStringValue& pair = version.KeyValue(i);
        out << pair.Key() << '\t' << pair.Value() << '\n';
    }
    return 0;
}

int RunSetVersion(std::span<const std::string> arguments, std::ostream&) {
    RequireArguments(arguments, 3);
    TResourceModule module;
    module.SetFileName(arguments[0]);
    FirstVersion(module).SetKeyValue(arguments[1], arguments[2]);
    module.SaveResources();
    return 0;
}

}  // namespace kestrand::restool

namespace kestrand::restool {

std::function<bool(TResourceModule&)> VersionChange(const std::string& key, const std::string& value) {
    return [key, value](TResourceModule& module) {
        TVersionInfoResource& version = FirstVersion(module);
        int index = version.IndexOfKey(key);
        if (index >= 0 && version.KeyValue(index).Value() == value) return false;
        return version.SetKeyValue(key, value) >= 0;
    };
}

}  // namespace kestrand::restool
