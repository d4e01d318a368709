// export, snippet and import: the text view of string and message tables.
#include <cstdint>
#include <fstream>

#include "Commands.h"
#include "EngineTexts.h"
#include "Errors.h"
#include "ResourceMessages.h"
#include "ResourceModule.h"

namespace kestrand::restool {

namespace {

// The resource at `index` when it is of a kind with the export operations; otherwise `refusal`,
// the message those operations give.
TWriteableResource& WriteableAt(const TResourceModule& module, std::size_t index, EngineTextId refusal) {
    auto* resource = dynamic_cast<TWriteableResource*>(&module.ResourceAt(index));
    if (resource == nullptr) throw Error(EngineText(refusal));
    return *resource;
}

void WriteFile(const std::string& path, const TMemoryStream& stream) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(stream.Bytes().data()), static_cast<std::streamsize>(stream.Size()));
    out.close();
    if (!out) throw Error("Cannot write the file \"" + path + "\"");
}

// The lowest message-table number from 1 up that the module does not use yet.
std::uint16_t FreeMessageTableNumber(const TResourceModule& module) {
    for (std::int32_t id = 1; id <= 0xFFFF; ++id) {
        if (module.IsIdFree<TMessagesResource>(id)) return static_cast<std::uint16_t>(id);
    }
    throw Error("Every message-table number is taken");
}

}  // namespace

int RunExport(std::span<const std::string> arguments, std::ostream&) {
    RequireArguments(arguments, 3);
    TResourceModule module;
    module.SetFileName(arguments[0]);
    TMemoryStream text;
    WriteableAt(module, IndexArgument(arguments[1]), EngineTextId::CannotExport).Export(text);
    WriteFile(arguments[2], text);
    return 0;
}

int RunSnippet(std::span<const std::string> arguments, std::ostream& out) {
    RequireArguments(arguments, 2);
    TResourceModule module;
    module.SetFileName(arguments[0]);
    TMemoryStream snippet;
    WriteableAt(module, IndexArgument(arguments[1]), EngineTextId::CannotExportSnippet).ExportSnippet(snippet);
    out.write(reinterpret_cast<const char*>(snippet.Bytes().data()), static_cast<std::streamsize>(snippet.Size()));
    return 0;
}

int RunImport(std::span<const std::string> arguments, std::ostream& out) {
    RequireArguments(arguments, 3);
    const std::string& kind = arguments[1];
    if (kind != "strings" && kind != "messages") {
        throw UsageError{"the kind must be \"strings\" or \"messages\", got \"" + kind + "\""};
    }
    const FileLock lock(arguments[0]);
    TResourceModule module;
    module.SetFileName(arguments[0]);
    const std::size_t before = module.ResourceCount();
    if (kind == "strings") {
        std::int64_t block = module.FirstFreeId<TStringsResource>();
        TWriteableResource::ImportFile(TStringsResource::CreateNew(&module, block * 16), arguments[2]);
    } else {
        TWriteableResource::ImportFile(
            TMessagesResource::CreateNew(&module, TResourceId(FreeMessageTableNumber(module))), arguments[2]);
    }
    SaveAndReport(module);
    // What was added, as list shows it before the file is read again.
    for (std::size_t i = before; i < module.ResourceCount(); ++i) {
        const TResource& added = module.ResourceAt(i);
        out << "added\t" << added.TypeText() << '\t' << added.NameText() << '\n';
    }
    return 0;
}

}  // namespace kestrand::restool
