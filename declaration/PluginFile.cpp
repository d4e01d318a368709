#include "PluginFile.h"

#include <utility>

#include "BuildSettings.h"
#include "Errors.h"
#include "WholeFile.h"

namespace kestrand::declaration {

namespace {

// A version object over the listed version resource, sharing its bytes: a change through it is
// a change of the listed resource, which SaveResources then writes.
std::unique_ptr<TVersionInfoResource> OpenVersion(TResourceModule& module, TResource& listed) {
    auto version = TVersionInfoResource::CreateNew(&module, listed.ResourceName());
    version->SetData(listed.Data());
    return version;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

PluginFile::PluginFile(const std::string& path) {
    if (!NamesExistingFile(path)) {
        Refuse(Refusal::NoFile, "There is no file of this name.");
        return;
    }
    module_ = std::make_unique<TResourceModule>();
    module_->SetFileName(path);
    const std::size_t count = module_->ResourceCount();
    if (count < kMinimumResourceCount) {
        Refuse(Refusal::TooFewResources, "It holds " + std::to_string(count) + " resources; the plug-in holds " +
                                             std::to_string(kMinimumResourceCount) + ".");
        return;
    }
    TResource& listed = module_->ResourceAt(kVersionResourceIndex);
    // Another resource ahead of the version resource (one more table, a second language) moves it.
    if (dynamic_cast<TVersionInfoResource*>(&listed) == nullptr) {
        Refuse(Refusal::NotVersionResource, "Resource " + std::to_string(kVersionResourceIndex + 1) + " (type " +
                                                listed.ResourceType().ToNarrow() + ", name " +
                                                listed.ResourceName().ToNarrow() +
                                                ") is not the version information that the plug-in keeps there.");
        return;
    }
    try {
        version_ = OpenVersion(*module_, listed);
    } catch (const std::exception& error) {
        Refuse(Refusal::NoVersionObject, error.what());
        return;
    }
    if (Version().KeyValue(kCompanyNameValue).Value().find(MakerWebAddress) == std::string::npos) {
        Refuse(Refusal::ForeignCompany,
               "Its CompanyName is " + Quoted(Version().KeyValue(kCompanyNameValue).Value()) + ".");
        return;
    }
    // The declaration is written by position; a value at another position would be overwritten.
    for (const auto& [position, key] :
         {std::pair{kFileExtentsValue, kFileExtentsKey}, std::pair{kMimeTypeValue, kMimeTypeKey}}) {
        if (Version().IndexOfKey(key) != position) {
            Refuse(Refusal::MovedKeys, "Its version value " + std::to_string(position + 1) + " is " +
                                           Quoted(Version().KeyValue(position).Key()) + ", not " + Quoted(key) + ".");
            return;
        }
    }
}

void PluginFile::Refuse(Refusal refusal, std::string reason) {
    refusal_ = refusal;
    reason_ = std::move(reason);
}

TVersionInfoResource& PluginFile::Version() const {
    if (!version_) throw Error("The plug-in's version information was not read.");
    return *version_;
}

std::string PluginFile::Comments() const { return Version().KeyValue(kCommentsValue).Value(); }

std::vector<DeclaredPair> PluginFile::Pairs() const {
    return SplitDeclaredLists(Version().KeyValue(kFileExtentsValue).Value(),
                              Version().KeyValue(kMimeTypeValue).Value());
}

void PluginFile::Write(const WrittenLists& lists) {
    Apply(lists);
    module_->SaveResources();
}

void PluginFile::Apply(const WrittenLists& lists) {
    if (refusal_ != Refusal::None) throw Error("A refused plug-in file is not written: " + reason_);
    TVersionInfoResource& version = Version();
    // The keys as stored (the check compared them without case); a change re-decodes the table.
    const std::string extentsKey = version.KeyValue(kFileExtentsValue).Key();
    version.SetKeyValue(extentsKey, lists.fileExtents);
    const std::string mimeKey = version.KeyValue(kMimeTypeValue).Key();
    version.SetKeyValue(mimeKey, lists.mimeTypes);
    version.Changed();
}

}  // namespace kestrand::declaration
