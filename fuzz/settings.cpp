// The settings reader on any file content: what it reads, written and read
// again, must give the same record, so a save never changes the user's data.
#include "FuzzSupport.h"

#include "base/Settings.h"

using Tolvane::TvProgSettings;

namespace {

bool Same(const TvProgSettings& a, const TvProgSettings& b)
{
    return a.favorites == b.favorites && a.histories == b.histories &&
           a.defaultBrowserPath == b.defaultBrowserPath && a.saveUserInfo == b.saveUserInfo &&
           // The user ID is only written while the user asks for it to be kept.
           (a.saveUserInfo ? a.defaultUserId : wxString()) == b.defaultUserId &&
           a.useProxySettings == b.useProxySettings && a.httpProxyAddress == b.httpProxyAddress &&
           a.httpProxyPort == b.httpProxyPort && a.httpsProxyAddress == b.httpsProxyAddress &&
           a.httpsProxyPort == b.httpsProxyPort && a.useSameProxyAddress == b.useSameProxyAddress &&
           a.excludeAddress == b.excludeAddress;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TvProgSettings first;
    Tolvane::ParseTvProgSettings(bytes, first);
    const std::string written = Tolvane::FormatTvProgSettings(first);
    TvProgSettings second;
    Tolvane::ParseTvProgSettings(written, second);
    FUZZ_CHECK(Same(first, second));
    // Writing is stable: the second file is the first one byte for byte.
    FUZZ_CHECK(Tolvane::FormatTvProgSettings(second) == written);
    return 0;
}
