// put, delete, extract, icon and manifest: single changes to a module, each saved at once.
#include <filesystem>

#include "Commands.h"
#include "Errors.h"
#include "IconEdit.h"
#include "ManifestEdit.h"
#include "ModuleChanges.h"
#include "AtomicFileWrite.h"
#include "RawResourceEdit.h"
#include "ResourceArguments.h"
#include "TextConvert.h"
#include "WholeFile.h"

namespace kestrand::restool {

namespace {
// FILE TYPE NAME and `extra` more words, with --lang anywhere.
struct KeyCommand {
    std::vector<std::string> words;  // FILE TYPE NAME and the extra words
    ResourceKey key;
};
KeyCommand ParseKeyCommand(std::span<const std::string> arguments, std::size_t extra) {
    LanguageSplit split = SplitLanguageOption(arguments);
    RequireArguments(split.positional, 3 + extra);
    ResourceKey key{ParseResourceType(split.positional[1]), ParseResourceName(split.positional[2]), split.language};
    return {std::move(split.positional), std::move(key)};
}
}  // namespace

std::vector<IcoImage> ReadIconFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    bytes = ReadWholeFile(path);
    try {
        return ReadIcoFile(bytes);
    } catch (const FormatError& error) {
        throw FormatError(path + ": " + error.Message());
    }
}

int RunPut(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options) {
    KeyCommand command = ParseKeyCommand(arguments, 1);
    std::vector<std::uint8_t> data = ReadWholeFile(command.words[3]);
    return ForFile(command.words[0], [&] {
        WritableModule module(command.words[0], options);
        return module.SaveIfChanged(PutResource(module.Module(), command.key, data), out);
    });
}

int RunDelete(std::span<const std::string> arguments, std::ostream&, const WriteOptions& options) {
    KeyCommand command = ParseKeyCommand(arguments, 0);
    return ForFile(command.words[0], [&] {
        WritableModule module(command.words[0], options);
        DeleteResource(module.Module(), command.key);
        module.Save();
        return 0;
    });
}

int RunExtract(std::span<const std::string> arguments, std::ostream&, const WriteOptions&) {
    KeyCommand command = ParseKeyCommand(arguments, 1);
    const std::string& file = command.words[0];
    const std::string& outFile = command.words[3];
    return ForFile(file, [&] {
        std::error_code error;
        if (std::filesystem::equivalent(FileSystemPath(file), FileSystemPath(outFile), error) && !error) {
            throw Error("OUTFILE \"" + outFile +
                        "\" is the module itself: the extract would overwrite it; nothing was written");
        }
        TResourceModule module;
        OpenModule(module, file);
        WriteFileAtomically(outFile, FindOneResource(module, command.key).Data()->Bytes());
        return 0;
    });
}

int RunIcon(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options) {
    LanguageSplit split = SplitLanguageOption(arguments);
    if (split.positional.size() != 2 && split.positional.size() != 3) {
        throw UsageError{"expected FILE, ICOFILE and an optional GROUP, got " +
                         std::to_string(split.positional.size()) + " arguments"};
    }
    IconTarget target{std::nullopt, split.language};
    if (split.positional.size() == 3) target.group = ParseResourceName(split.positional[2]);
    std::vector<std::uint8_t> bytes;
    std::vector<IcoImage> images = ReadIconFile(split.positional[1], bytes);
    return ForFile(split.positional[0], [&] {
        WritableModule module(split.positional[0], options);
        return module.SaveIfChanged(ApplyIcon(module.Module(), images, target), out);
    });
}

std::string LevelArgument(const std::string& text) {
    if (!IsExecutionLevel(text)) {
        throw UsageError{"--level must be asInvoker, highestAvailable or requireAdministrator, got \"" + text + "\""};
    }
    return text;
}

int RunManifest(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options) {
    bool setLevel = arguments.size() == 3 && arguments[1] == "--level";
    if (arguments.size() != 2 && !setLevel) throw UsageError{"expected FILE MANIFESTFILE or FILE --level LEVEL"};
    const std::string& file = arguments[0];
    std::string level = setLevel ? LevelArgument(arguments[2]) : std::string();
    std::vector<std::uint8_t> xml = setLevel ? std::vector<std::uint8_t>{} : ReadWholeFile(arguments[1]);
    return ForFile(file, [&] {
        WritableModule module(file, options);
        bool isDll = ModuleIsDll(file);
        bool changed = setLevel ? ApplyExecutionLevel(module.Module(), level, isDll)
                                : ApplyManifest(module.Module(), xml, isDll);
        return module.SaveIfChanged(changed, out);
    });
}

}  // namespace kestrand::restool
