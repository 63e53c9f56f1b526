/*
 * Checks which browser is started for an address, and what the user is shown when the address is
 * refused. Each round sets the browser path in the shared program settings, makes the call, and
 * compares what the seam recorded instead of starting a real browser. An empty path in those
 * records means the system default. The settings outlive a test, so both tests put default ones
 * back at the end.
 */
#include "base/Settings.h"
#include "exchanges/Transition.h"

#include "support/TestSupport.h"
#include "support/TraceCollector.h"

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
    // The result is true only where the configured browser itself started: falling back to the
    // default gives false even when that start succeeds. A missing file or a folder is passed over
    // without an attempt, while a browser that fails to start is tried first and then followed by
    // the default.
    const Case cases[] = {
        {"configured browser", browser, true, true, {browser}},
        {"none configured", "", true, false, {""}},
        {"configured file missing", dir.file("missing"), true, false, {""}},
        {"configured path is a folder", dir.file("folder"), true, false, {""}},
        {"configured browser fails to start", browser, false, false, {browser, ""}},
    };
    // Escapes, an ampersand, non-ASCII text and $1 would show any decoding, shell expansion or
    // placeholder replacement on the way.
    const wxString url = wxString::FromUTF8("https://site.example/a%20b?x=%221%22&y=日本&z=$1");
    for (const auto& c : cases) {
        // A new recorder for each case keeps the starts of earlier cases out of the comparison.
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

// An address that is no absolute http or https address with a host reaches no
// browser at all: the user is shown it, as when no browser could be started,
// and the refusal is traced.
TEST(OpenBrowserForNextTransition, ARefusedAddressStartsNothingAndIsShown)
{
    TempDir dir;
    const std::string browser = dir.file("browser");
    WriteFile(browser, "#!/bin/sh\n");
    chmod(browser.c_str(), 0755);
    const wxString noBrowser = wxT("ブラウザを起動できませんでした。\n次のアドレスをブラウザで開いて下さい。\n\n");
    // Run with and without a configured browser, since the refusal must hold on both paths.
    for (const std::string& configured : {browser, std::string()}) {
        GetTvProgSettings(0).defaultBrowserPath = wxString::FromUTF8(configured);
        // The last address begins like a good one but goes on after a space, so checking the
        // scheme and host alone would not be enough to refuse it.
        for (const wchar_t* address : {L"--some-browser-flag", L"javascript:alert(document.cookie)",
                                       L"file:///etc/shadow", L"/tolvane/svh?toid=w.WCgpsDone",
                                       L"https://sso.example/done --flag"}) {
            SCOPED_TRACE(wxString(address).utf8_string() + " with browser '" + configured + "'");
            SeamRecorder seams;
            TraceCollector trace;
            EXPECT_FALSE(OpenBrowserForNextTransition(address));
            bool traced = false;
            for (const auto& record : trace.Finish())
                traced = traced || record.message.Contains(wxT("refused: not an absolute http or https address"));
            EXPECT_TRUE(traced);
            EXPECT_TRUE(seams.browserStarts.empty());
            // A refusal counts as a failed start, although no start was attempted.
            EXPECT_TRUE(LastBrowserStartFailed());
            ASSERT_EQ(seams.messages.size(), 1u);
            EXPECT_EQ(seams.messages[0].text, noBrowser + address);
            // The user is told, but the program is not asked to end.
            EXPECT_TRUE(seams.endStatuses.empty());
        }
    }
    GetTvProgSettings(0) = TvProgSettings();
}
