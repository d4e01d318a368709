// What `restool help COMMAND` adds to the summary: options, output forms and examples. A command
// without an entry shows its summary alone.
#include <array>
#include <utility>

#include "Commands.h"

namespace kestrand::restool {

namespace {

constexpr std::pair<std::string_view, std::string_view> kDetails[] = {
    {"list",
     "Output: index, type (its number, or its name for a named type), name, language, size in bytes\n"
     "and the type's usual name (ICON, GROUP_ICON, VERSION, MANIFEST, ...; \"RT 300\" for a number\n"
     "without one), tab-separated; a line break, tab or backslash in a name is escaped (\\n, \\t, \\\\).\n"
     "With --json: one line {\"file\": FILE, \"resources\": [{\"index\", \"type\", \"name\", \"language\",\n"
     "\"size\", \"kind\"}...]}; a numbered type or name is a number, a named one a string.\n"
     "Examples:\n"
     "  restool list app.exe\n"
     "  restool list app.exe --json\n"},
    {"resave",
     "Example:\n"
     "  restool resave app.exe\n"},
    {"version",
     "INDEX is a list index as `restool list` shows it. Text output:\n"
     "  FILEVERSION<TAB>1.2.3.4 and PRODUCTVERSION<TAB>1.2.0.0 (the fixed record's numbers),\n"
     "  then key<TAB>value lines; with several string tables a BLOCK<TAB>040904B0 line leads each.\n"
     "  A line break, tab or backslash in a key or value is escaped (\\n, \\t, \\\\).\n"
     "With --json: one line {\"file\", \"index\", \"name\", \"language\",\n"
     "  \"fixed\": {\"fileVersion\", \"productVersion\", \"fileFlagsMask\", \"fileFlags\", \"fileOS\",\n"
     "  \"fileType\", \"fileSubtype\", \"fileDate\"} or null,\n"
     "  \"tables\": [{\"key\": \"040904B0\", \"strings\": [{\"key\", \"value\"}...]}...],\n"
     "  \"translations\": [{\"language\", \"codePage\"}...]}.\n"
     "Examples:\n"
     "  restool version app.exe\n"
     "  restool version app.exe 12 --json\n"},
    {"set-version",
     "Options (anywhere after FILE; \"--\" ends them, for a KEY or VALUE that begins with \"--\"):\n"
     "  --string-only    FileVersion and ProductVersion set the string alone (any text)\n"
     "  --numbers-only   they set the fixed record's numbers alone (the value must be a dotted version)\n"
     "  --index N        only the version resource at list index N\n"
     "  --first-only     only the first version resource\n"
     "  --table KEY|all  the string table KEY (e.g. 040904B0) or every table (the default); a version\n"
     "                   resource without table KEY is left as it is\n"
     "  --allow-empty    an empty VALUE is meant (without it an empty VALUE is refused)\n"
     "Every version resource of the module changes (a module may carry one per language, and each\n"
     "system shows its own); one line says each one changed. A dotted version is 1 to 4 numbers\n"
     "0-65535 (\"2.1\" is 2.1.0.0). A FileVersion or ProductVersion that is no dotted version (\"v2.1\",\n"
     "\"1.2.x\", \"1.2.70000\") is refused unless --string-only says the text is meant: the string and\n"
     "the numbers Explorer shows would disagree. A KEY matches a stored key without regard to case and\n"
     "keeps its stored spelling; a key missing from a table is added at its end. A module without a\n"
     "version resource gets one: the fixed record, a Translation 0409/1200 and one string table\n"
     "040904B0. When every value is as given already, the file is not written. FILE comes first.\n"
     "Examples:\n"
     "  restool set-version app.exe FileVersion 2.1.0.7 ProductVersion 2.1 CompanyName \"Example Ltd\"\n"
     "  restool set-version app.exe --table 040704B0 FileDescription \"Beispiel\"\n"
     "  restool set-version app.exe --string-only ProductVersion \"2.1 (build 7)\"\n"
     "  restool set-version app.exe --numbers-only FileVersion 2.1.0.7\n"},
    {"export",
     "OUT is written whole or not at all (through a temporary file beside it); OUT may not be FILE.\n"
     "The text is UTF-8 without a byte-order mark (a message table's ANSI entries keep their bytes).\n"
     "Example:\n"
     "  restool export app.exe 14 strings.txt\n"},
    {"snippet",
     "Example:\n"
     "  restool snippet app.exe 14 > strings.rc\n"},
    {"import",
     "TEXTFILE is UTF-8 text; a byte-order mark at its start is no part of the first line.\n"
     "strings: the lines fill new string tables of 16, the lowest tables the module does not use; as\n"
     "string ids run from 0 to 65535 there are 4096 tables, and an import that needs more than are\n"
     "free is refused. messages: one new message table, ids from 1.\n"
     "Example:\n"
     "  restool import app.exe strings lines.txt\n"},
    {"string",
     "ID: 0 to 65535; the string lives in the string table (STRING resource) ID / 16 + 1, slot ID % 16,\n"
     "one such table per language. Without TEXT: language<TAB>text for every language that holds the\n"
     "string (a line break, tab or backslash escaped: \\n, \\t, \\\\); a string that no language holds\n"
     "is refused. With TEXT: the string changes in every language whose table exists, or in --lang N\n"
     "alone; a table no language has yet is added in --lang N, else in the one language of the\n"
     "module's string tables, else 1033. An empty TEXT is refused unless --allow-empty says to remove\n"
     "the string. One line says each language changed; when every one holds TEXT already, the file is\n"
     "not written. \"--\" ends the options, for a TEXT that begins with \"--\".\n"
     "Examples:\n"
     "  restool string app.exe 101\n"
     "  restool string app.exe 101 \"Example App\" --lang 1033\n"},
    {"declare",
     "EXT and TYPE may not be empty nor hold '|', a line break, a tab or invalid UTF-8.\n"
     "When the result equals the declared pairs, the file is not written.\n"
     "Examples:\n"
     "  restool declare NPKestrand.dll\n"
     "  restool declare NPKestrand.dll --add 7z=application/x-7z-compressed --remove exe\n"
     "  restool declare NPKestrand.dll --from OTHER/NPKestrand.dll\n"},
    {"put",
     "TYPE: a number or a usual name (CURSOR, BITMAP, ICON, MENU, DIALOG, STRING, ACCELERATOR, RCDATA,\n"
     "MESSAGETABLE, GROUP_CURSOR, GROUP_ICON, VERSION, HTML, MANIFEST, ...; RT_ in front and any case\n"
     "allowed); any other text is a named type. NAME: a number, \"#123\" (the number 123) or a text,\n"
     "stored upper case as Windows stores it. Without --lang the resource's one language is meant; a\n"
     "new resource gets 1033. The bytes are stored as they are. When the resource holds these bytes\n"
     "already, the file is not written.\n"
     "Examples:\n"
     "  restool put app.exe RCDATA BUILDINFO build.txt\n"
     "  restool put app.exe 24 1 app.manifest --lang 1033\n"},
    {"delete",
     "TYPE and NAME as for put. A resource in several languages needs --lang.\n"
     "Example:\n"
     "  restool delete app.exe RCDATA BUILDINFO\n"},
    {"extract",
     "TYPE and NAME as for put. OUTFILE is written whole or not at all (through a temporary file\n"
     "beside it); OUTFILE may not be FILE.\n"
     "Examples:\n"
     "  restool extract app.exe MANIFEST 1 app.manifest\n"
     "  restool extract app.exe ICON 3 image.bin --lang 0\n"},
    {"icon",
     "GROUP: a number or a name; without it the first icon group in the file's order (names first,\n"
     "then numbers), the one Windows Explorer shows, or a new group 1 in a file without icons. A\n"
     "GROUP the file lacks is added. The group keeps its language (new: --lang, else 1033). New images\n"
     "take the lowest ids no icon image and no group uses; an image another group also shows is never\n"
     "changed; the group's old images that no group shows any more are removed.\n"
     "Examples:\n"
     "  restool icon app.exe app.ico\n"
     "  restool icon app.exe tray.ico TRAY\n"},
    {"manifest",
     "The manifest replaced is the one named 1 in a program (2 in a DLL), else the only one; a file\n"
     "without one gets it under that name, language 1033. --level changes only the level attribute of\n"
     "requestedExecutionLevel, or inserts the elements that are missing (a trustInfo block before\n"
     "</assembly> when there is none); every other byte of the XML stays. A file without a manifest\n"
     "gets one that says only the level. UTF-16 manifests are refused for --level.\n"
     "Examples:\n"
     "  restool manifest app.exe app.manifest\n"
     "  restool manifest app.exe --level requireAdministrator\n"},
    {"edit",
     "Each CHANGE works as the command of the same name; they apply in the order given, every input\n"
     "file is read first, and the file is written once, or not at all when any change is refused or\n"
     "none changes anything. --lang N, --group G and set-version's options follow the change they\n"
     "belong to.\n"
     "  --set-version KEY VALUE           as set-version (FileVersion 1.2.3.4 sets the numbers too),\n"
     "      [--string-only | --numbers-only] [--table KEY|all] [--index N | --first-only]\n"
     "      [--allow-empty]                   with set-version's options\n"
     "  --icon ICOFILE [--group GROUP]    as icon\n"
     "  --manifest MANIFESTFILE           as manifest\n"
     "  --level LEVEL                     as manifest --level\n"
     "  --put TYPE NAME DATAFILE          as put\n"
     "  --delete TYPE NAME                as delete\n"
     "Example (a build machine's one pass over a program):\n"
     "  restool edit app.exe --set-version FileVersion 2.1.0.7 --set-version ProductVersion 2.1 \\\n"
     "      --icon app.ico --manifest app.manifest --level asInvoker\n"
     "  restool edit app.exe --set-version FileVersion 2.1.0.7 --numbers-only --set-version \\\n"
     "      FileVersion \"2.1 (build 7)\" --string-only --table 040904B0\n"},
};

}  // namespace

std::string_view CommandDetails(std::string_view name) {
    for (const auto& [command, details] : kDetails) {
        if (command == name) return details;
    }
    return {};
}

}  // namespace kestrand::restool
