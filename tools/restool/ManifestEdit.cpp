#include "ManifestEdit.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include <pugixml.hpp>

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
    bool selfClosing = false;

    std::string Prefix() const {
        auto colon = name.find(':');
        return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
    }
};

std::string_view LocalName(std::string_view name) {
    auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The opening tag of an element the parser found: its name starts at the element's offset.
Tag OpeningTag(std::string_view text, const pugi::xml_node& element) {
    Tag tag;
    tag.begin = static_cast<std::size_t>(element.offset_debug()) - 1;
    tag.name = text.substr(tag.begin + 1, std::string_view(element.name()).size());
    char quote = 0;
    std::size_t i = tag.begin + 1 + tag.name.size();
    for (; i < text.size(); ++i) {
        if (quote != 0) {
            if (text[i] == quote) quote = 0;
        } else if (text[i] == '"' || text[i] == '\'') {
            quote = text[i];
        } else if (text[i] == '>') {
            break;
        }
    }
    tag.selfClosing = text[i - 1] == '/';
    tag.end = i + 1;
    return tag;
}

// The first element in document order with that local name (any prefix).
pugi::xml_node FindElement(const pugi::xml_node& root, std::string_view localName) {
    if (LocalName(root.name()) == localName) return root;
    return root.find_node([&](const pugi::xml_node& node) {
        return node.type() == pugi::node_element && LocalName(node.name()) == localName;
    });
}

[[noreturn]] void RaiseInvalid(const std::string& reason) { throw FormatError("Invalid manifest: " + reason); }

// Refuses an element that gives one attribute twice (the parser takes both).
struct RepeatedAttributeCheck : pugi::xml_tree_walker {
    bool for_each(pugi::xml_node& node) override {
        std::set<std::string_view> names;
        for (const pugi::xml_attribute& attribute : node.attributes()) {
            if (!names.insert(attribute.name()).second)
                RaiseInvalid(std::string("the element ") + node.name() + " gives the attribute " + attribute.name() +
                             " twice");
        }
        return true;
    }
};

// Parses the manifest, or raises FormatError unless it is a well-formed XML document whose one
// element at the top is an assembly (any prefix). The parser leaves a few rules to its user:
// one top element, no text beside it, no attribute twice, no control characters.
pugi::xml_node ParseManifest(pugi::xml_document& document, std::span<const std::uint8_t> xml,
                             pugi::xml_encoding encoding) {
    // Fragment parsing keeps text at the top as nodes, which the check below refuses.
    constexpr unsigned kFlags = pugi::parse_default | pugi::parse_fragment | pugi::parse_declaration |
                                pugi::parse_doctype | pugi::parse_comments | pugi::parse_pi;
    const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size(), kFlags, encoding);
    if (!parsed) {
        RaiseInvalid(std::string("not well-formed XML (") + parsed.description() + " at byte " +
                     std::to_string(parsed.offset) + ")");
    }
    const bool utf16 = parsed.encoding == pugi::encoding_utf16_le || parsed.encoding == pugi::encoding_utf16_be;
    for (std::size_t i = 0; !utf16 && i < xml.size(); ++i) {
        if (xml[i] < 0x20 && xml[i] != '\t' && xml[i] != '\n' && xml[i] != '\r')
            RaiseInvalid("a control character at byte " + std::to_string(i));
    }
    pugi::xml_node top;
    for (const pugi::xml_node& node : document.children()) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            RaiseInvalid("text outside the assembly element");
        if (node.type() != pugi::node_element) continue;
        if (top) RaiseInvalid("more than one element at the top");
        top = node;
    }
    if (!top) RaiseInvalid("no element");
    if (LocalName(top.name()) != "assembly")
        RaiseInvalid(std::string("the top element is ") + top.name() + ", not assembly");
    RepeatedAttributeCheck check;
    check.for_each(top);
    top.traverse(check);
    return top;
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
    try {
        pugi::xml_document document;
        ParseManifest(document, xml, pugi::encoding_auto);
    } catch (const FormatError& error) {
        throw Error(module.FileName() + ": MANIFEST: the new manifest is refused: " + error.Message());
    }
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
    // Parsed as the bytes they are, so that the parser's offsets are the text's.
    pugi::xml_document document;
    const pugi::xml_node assembly = ParseManifest(document, Bytes(xml), pugi::encoding_utf8);

    if (const pugi::xml_node found = FindElement(assembly, "requestedExecutionLevel")) {
        const Tag element = OpeningTag(xml, found);
        std::string result(xml);
        if (auto value = AttributeValue(xml, element, "level")) {
            result.replace(value->begin, value->size, level);
        } else {
            result.insert(element.begin + 1 + element.name.size(), " level=\"" + std::string(level) + "\"");
        }
        return result;
    }
    if (const pugi::xml_node found = FindElement(assembly, "requestedPrivileges")) {
        const Tag privileges = OpeningTag(xml, found);
        return InsertChild(xml, privileges, LevelElement(privileges.Prefix(), level));
    }
    if (const pugi::xml_node found = FindElement(assembly, "security")) {
        const Tag security = OpeningTag(xml, found);
        const std::string p = security.Prefix();
        return InsertChild(
            xml, security,
            "<" + p + "requestedPrivileges>" + LevelElement(p, level) + "</" + p + "requestedPrivileges>");
    }
    if (const pugi::xml_node found = FindElement(assembly, "trustInfo")) {
        const Tag trust = OpeningTag(xml, found);
        const std::string p = trust.Prefix();
        return InsertChild(xml, trust,
                           "<" + p + "security><" + p + "requestedPrivileges>" + LevelElement(p, level) + "</" + p +
                               "requestedPrivileges></" + p + "security>");
    }
    const std::string block =
        "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\r\n"
        "    <security>\r\n"
        "      <requestedPrivileges>\r\n"
        "        " +
        LevelElement("", level) +
        "\r\n"
        "      </requestedPrivileges>\r\n"
        "    </security>\r\n"
        "  </trustInfo>\r\n";
    const Tag opening = OpeningTag(xml, assembly);
    if (opening.selfClosing) return InsertChild(xml, opening, "\r\n" + block);
    // The assembly's end tag is the last one before what follows the element at the top
    // (comments, processing instructions), which the parser found.
    std::size_t limit = xml.size();
    if (const pugi::xml_node after = assembly.next_sibling()) limit = static_cast<std::size_t>(after.offset_debug());
    std::string result(xml);
    result.insert(xml.rfind("</", limit), block);
    return result;
}

}  // namespace kestrand::restool
