// An os-release file as anything may leave it in the system file's place: it
// is read whenever it is not too long, no field it gives holds a control
// character, and a release is chosen only as "+deb<N>u1" of a Debian number.
#include "FuzzSupport.h"

#include "exchanges/PackageRelease.h"
#include "platform/OsRelease.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

std::string File()
{
    static const std::string path = [] {
        char folder[] = "/tmp/fuzz-os-release-XXXXXX";
        if (mkdtemp(folder) == nullptr) std::abort();
        return std::string(folder) + "/os-release";
    }();
    return path;
}

bool HasControlCharacter(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* out = std::fopen(File().c_str(), "wb");
    if (out == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);

    Tolvane::Platform::OsRelease os;
    const bool read = Tolvane::Platform::ReadOsRelease(File(), os);
    FUZZ_CHECK(read == (size <= Tolvane::Platform::kMaxOsReleaseBytes));
    FUZZ_CHECK(!HasControlCharacter(os.id) && !HasControlCharacter(os.versionId));
    Tolvane::PackageRelease release;
    if (Tolvane::PackageReleaseOf(os, release)) {
        const std::string suffix(release.suffix.utf8_str());
        FUZZ_CHECK(os.id == "debian");
        FUZZ_CHECK(suffix == "+deb" + os.versionId + "u1");
        FUZZ_CHECK(suffix.find_first_not_of("+debu0123456789") == std::string::npos);
    }
    return 0;
}
