// What the commands that write a module share: the lock that makes two runs on one file take
// turns, the refusal of a signed module, and the lines that say what a save changed besides the
// command's own change.
#include <filesystem>
#include <map>
#include <tuple>

#include "Commands.h"
#include "Errors.h"
#include "PeImage.h"
#include "PeWriter.h"
#include "PlainText.h"
#include "TextConvert.h"

namespace kestrand::restool {

namespace {

struct StoredKey {
    TResourceId type;
    TResourceId name;
    std::uint16_t language;
    auto operator<=>(const StoredKey&) const = default;
};

std::string Describe(const TResourceId& type, const TResourceId& name, std::uint16_t language) {
    return PlainField(type.ToNarrow()) + ' ' + PlainField(name.ToNarrow()) + ' ' + std::to_string(language);
}

std::string IndexList(const std::vector<std::size_t>& indexes) {
    std::string text;
    for (std::size_t index : indexes) text += (text.empty() ? "" : ", ") + std::to_string(index);
    return text;
}

}  // namespace

std::vector<std::string> SaveNotes(const TResourceModule& module) {
    std::vector<std::string> notes;
    std::map<StoredKey, std::vector<std::size_t>> byKey;
    for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
        const TResource& resource = module.ResourceAt(i);
        const TResourceId type = resource.ResourceType();
        const TResourceId& name = resource.ResourceName();
        StoredKey key{type, name, resource.LanguageId()};
        try {
            key.type = StoredResourceId(type);
            key.name = StoredResourceId(name);
        } catch (const Error&) {
            continue;  // the save refuses it with its own message
        }
        if (key.type != type || key.name != name) {
            notes.push_back("renamed resource " + std::to_string(i) + " (" +
                            Describe(type, name, resource.LanguageId()) + "): stored as " +
                            Describe(key.type, key.name, key.language));
        }
        byKey[key].push_back(i);
    }
    for (const auto& [key, indexes] : byKey) {
        const std::string stored = Describe(key.type, key.name, key.language);
        if (indexes.size() > 1) {
            notes.push_back("merged resources " + IndexList(indexes) + " (" + stored +
                            "): one type, name and language; only the last one is written");
        }
        if (module.ResourceAt(indexes.back()).Data()->Size() == 0) {
            notes.push_back("dropped resource " + std::to_string(indexes.back()) + " (" + stored +
                            "): it has no bytes, and a resource without bytes is not written");
        }
    }
    return notes;
}

void SaveAndReport(TResourceModule& module, const WriteOptions& options) {
    const std::vector<std::string> notes = SaveNotes(module);
    if (!notes.empty() && !options.acceptSideChanges) {
        std::string reason = "the save would change more than the command asks for:";
        for (const std::string& note : notes) reason += "\n  " + note;
        throw Error(reason + "\nnothing was written (give --accept-side-changes to save it anyway)");
    }
    try {
        module.SaveResources(options.dropOwner ? OwnerChange::Allow : OwnerChange::Refuse);
    } catch (const OwnerNotKept& error) {
        throw Error(error.Message() +
                    " (give --drop-owner to write it all the same: it then becomes yours, "
                    "without its set-user-id and set-group-id bits)");
    }
    for (const std::string& note : notes) std::cerr << "restool: " << note << '\n';
}

std::optional<FileLock> PrepareToWrite(const std::string& path, const WriteOptions& options) {
    RequireRegularFile(path);  // nothing is read from a pipe or a device
    std::error_code error;
    if (!std::filesystem::is_regular_file(FileSystemPath(path), error)) return std::nullopt;
    std::optional<FileLock> lock;
    lock.emplace(path);
    if (!options.dropSignature && PeFileHasCertificateTable(path)) {
        throw Error(path + " is signed, and any change removes its signature; nothing was written (give "
                           "--drop-signature to write it without the signature)");
    }
    return lock;
}

WritableModule::WritableModule(const std::string& path, const WriteOptions& options)
    : options_(options), lock_(PrepareToWrite(path, options)) {
    module_.SetFileName(path);  // PrepareToWrite has refused what is no regular file
}

void WritableModule::Save() { SaveAndReport(module_, options_); }

int WritableModule::SaveIfChanged(bool changed, std::ostream& out) {
    if (!changed) {
        out << module_.FileName() << ": nothing to change, the file was not written\n";
        return 0;
    }
    Save();
    return 0;
}

}  // namespace kestrand::restool
