// Every version resource of the modules in the given folders: decodes, encodes, decodes to the
// same model, and encodes again to the same bytes. Prints the figures; exit code 1 on any fault.
//   version_corpus_check FOLDER...
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Errors.h"
#include "PeFile.h"
#include "PeImage.h"
#include "ResourceVersion.h"

namespace {
using namespace kestrand;

// By the time the totals are printed, resources equals roundTrips + refused + faults, because
// CheckOne ends each resource in exactly one of the three.
struct Figures {
    int files = 0, modules = 0, resources = 0, roundTrips = 0, refused = 0, faults = 0;
};

struct View {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::uint32_t> translations;
    FixedFileInfo fixed{};
    std::uint16_t language = 0, codePage = 0;
    bool operator==(const View&) const = default;
};

View ViewOf(TVersionInfoResource& version) {
    View view;
    for (int i = 0; i < version.KeyCount(); ++i) {
        const TVersionStringValue& pair = version.KeyValue(i);
        view.pairs.emplace_back(pair.Key(), pair.Value());
    }
    view.translations = version.TranslationValues();
    // A missing record leaves zeros here, which a record of zeros would match; CheckOne therefore
    // tests for the record itself.
    if (version.FixedInfo() != nullptr) view.fixed = *version.FixedInfo();
    // Without pairs the encoder writes no string table, so a table's language and code page would
    // not survive the round trip; both stay 0 to keep them out of the comparison.
    if (!view.pairs.empty()) view.language = version.TableLanguage(), view.codePage = version.TableCodePage();
    return view;
}

std::vector<std::uint8_t> Encoded(TVersionInfoResource& version) {
    TMemoryStream stream;
    version.Export(stream);
    return {stream.Bytes().begin(), stream.Bytes().end()};
}

void Fault(Figures& figures, const std::string& where, const std::string& what) {
    ++figures.faults;
    std::printf("FAULT %s: %s\n", where.c_str(), what.c_str());
}

// Takes the model before the first encode, then decodes the encoded bytes into a second object and
// compares model and bytes. The first failed step ends the check, so a resource adds at most one
// fault.
void CheckOne(const RawResource& resource, const std::string& where, Figures& figures) {
    ++figures.resources;
    TVersionInfoResource original(nullptr, resource.name, resource.data);
    View before;
    try {
        before = ViewOf(original);
    } catch (const Error& e) {
        return Fault(figures, where, std::string("decode: ") + e.what());
    }
    if (original.FixedInfo() == nullptr) return Fault(figures, where, "no fixed-information record");
    std::vector<std::uint8_t> first;
    try {
        first = Encoded(original);
    } catch (const Error& e) {
        // A model the encoder will not write, such as one with a block over 65535 bytes, is
        // counted apart and leaves the exit code at 0.
        ++figures.refused;
        std::printf("refused %s: %s\n", where.c_str(), e.what());
        return;
    }
    TVersionInfoResource again(nullptr, resource.name, first);
    if (ViewOf(again) != before) return Fault(figures, where, "the model changed in an encode");
    // Compared with the first encode, not with the module's own bytes: those may differ rightly,
    // for example by a lower-case table key or empty values stored without a null.
    if (Encoded(again) != first) return Fault(figures, where, "a second encode wrote other bytes");
    ++figures.roundTrips;
}

void CheckFile(const std::filesystem::path& path, Figures& figures) {
    ++figures.files;
    std::vector<RawResource> resources;
    try {
        // Mapped, not read: the reader touches only the headers and the resource section.
        const auto file = pefile::MappedFile::Open(path.string());
        resources = ReadPeResources(file->Bytes());
    } catch (const Error&) {
        // Such a file counts in files but not in modules, and is no fault.
        return;  // not a module
    }
    ++figures.modules;
    for (const RawResource& resource : resources) {
        // 16 is RT_VERSION, the Windows resource type of version information.
        if (resource.type == TResourceId(std::uint16_t{16})) {
            CheckOne(resource, path.string() + " #" + resource.name.ToNarrow(), figures);
        }
    }
}
}  // namespace

int main(int argc, char** argv) {
    Figures figures;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i])) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
        // The iterator's order is unspecified; sorting keeps the printed lines in the same order
        // from run to run within each folder.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) CheckFile(file, figures);
    }
    std::printf("files %d, modules %d, version resources %d, round trips %d, refused %d, faults %d\n", figures.files,
                figures.modules, figures.resources, figures.roundTrips, figures.refused, figures.faults);
    return figures.faults == 0 ? 0 : 1;
}
