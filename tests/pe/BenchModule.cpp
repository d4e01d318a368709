#include "BenchModule.h"

#include "PeWriter.h"
#include "PeTestSupport.h"

namespace kestrand::test {

std::vector<RawResource> MixedResources(std::size_t count) {
    const TResourceId types[] = {TResourceId(3), TResourceId(6), TResourceId(10), TResourceId(16),
                                 TResourceId(std::u16string(u"CUSTOM"))};
    std::vector<RawResource> list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        RawResource resource;
        resource.type = types[i % 5];
        resource.name = i % 7 == 0 ? TResourceId(std::u16string(u"NAME") + static_cast<char16_t>(u'A' + i % 26) +
                                                 std::u16string(1, static_cast<char16_t>(u'0' + i / 5 % 10)) +
                                                 std::u16string(1, static_cast<char16_t>(u'0' + i / 50 % 10)))
                                   : TResourceId(static_cast<std::uint16_t>(1 + i / 5 % 60000));
        resource.language = i % 3 == 0 ? 1031 : 1033;
        std::size_t size = 16 + (i * 7919) % 3000;  // 16 bytes to 3 KB, about 1.5 KB on average
        resource.data.resize(size);
        for (std::size_t b = 0; b < size; ++b) resource.data[b] = static_cast<std::uint8_t>(i + b);
        list.push_back(std::move(resource));
    }
    return list;
}

void WriteBenchModule(const std::filesystem::path& path, std::size_t count) {
    TestPe layout;
    layout.sections.push_back({".text", 0x1000, Text("code"), 0, kCodeSection});
    WriteBytes(path, ReplacePeResources(BuildPe(layout), MixedResources(count)));
}

}  // namespace kestrand::test
