// TolvaneService.ini as any editor or damaged disk may leave it: every known
// key still reads, the download address always ends with "/", and an unknown
// key never reads.
#include "FuzzSupport.h"

#include "base/ServiceConfig.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A private application-data folder for the whole run.
std::string ConfigFile()
{
    static const std::string path = [] {
        char folder[] = "/tmp/fuzz-service-config-XXXXXX";
        if (mkdtemp(folder) == nullptr) std::abort();
        setenv("APPDATA", folder, 1);
        const std::string tolvane = std::string(folder) + "/Tolvane";
        mkdir(tolvane.c_str(), 0700);
        mkdir((tolvane + "/Standalone").c_str(), 0700);
        const std::string file = std::string(Tolvane::GetServiceConfigFilePath().utf8_str());
        if (file.rfind(folder, 0) != 0) std::abort();
        return file;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = ConfigFile();
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);

    for (const Tolvane::ServiceSettingDefault& d : Tolvane::GetServiceSettingDefaults()) {
        const wxString value = Tolvane::GetServiceSetting(wxString::FromUTF8(d.key));
        // A value never reaches past its line.
        FUZZ_CHECK(!value.Contains(wxT("\n")));
    }
    FUZZ_CHECK(Tolvane::GetDownloadSiteBase().EndsWith(wxT("/")));
    FUZZ_CHECK(Tolvane::GetServiceSetting(wxT("NoSuchKey")).empty());
    return 0;
}
