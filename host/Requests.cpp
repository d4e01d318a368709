#include "Requests.h"

#include <string_view>

#include "Answers.h"

namespace kestrand::host {
namespace {

// A request is read into nlohmann's plain json, whose objects are sorted maps: an object of many
// keys costs no more than its size (the ordered kind of the answers searches its keys one by one).
using RequestJson = nlohmann::json;

// Requests are flat; a deeper body is refused before a tree is built for it, so that a 1 MiB
// frame of brackets cannot cost a tree of a million levels.
constexpr std::size_t kMaxDepth = 16;

// Checks the body without building anything: well-formed JSON, UTF-8 inside its strings (the
// parser refuses an ill-formed byte), and no deeper than kMaxDepth.
class ShapeCheck : public nlohmann::json_sax<RequestJson> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return Enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return Leave(); }
    bool start_array(std::size_t) override { return Enter(); }
    bool end_array() override { return Leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    bool TooDeep() const { return tooDeep_; }

private:
    bool Enter() {
        tooDeep_ = ++depth_ > kMaxDepth;
        return !tooDeep_;
    }
    bool Leave() {
        --depth_;
        return true;
    }

    std::size_t depth_ = 0;
    bool tooDeep_ = false;
};

ParsedRequest Refused(Json error) { return ParsedRequest{std::nullopt, std::move(error)}; }

// An optional text field: absent or null gives none; any other type is refused.
bool ReadOptionalText(const RequestJson& object, const char* name, std::optional<std::string>& into) {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) {
        return true;
    }
    if (!found->is_string()) {
        return false;
    }
    into = found->get<std::string>();
    return true;
}

}  // namespace

ParsedRequest ParseRequest(std::span<const std::uint8_t> body) {
    ShapeCheck shape;
    if (!RequestJson::sax_parse(body.begin(), body.end(), &shape)) {
        return Refused(ErrorAnswer(
            kBadJson, shape.TooDeep() ? "The message is nested too deeply." : "The message is not JSON in UTF-8."));
    }
    const RequestJson parsed = RequestJson::parse(body.begin(), body.end(), nullptr, false);
    if (!parsed.is_object()) {
        return Refused(ErrorAnswer(kBadJson, "The message is not one JSON object."));
    }
    Request request;
    if (const auto id = parsed.find("id"); id != parsed.end()) {
        if (!id->is_number() && !id->is_string()) {
            return Refused(ErrorAnswer(kBadRequest, "The field \"id\" is neither a number nor a string."));
        }
        request.id = Json(*id);
    }
    const auto name = parsed.find("request");
    if (name == parsed.end() || !name->is_string()) {
        return Refused(
            WithId(ErrorAnswer(kBadRequest, "The field \"request\" is missing or not a string."), request.id));
    }
    const std::string& kind = name->get_ref<const std::string&>();
    if (kind == "declared") {
        request.kind = Request::Kind::Declared;
        return ParsedRequest{std::move(request), {}};
    }
    if (kind != "handOff") {
        return Refused(WithId(ErrorAnswer(kUnknownRequest, "This host does not serve that request."), request.id));
    }
    request.kind = Request::Kind::HandOff;
    const auto url = parsed.find("url");
    if (url == parsed.end() || !url->is_string()) {
        return Refused(WithId(ErrorAnswer(kBadRequest, "The field \"url\" is missing or not a string."), request.id));
    }
    request.url = url->get<std::string>();
    for (const auto& [field, into] :
         {std::pair{"mimeType", &request.mimeType}, std::pair{"fileName", &request.fileName},
          std::pair{"referrer", &request.referrer}}) {
        if (!ReadOptionalText(parsed, field, *into)) {
            return Refused(WithId(ErrorAnswer(kBadRequest, std::string("The field \"") + field + "\" is not a string."),
                                  request.id));
        }
    }
    return ParsedRequest{std::move(request), {}};
}

}  // namespace kestrand::host
