// The texts that pass a URL to the download manager. The URL comes from a web page: it is
// percent-encoded where it could otherwise add an argument to the started command, leave its
// place, or add a line to the hand-off text. Ordinary URLs pass unchanged.
#pragma once

#include <string>
#include <string_view>

namespace kestrand::plugin {

inline constexpr char ConsoleKey[] = "Software\\Brannwick\\Kestrand\\Console";
inline constexpr char ManagerPathValue[] = "KestrandPath";
inline constexpr char HandOffTextValue[] = "Parameter";
inline constexpr char ManagerWindowClass[] = "TfrmKSMain";
inline constexpr unsigned HandOffMessage = 1038;  // WM_USER + 14
inline constexpr unsigned HandOffWParam = 246;

// The URL with blanks, double quotes and control characters (0x00-0x1F, 0x7F) as %XX.
std::string EscapeUrlForHandOff(std::string_view url);

// The hand-off text for a running download manager: "-ieclick", CR, the URL, CR.
std::string RunningManagerText(std::string_view url);

// A program path that can be started: not empty, and no double quote or control character
// (neither can occur in a Windows file name; either could rearrange the command line).
bool IsStartablePath(std::string_view path);

// The command line that starts the download manager: the path (quoted when it holds a blank or
// tab, so that no shorter path is tried), " -ieclick " and the URL. With an unstartable path the
// path part is left out; such a line is stored but never started.
std::string ManagerCommandLine(std::string_view path, std::string_view url);

}  // namespace kestrand::plugin
