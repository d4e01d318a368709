// restool: command-line access to the resource engine.
#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "Commands.h"
#include "StandardStreams.h"
#include "TextConvert.h"

namespace kestrand::restool {
namespace {

void PrintHelp(std::ostream& out) {
    out << "Usage: restool COMMAND ARGUMENTS...\n"
           "       restool help [COMMAND]     (also: restool --help, restool COMMAND --help)\n\nCommands:\n";
    for (const Command& command : Commands()) {
        out << "  " << command.name << ' ' << command.arguments << "\n      " << command.summary << '\n';
    }
    out << "\nOptions:\n"
           "  --drop-signature\n"
           "      lets a command that writes FILE change a signed module; the signature is removed\n"
           "      (without it such a module is refused: any change invalidates the signature)\n"
           "  --drop-owner\n"
           "      lets a command write FILE where its owner and group cannot be kept (you may write it\n"
           "      but not own it); it becomes yours, without its set-id bits (without it such a file is refused)\n"
           "  --accept-side-changes\n"
           "      lets a save drop, merge or rename resources besides the command's own change\n"
           "      (without it such a save is refused, listing them)\n"
           "  --version\n      prints restool's version\n";
    out << "\nA command that writes FILE makes a new file and puts it in FILE's place when it is complete,\n"
           "with FILE's owner, group, permissions, ACL and extended attributes. A symbolic link is followed:\n"
           "its target is replaced and the link stays. A hard link is split: FILE's other names keep the old\n"
           "content. Two runs on one file take turns. A run refuses to write when another program replaced\n"
           "or changed FILE after it was read, or shortened it while it was read. A save that would drop,\n"
           "merge or rename resources besides the command's change (names are stored upper case, \"#12\" as\n"
           "the number 12; of entries of one type, name and language only the last is kept; a resource\n"
           "without bytes is dropped) is refused unless --accept-side-changes is given; then each such\n"
           "change is said on the error output.\n";
    out << "\nPlain output is one row a line, columns separated by tabs; a backslash, line break, tab or\n"
           "other control character in a text is written \\\\, \\n, \\t, \\xHH (\\u0085 for a C1 character).\n";
    out << "\nA refusal names the file and the reason on the error output and writes nothing; the exit code\n"
           "is then 1 (2 for a command line that does not fit the command). `restool help COMMAND` shows\n"
           "a command's options, output forms and examples.\n";
}

void PrintCommandHelp(const Command& command, std::ostream& out) {
    out << "Usage: restool " << command.name << ' ' << command.arguments << "\n\n  " << command.summary << "\n";
    if (const std::string_view details = CommandDetails(command.name); !details.empty()) out << '\n' << details;
}

const Command* FindCommand(std::string_view name) {
    for (const Command& command : Commands()) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

// Engine and editor texts may separate lines with CR (the Windows platform's own texts do); a
// console wants one line break, LF (which a Windows console shows as CR LF by itself).
std::string ConsoleLines(std::string text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            lines += text[i];
        }
    }
    return lines;
}

int UnknownCommand(const std::string& name) {
    std::cerr << "restool: unknown command \"" << name << "\" (see restool help)\n";
    return 2;
}

int Main(std::vector<std::string> arguments) {
    if (arguments.empty()) {
        PrintHelp(std::cerr);
        return 2;
    }
    if (arguments[0] == "--version") {
        std::cout << "restool " KESTRAND_VERSION_TEXT "\n";
        return 0;
    }
    if (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help") {
        if (arguments.size() == 1) {
            PrintHelp(std::cout);
            return 0;
        }
        const Command* command = FindCommand(arguments[1]);
        if (command == nullptr) return UnknownCommand(arguments[1]);
        PrintCommandHelp(*command, std::cout);
        return 0;
    }
    const Command* command = FindCommand(arguments[0]);
    if (command == nullptr) return UnknownCommand(arguments[0]);
    if (arguments.size() == 2 && (arguments[1] == "--help" || arguments[1] == "-h")) {
        PrintCommandHelp(*command, std::cout);
        return 0;
    }
    const WriteOptions options = TakeWriteOptions(arguments);
    try {
        return command->run(std::span(arguments).subspan(1), std::cout, options);
    } catch (const UsageError& error) {
        std::cerr << "restool " << command->name << ": " << ConsoleLines(error.message) << "\nUsage: restool "
                  << command->name << ' ' << command->arguments << "\n(see restool help " << command->name << ")\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "restool " << command->name << ": " << ConsoleLines(error.what()) << '\n';
        return 1;
    }
}

}  // namespace
}  // namespace kestrand::restool

// restool's narrow text is UTF-8 in every build: on Windows the command line arrives as UTF-16
// (the ANSI code page would turn what it lacks into '?').
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    const kestrand::Utf8StandardStreams streams;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(kestrand::NarrowFromSystem(argv[i]));
    return kestrand::restool::Main(std::move(arguments));
}
#else
int main(int argc, char** argv) { return kestrand::restool::Main(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
