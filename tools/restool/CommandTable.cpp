#include "Commands.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace kestrand::restool {

std::span<const Command> Commands() {
    static constexpr std::array table{
        Command{"list", "FILE [--json]",
                "one line per resource: index, type, name, language, size, the type's name (tab-separated)", RunList},
        Command{"resave", "FILE", "opens FILE as a module and writes its resources back unchanged", RunResave},
        Command{"version", "FILE [INDEX] [--json]",
                "the version resource at INDEX (default: the first one): the fixed record's FILEVERSION and\n"
                "      PRODUCTVERSION, then one key<TAB>value a line (a BLOCK<TAB>key line before each string\n"
                "      table when there are several)",
                RunVersion},
        Command{"set-version", "FILE KEY VALUE [KEY VALUE]... [OPTIONS]",
                "changes or adds values of every version resource (each language's) and saves once;\n"
                "      FileVersion and ProductVersion take a dotted version and set the fixed record's numbers\n"
                "      too; a module without a version resource gets one",
                RunSetVersion},
        Command{"export", "FILE INDEX OUT", "writes the lines of the text resource at INDEX to the text file OUT",
                RunExport},
        Command{"snippet", "FILE INDEX", "writes the string table at INDEX as a resource-script snippet", RunSnippet},
        Command{"import", "FILE strings|messages TEXTFILE",
                "adds string tables (16 lines each) or a message table (ids from 1) from TEXTFILE's lines", RunImport},
        Command{"string", "FILE ID [TEXT] [--lang N] [--allow-empty]",
                "the string ID of the string tables, one language<TAB>text a line; with TEXT, sets it in\n"
                "      every language that has the string's table (or in --lang N alone), keeping the table's\n"
                "      other strings",
                RunString},
        Command{"declare", "FILE [--from OTHER] [--add EXT=TYPE]... [--remove EXT[=TYPE]]...",
                "the plug-in's declared pairs, one extension<TAB>MIME type a line; with options, first takes\n"
                "      OTHER's pairs, then adds and removes pairs in the order given, writes them as PlugTuner\n"
                "      does (sorted by extension, every entry followed by '|') and lists the result; all or\n"
                "      nothing, with PlugTuner's checks",
                RunDeclare},
        Command{"put", "FILE TYPE NAME DATAFILE [--lang N]",
                "adds the resource with DATAFILE's bytes, or replaces the one of that type, name (and language)",
                RunPut},
        Command{"delete", "FILE TYPE NAME [--lang N]", "removes the resource of that type, name (and language)",
                RunDelete},
        Command{"extract", "FILE TYPE NAME OUTFILE [--lang N]",
                "writes the bytes of the resource of that type, name (and language) to OUTFILE", RunExtract},
        Command{"icon", "FILE ICOFILE [GROUP] [--lang N]",
                "replaces the icon group GROUP (default: the first, the one Windows Explorer shows) with the\n"
                "      images of ICOFILE, or adds it; images other groups use stay, images no group uses go",
                RunIcon},
        Command{"manifest", "FILE MANIFESTFILE | FILE --level asInvoker|highestAvailable|requireAdministrator",
                "replaces (or adds: 1 in a program, 2 in a DLL) the manifest, or sets only its requested\n"
                "      execution level, keeping the rest of the XML as it is",
                RunManifest},
        Command{"edit", "FILE CHANGE...",
                "makes every CHANGE, in the order given, and saves once; nothing is written unless all succeed.\n"
                "      CHANGE: --set-version KEY VALUE [OPTIONS] | --icon ICOFILE [--group GROUP] |\n"
                "      --manifest MANIFESTFILE | --level LEVEL | --put TYPE NAME DATAFILE | --delete TYPE NAME;\n"
                "      --lang N after --icon, --put or --delete names the language; set-version's OPTIONS\n"
                "      (see restool help set-version) follow --set-version",
                RunEdit},
    };
    return table;
}

WriteOptions TakeWriteOptions(std::vector<std::string>& arguments) {
    WriteOptions options;
    const std::pair<std::string_view, bool WriteOptions::*> flags[] = {
        {"--drop-signature", &WriteOptions::dropSignature},
        {"--accept-side-changes", &WriteOptions::acceptSideChanges},
        {"--drop-owner", &WriteOptions::dropOwner},
    };
    for (const auto& [name, flag] : flags) {
        const auto found = std::find(arguments.begin(), arguments.end(), name);
        if (found == arguments.end()) continue;
        options.*flag = true;
        arguments.erase(found);
    }
    return options;
}

void RequireArguments(std::span<const std::string> arguments, std::size_t count) {
    if (arguments.size() != count) {
        throw UsageError{"expected " + std::to_string(count) + " argument" + (count == 1 ? "" : "s") + ", got " +
                         std::to_string(arguments.size())};
    }
}

std::size_t IndexArgument(const std::string& text) {
    std::size_t index = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw UsageError{"INDEX must be a list index (decimal digits), got \"" + text + "\""};
    }
    return index;
}

}  // namespace kestrand::restool
