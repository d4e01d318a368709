// export, snippet and import: the text view of string and message tables.
#include <cstdint>
#include <filesystem>

#include "AtomicFileWrite.h"
#include "Commands.h"
#include "EngineTexts.h"
#include "Errors.h"
#include "PlainText.h"
#include "ResourceMessages.h"
#include "ResourceModule.h"
#include "TextConvert.h"

namespace kestrand::restool {

namespace {

// The resource at `index` when it is of a kind with the export operations; otherwise `refusal`,
// the message those operations give.
TWriteableResource& WriteableAt(const TResourceModule& module, std::size_t index, EngineTextId refusal) {
    auto* resource = dynamic_cast<TWriteableResource*>(&module.ResourceAt(index));
    if (resource == nullptr) throw Error(EngineText(refusal));
    return *resource;
}

// Writing the module's own file as text would destroy the module.
void RefuseSameFile(const std::string& module, const std::string& out) {
    std::error_code error;
    const bool same = std::filesystem::equivalent(FileSystemPath(module), FileSystemPath(out), error);
    if (same && !error) {
        throw Error("OUT \"" + out + "\" is the module itself: the export would overwrite it; nothing was written");
    }
}

// The lowest message-table number from 1 up that the module does not use yet.
std::uint16_t FreeMessageTableNumber(const TResourceModule& module) {
    for (std::int32_t id : module.FreeIds<TMessagesResource>(2)) {
        if (id >= 1) return static_cast<std::uint16_t>(id);
    }
    throw Error("Every message-table number is taken");
}

}  // namespace

int RunExport(std::span<const std::string> arguments, std::ostream&, const WriteOptions&) {
    RequireArguments(arguments, 3);
    const std::size_t index = IndexArgument(arguments[1]);
    return ForFile(arguments[0], [&] {
        RefuseSameFile(arguments[0], arguments[2]);
        TResourceModule module;
        OpenModule(module, arguments[0]);
        TMemoryStream text;
        WriteableAt(module, index, EngineTextId::CannotExport).Export(text);
        WriteFileAtomically(arguments[2], text.Bytes());
        return 0;
    });
}

int RunSnippet(std::span<const std::string> arguments, std::ostream& out, const WriteOptions&) {
    RequireArguments(arguments, 2);
    const std::size_t index = IndexArgument(arguments[1]);
    return ForFile(arguments[0], [&] {
        TResourceModule module;
        OpenModule(module, arguments[0]);
        TMemoryStream snippet;
        WriteableAt(module, index, EngineTextId::CannotExportSnippet).ExportSnippet(snippet);
        out.write(reinterpret_cast<const char*>(snippet.Bytes().data()), static_cast<std::streamsize>(snippet.Size()));
        return 0;
    });
}

namespace {

// Adds the text file's lines as new string tables or a new message table and saves.
int ImportInto(const std::string& file, const std::string& kind, const std::string& textFile, std::ostream& out,
               const WriteOptions& options) {
    WritableModule writable(file, options);
    TResourceModule& module = writable.Module();
    const std::size_t before = module.ResourceCount();
    if (kind == "strings") {
        const std::int64_t block = module.FirstFreeId<TStringsResource>();
        if (block * 16 > 0xFFFF) {
            throw Error("No string table is free: the module holds all 4096 (string ids 0 to 65535, 16 to a table)");
        }
        TWriteableResource::ImportFile(TStringsResource::CreateNew(&module, block * 16), textFile);
    } else {
        TWriteableResource::ImportFile(
            TMessagesResource::CreateNew(&module, TResourceId(FreeMessageTableNumber(module))), textFile);
    }
    writable.Save();
    // What was added, as list shows it before the file is read again.
    for (std::size_t i = before; i < module.ResourceCount(); ++i) {
        const TResource& added = module.ResourceAt(i);
        out << "added\t" << PlainField(added.TypeText()) << '\t' << PlainField(added.NameText()) << '\n';
    }
    return 0;
}

}  // namespace

int RunImport(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options) {
    RequireArguments(arguments, 3);
    const std::string& kind = arguments[1];
    if (kind != "strings" && kind != "messages") {
        throw UsageError{"the kind must be \"strings\" or \"messages\", got \"" + kind + "\""};
    }
    return ForFile(arguments[0], [&] { return ImportInto(arguments[0], kind, arguments[2], out, options); });
}

}  // namespace kestrand::restool
