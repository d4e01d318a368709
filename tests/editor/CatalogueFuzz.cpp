// The catalogue reader over arbitrary file bytes: lines and rows of any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "MimeCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& line : kestrand::editor::CatalogueLines(text)) {
        for (const auto& row : kestrand::editor::CatalogueRows(line)) {
            if (row.column1.empty() || row.column1[0] != ' ') __builtin_trap();
        }
    }
    return 0;
}
