#include "ManifestEdit.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "ByteReader.h"
#include "Errors.h"
#include "PeFile.h"
#include "PeHeaders.h"
#include "ResourceArguments.h"

namespace kestrand::restool {

namespace {
constexpr std::uint16_t kImageFileDll = 0x2000;
constexpr std::size_t kCharacteristicsInCoff = 18;

// One tag of the text: where it starts and ends, its qualified name and what kind it is.
struct Tag {
    std::size_t begin = 0;  // at '<'
    std::size_t end = 0;    // just after '>'
    std::string_view name;  // with its prefix, e.g. "ms_asmv3:trustInfo"
    bool closing = false;
    bool selfClosing = false;

    std::string_view LocalName() const {
        auto colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }
    std::string Prefix() const {
        auto colon = name.find(':');
        return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
    }
};

// The element tags of the text in order; comments, CDATA, processing instructions and
// declarations are passed over. Raises FormatError for a tag that does not end.
std::vector<Tag> ScanTags(std::string_view text) {
    std::vector<Tag> tags;
    auto skipPast = [&](std::size_t from, std::string_view end) {
        std::size_t at = text.find(end, from);
        if (at == std::string_view::npos) throw FormatError("Invalid manifest: an unterminated markup section");
        return at + end.size();
    };
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        std::string_view rest = text.substr(at);
        if (rest.starts_with("<!--")) {
            at = skipPast(at + 4, "-->");
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            at = skipPast(at + 9, "]]>");
            continue;
        }
        if (rest.starts_with("<?")) {
            at = skipPast(at + 2, "?>");
            continue;
        }
        if (rest.starts_with("<!")) {
            at = skipPast(at + 2, ">");
            continue;
        }
        Tag tag;
        tag.begin = at;
        std::size_t i = at + 1;
        if (i < text.size() && text[i] == '/') {
            tag.closing = true;
            ++i;
        }
        std::size_t nameBegin = i;
        while (i < text.size() && text[i] != '>' && text[i] != '/' &&
               !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        tag.name = text.substr(nameBegin, i - nameBegin);
        char quote = 0;
        for (; i < text.size(); ++i) {
            if (quote != 0) {
                if (text[i] == quote) quote = 0;
            } else if (text[i] == '"' || text[i] == '\'') {
                quote = text[i];
            } else if (text[i] == '>') {
                break;
            }
        }
        if (i >= text.size()) throw FormatError("Invalid manifest: a tag does not end");
        tag.selfClosing = text[i - 1] == '/';
        tag.end = i + 1;
        tags.push_back(tag);
        at = tag.end;
    }
    return tags;
}

const Tag* FindOpening(const std::vector<Tag>& tags, std::string_view localName) {
    for (const Tag& tag : tags) {
        if (!tag.closing && tag.LocalName() == localName) return &tag;
    }
    return nullptr;
}

// The value of attribute `name` inside the tag, as offsets into the text.
struct Span {
    std::size_t begin = 0;
    std::size_t size = 0;
};
std::optional<Span> AttributeValue(std::string_view text, const Tag& tag, std::string_view name) {
    std::size_t i = tag.begin + 1 + tag.name.size();
    while (i < tag.end) {
        while (i < tag.end && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '/')) ++i;
        std::size_t nameBegin = i;
        while (i < tag.end && text[i] != '=' && text[i] != '>' && !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        std::string_view attribute = text.substr(nameBegin, i - nameBegin);
        while (i < tag.end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= tag.end || text[i] != '=') return std::nullopt;
        ++i;
        while (i < tag.end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= tag.end || (text[i] != '"' && text[i] != '\'')) return std::nullopt;
        char quote = text[i++];
        std::size_t valueBegin = i;
        while (i < tag.end && text[i] != quote) ++i;
        if (attribute == name) return Span{valueBegin, i - valueBegin};
        ++i;
    }
    return std::nullopt;
}

// Puts `child` inside the element whose opening tag is `parent` (expanding <x/> to <x>...</x>).
std::string InsertChild(std::string_view text, const Tag& parent, const std::string& child) {
    std::string result(text);
    if (parent.selfClosing) {
        std::size_t slash = text.rfind('/', parent.end - 1);
        result.replace(slash, parent.end - slash, ">" + child + "</" + std::string(parent.name) + ">");
    } else {
        result.insert(parent.end, child);
    }
    return result;
}

std::string LevelElement(const std::string& prefix, std::string_view level) {
    return "<" + prefix + "requestedExecutionLevel level=\"" + std::string(level) + "\" uiAccess=\"false\"/>";
}

TResource* ChooseManifest(const TResourceModule& module, bool isDll) {
    std::vector<TResource*> manifests;
    for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
        TResource& resource = module.ResourceAt(i);
        if (resource.ResourceType() == TResourceId(kManifestType)) manifests.push_back(&resource);
    }
    if (manifests.empty()) return nullptr;
    TResourceId usual(static_cast<std::uint16_t>(isDll ? 2 : 1));
    auto standard = std::find_if(manifests.begin(), manifests.end(),
                                 [&](const TResource* r) { return r->ResourceName() == usual; });
    if (standard != manifests.end()) return *standard;
    if (manifests.size() == 1) return manifests.front();
    std::string names;
    for (const TResource* r : manifests) names += (names.empty() ? "" : ", ") + r->ResourceName().ToNarrow();
    throw Error(module.FileName() + ": MANIFEST: the file holds several manifests (" + names +
                ") and none with the usual name " + usual.ToNarrow() + "; use put to replace one");
}

TResource& AddManifest(TResourceModule& module, bool isDll) {
    auto created = std::make_unique<TResource>(&module, TResourceId(static_cast<std::uint16_t>(isDll ? 2 : 1)),
                                               ResourceBytes{}, TResourceId(kManifestType));
    created->SetLanguageId(kDefaultLanguage);
    return *module.AddResource(std::move(created));
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
}  // namespace

bool ModuleIsDll(const std::string& path) {
    auto file = pefile::MappedFile::Open(path);
    bool isDll = false;
    file->ReadWhole([&](std::span<const std::uint8_t> image) {
        try {
            PeHeaders headers = ParsePeHeaders(image);
            ByteReader reader(image, "PE header");
            reader.Seek(headers.coffOffset + kCharacteristicsInCoff);
            isDll = (reader.U16() & kImageFileDll) != 0;
        } catch (const FormatError& error) {
            throw FormatError(path + ": " + error.Message());
        }
    });
    return isDll;
}

bool ApplyManifest(TResourceModule& module, std::span<const std::uint8_t> xml, bool isDll) {
    if (xml.empty()) throw Error(module.FileName() + ": MANIFEST: the new manifest is empty");
    TResource* manifest = ChooseManifest(module, isDll);
    if (manifest != nullptr && std::ranges::equal(manifest->Data()->Bytes(), xml)) return false;
    if (manifest == nullptr) manifest = &AddManifest(module, isDll);
    manifest->Data()->Assign(xml);
    return true;
}

bool IsExecutionLevel(std::string_view level) {
    return level == "asInvoker" || level == "highestAvailable" || level == "requireAdministrator";
}

bool ApplyExecutionLevel(TResourceModule& module, std::string_view level, bool isDll) {
    TResource* manifest = ChooseManifest(module, isDll);
    std::string updated;
    if (manifest == nullptr) {
        updated = WithExecutionLevel(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n</assembly>\r\n",
            level);
        manifest = &AddManifest(module, isDll);
    } else {
        std::span<const std::uint8_t> bytes = manifest->Data()->Bytes();
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        try {
            updated = WithExecutionLevel(text, level);
        } catch (const FormatError& error) {
            throw Error(module.FileName() + ": " + ResourceLabel(kManifestType, manifest->ResourceName()) + ": " +
                        error.Message());
        }
        if (updated == text) return false;
    }
    manifest->Data()->Assign(Bytes(updated));
    return true;
}

std::string WithExecutionLevel(std::string_view xml, std::string_view level) {
    if (xml.size() >= 2 && ((xml[0] == '\xFF' && xml[1] == '\xFE') || (xml[0] == '\xFE' && xml[1] == '\xFF'))) {
        throw FormatError("Invalid manifest: UTF-16 manifests cannot be edited; give a UTF-8 one");
    }
    std::vector<Tag> tags = ScanTags(xml);
    const Tag* assembly = FindOpening(tags, "assembly");
    if (assembly == nullptr || assembly->selfClosing) throw FormatError("Invalid manifest: no assembly element");

    if (const Tag* element = FindOpening(tags, "requestedExecutionLevel")) {
        std::string result(xml);
        if (auto value = AttributeValue(xml, *element, "level")) {
            result.replace(value->begin, value->size, level);
        } else {
            result.insert(element->begin + 1 + element->name.size(), " level=\"" + std::string(level) + "\"");
        }
        return result;
    }
    if (const Tag* privileges = FindOpening(tags, "requestedPrivileges")) {
        return InsertChild(xml, *privileges, LevelElement(privileges->Prefix(), level));
    }
    if (const Tag* security = FindOpening(tags, "security")) {
        std::string p = security->Prefix();
        return InsertChild(
            xml, *security,
            "<" + p + "requestedPrivileges>" + LevelElement(p, level) + "</" + p + "requestedPrivileges>");
    }
    if (const Tag* trust = FindOpening(tags, "trustInfo")) {
        std::string p = trust->Prefix();
        return InsertChild(xml, *trust,
                           "<" + p + "security><" + p + "requestedPrivileges>" + LevelElement(p, level) + "</" + p +
                               "requestedPrivileges></" + p + "security>");
    }
    const Tag* closing = nullptr;
    for (const Tag& tag : tags) {
        if (tag.closing && tag.LocalName() == "assembly") closing = &tag;
    }
    if (closing == nullptr) throw FormatError("Invalid manifest: the assembly element does not end");
    std::string block =
        "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\r\n"
        "    <security>\r\n"
        "      <requestedPrivileges>\r\n"
        "        " +
        LevelElement("", level) +
        "\r\n"
        "      </requestedPrivileges>\r\n"
        "    </security>\r\n"
        "  </trustInfo>\r\n";
    std::string result(xml);
    result.insert(closing->begin, block);
    return result;
}

}  // namespace kestrand::restool
