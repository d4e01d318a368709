#include "PluginFile.h"

#include "BuildSettings.h"

namespace kestrand::editor {

std::unique_ptr<TVersionInfoResource> OpenVersion(TResourceModule& module) {
    TResource& listed = module.ResourceAt(kVersionResourceIndex);
    auto version = TVersionInfoResource::CreateNew(&module, listed.ResourceName());
    version->SetData(listed.Data());
    return version;
}

bool IsMakersPlugin(TVersionInfoResource& version) {
    return version.KeyValue(kCompanyNameValue).Value().find(MakerWebAddress) != std::string::npos;
}

void SetDeclaredLists(TVersionInfoResource& version, const std::string& fileExtents, const std::string& mimeTypes) {
    const std::string extentsKey = version.KeyValue(kFileExtentsValue).Key();
    version.SetKeyValue(extentsKey, fileExtents);
    const std::string mimeKey = version.KeyValue(kMimeTypeValue).Key();
    version.SetKeyValue(mimeKey, mimeTypes);
}

}  // namespace kestrand::editor
