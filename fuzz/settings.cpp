// The settings reader on any file content: what it reads, written and read
// again, must give the same record, so a save never changes the user's data.
#include "FuzzSupport.h"

#include "base/Settings.h"
#include "base/SettingsMerge.h"

using Tolvane::TvProgSettings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TvProgSettings first;
    Tolvane::ParseTvProgSettings(bytes, first);
    const std::string written = Tolvane::FormatTvProgSettings(first);
    TvProgSettings second;
    Tolvane::ParseTvProgSettings(written, second);
    // The user ID is only written while the user asks for it to be kept.
    TvProgSettings kept = first;
    if (!kept.saveUserInfo) kept.defaultUserId.clear();
    FUZZ_CHECK(Tolvane::SameTvProgSettings(kept, second));
    // Writing is stable: the second file is the first one byte for byte.
    FUZZ_CHECK(Tolvane::FormatTvProgSettings(second) == written);
    return 0;
}
