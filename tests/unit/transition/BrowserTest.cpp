#include "base/Settings.h"
#include "exchanges/Transition.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

TEST(OpenBrowserForNextTransition, ConfiguredBrowserOrTheSystemDefault)
{
    TempDir dir;
    const std::string browser = dir.file("browser");
    WriteFile(browser, "#!/bin/sh\n");
    chmod(browser.c_str(), 0755);
    mkdir(dir.file("folder").c_str(), 0755);

    struct Case {
        const char* name;
        std::string configured;
        bool startSucceeds;
        bool result;
        std::vector<std::string> startedWith;  // browser paths handed to the seam, in order
    };
    const Case cases[] = {
        {"configured browser", browser, true, true, {browser}},
        {"none configured", "", true, false, {""}},
        {"configured file missing", dir.file("missing"), true, false, {""}},
        {"configured path is a folder", dir.file("folder"), true, false, {""}},
        {"configured browser fails to start", browser, false, false, {browser, ""}},
    };
    const wxString url = wxString::FromUTF8("https://site.example/a b?x=\"1\"&y=日本");
    for (const auto& c : cases) {
        SeamRecorder seams;
        seams.browserResult = c.startSucceeds;
        GetTvProgSettings(0).defaultBrowserPath = wxString::FromUTF8(c.configured);
        EXPECT_EQ(OpenBrowserForNextTransition(url), c.result) << c.name;
        std::vector<std::string> started;
        for (const auto& [path, address] : seams.browserStarts) {
            started.push_back(path.utf8_string());
            EXPECT_EQ(address, url) << c.name;  // the address is one argument, unchanged
        }
        EXPECT_EQ(started, c.startedWith) << c.name;
    }
    GetTvProgSettings(0) = TvProgSettings();
}
