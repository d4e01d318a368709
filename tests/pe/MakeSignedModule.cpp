// make_signed_module IN OUT: writes IN with a certificate table appended (8-aligned, as signing
// tools place it) and named by the certificate directory entry: a signed module for the tests.
#include <cstdio>

#include "PeHeaders.h"
#include "PeTestSupport.h"

using namespace kestrand;
using namespace kestrand::test;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_signed_module IN OUT\n");
        return 2;
    }
    std::vector<std::uint8_t> image = FileBytes(argv[1]);
    const PeHeaders headers = ParsePeHeaders(image);
    image.resize((image.size() + 7) / 8 * 8, 0);
    const auto offset = static_cast<std::uint32_t>(image.size());
    // A WIN_CERTIFICATE: length, revision 2.0, type PKCS#7 signed data, then its bytes.
    const std::vector<std::uint8_t> certificate = {16,  0,   0,   0,   0x00, 0x02, 0x02, 0x00,
                                                   'S', 'I', 'G', 'N', 'A',  'T',  'U',  'R'};
    image.insert(image.end(), certificate.begin(), certificate.end());
    const std::size_t entry = headers.dataDirectoryOffset + pefield::kDirectoryEntrySize * kCertificateDirectory;
    Write32(image, entry + pefield::kDirectoryRva, offset);
    Write32(image, entry + pefield::kDirectorySize, static_cast<std::uint32_t>(certificate.size()));
    WriteBytes(argv[2], image);
    return 0;
}
