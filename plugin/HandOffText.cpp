#include "HandOffText.h"

namespace kestrand::plugin {
namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool NeedsEscape(unsigned char c) { return c == ' ' || c == '"' || IsControl(c); }

}  // namespace

std::string EscapeUrlForHandOff(std::string_view url) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(url.size());
  for (const char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (NeedsEscape(c)) {
      escaped += '%';
      escaped += Hex[c >> 4];
      escaped += Hex[c & 0x0F];
    } else {
      escaped += ch;
    }
  }
  return escaped;
}

std::string RunningManagerText(std::string_view url) {
  return "-ieclick\r" + EscapeUrlForHandOff(url) + "\r";
}

bool IsStartablePath(std::string_view path) {
  if (path.empty()) {
    return false;
  }
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || IsControl(c)) {
      return false;
    }
  }
  return true;
}

std::string ManagerCommandLine(std::string_view path, std::string_view url) {
  std::string line;
  if (IsStartablePath(path)) {
    if (path.find_first_of(" \t") != std::string_view::npos) {
      line.append("\"").append(path).append("\"");
    } else {
      line.append(path);
    }
  }
  return line + " -ieclick " + EscapeUrlForHandOff(url);
}

}  // namespace kestrand::plugin
