#include "JsonOutput.h"

#include "TextConvert.h"

namespace kestrand::restool {

// restool's narrow text is UTF-8 in every build.
std::string Utf8(std::u16string_view text) { return WideToNarrow(text); }

Json IdJson(const TResourceId& id) {
    if (id.IsNumber()) return id.Number();
    return Utf8(id.Name());
}

void PrintJson(std::ostream& out, const Json& document) {
    // Paths given as bytes that are not UTF-8 must not end the output.
    out << document.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace kestrand::restool
