// Starting the browser when nothing can be started: the user gets the address
// in Japanese (never wx's English error box), and a browser we do start keeps
// the user's own language while the client's stays the client's.
#include "InputSupport.h"

#include "base/Settings.h"
#include "exchanges/Transition.h"
#include "platform/Platform.h"
#include "support/ClientDriver.h"
#include "support/HttpFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

const wxString kNoBrowser = wxT("ブラウザを起動できませんでした。\n次のアドレスをブラウザで開いて下さい。\n\n");

TEST(NoBrowser, TheAddressIsShownWhenNothingCouldOpenIt)
{
    TempDir dir;
    const std::string browser = dir.file("browser");
    WriteFile(browser, "#!/bin/sh\n");
    chmod(browser.c_str(), 0755);
    struct Case {
        const char* name;
        std::string configured;
        std::vector<bool> starts;  // answers of the browser start, in order
        bool message;
    };
    const Case cases[] = {
        {"configured browser starts", browser, {true}, false},
        {"system browser starts", "", {true}, false},
        {"no browser configured, no desktop opener", "", {false}, true},
        {"configured browser fails, so does the system's", browser, {false, false}, true},
        {"configured browser fails, the system's opens it", browser, {false, true}, false},
    };
    const wxString url = wxT("https://sso.example/svh?reqkey=a%2Bb&x=1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeamRecorder seams;
        size_t call = 0;
        Seams::GetHooks().startBrowser = [&](const wxString&, const wxString&) {
            return call < c.starts.size() ? static_cast<bool>(c.starts[call++]) : false;
        };
        GetTvProgSettings(0).defaultBrowserPath = wxString::FromUTF8(c.configured);
        OpenBrowserForNextTransition(url);
        EXPECT_EQ(call, c.starts.size());
        if (c.message) {
            ASSERT_EQ(seams.messages.size(), 1u);
            EXPECT_EQ(seams.messages[0].text, kNoBrowser + url);
            EXPECT_EQ(seams.messages[0].style & wxICON_EXCLAMATION, wxICON_EXCLAMATION);
        } else {
            EXPECT_TRUE(seams.messages.empty());
        }
        EXPECT_TRUE(seams.endStatuses.empty());
    }
    GetTvProgSettings(0) = TvProgSettings();
}

// Records what wx would have shown in its own error boxes.
class ErrorRecorder : public wxLog {
public:
    std::vector<wxString> errors;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        if (level <= wxLOG_Warning) errors.push_back(msg);
    }
};

TEST(NoBrowser, NoDesktopOpenerGivesNoEnglishBox)
{
    // A machine without any program or desktop entry that opens web addresses.
    TempDir empty;
    ScopedEnv path("PATH", empty.path().c_str());
    ScopedEnv browser("BROWSER", nullptr);
    ScopedEnv dataHome("XDG_DATA_HOME", empty.path().c_str());
    ScopedEnv dataDirs("XDG_DATA_DIRS", empty.path().c_str());
    ScopedEnv configHome("XDG_CONFIG_HOME", empty.path().c_str());
    ScopedEnv configDirs("XDG_CONFIG_DIRS", empty.path().c_str());
    auto* recorder = new ErrorRecorder;
    wxLog* old = wxLog::SetActiveTarget(recorder);
    const bool started = Platform::RealStartBrowser(wxEmptyString, wxT("http://127.0.0.1:9/"));
    wxLog::FlushActive();
    const std::vector<wxString> errors = recorder->errors;
    wxLog::SetActiveTarget(old);
    delete recorder;
    EXPECT_FALSE(started);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST(NoBrowser, ConfiguredBrowserKeepsTheUsersLanguage)
{
    TempDir dir;
    const std::string browser = dir.file("browser");
    const std::string seen = dir.file("seen");
    WriteFile(browser, "#!/bin/sh\nprintf '%s|%s' \"${LANGUAGE-unset}\" \"$1\" > \"" + seen + ".tmp\"\nmv \"" + seen +
                           ".tmp\" \"" + seen + "\"\n");
    chmod(browser.c_str(), 0755);
    // The language the client chose for its own labels stays the client's.
    setenv("LANGUAGE", "en_US:en", 1);
    Platform::UseJapaneseLabels();
    ASSERT_STREQ(std::getenv("LANGUAGE"), "ja");
    // Other threads read the environment all the while (the settings file is
    // read beside the first window, libraries look variables up): the
    // browser's language is its own, the client's environment never changes.
    std::atomic<bool> starting{true};
    std::atomic<int> changed{0};
    std::thread reader([&] {
        while (starting) {
            const char* now = std::getenv("LANGUAGE");
            if (now == nullptr || std::strcmp(now, "ja") != 0) ++changed;
        }
    });
    const bool started = Platform::RealStartBrowser(wxString::FromUTF8(browser), wxT("http://a.example/?x=1&y=2"));
    starting = false;
    reader.join();
    ASSERT_TRUE(started);
    EXPECT_EQ(changed, 0) << "the client's LANGUAGE changed while the browser started";
    EXPECT_STREQ(std::getenv("LANGUAGE"), "ja");
    ASSERT_TRUE(WaitFor([&] { return wxFileExists(wxString::FromUTF8(seen)); }));
    const std::string got = ReadFile(seen);
    EXPECT_EQ(got.substr(got.find('|')), "|http://a.example/?x=1&y=2");
    EXPECT_EQ(got.substr(0, got.find('|')), "en_US:en");
}

// The real client, started with a page of no service site, opens the browser
// at once through the desktop's handler of web addresses: GIO's choice, else
// xdg-open. That browser speaks the user's language, not the one the client
// chose for its own labels.
TEST(DesktopBrowser, TheRealClientOpensItInTheUsersLanguage)
{
    HttpTestServer site;
    site.routes().Get("/plain", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>a site</body></html>", "text/html");
    });
    site.Start();
    const std::string address = site.Url("/plain");
    struct Case {
        const char* name;
        bool desktopEntry;     // a desktop entry the desktop's settings make the handler of web addresses
        const char* language;  // the user's LANGUAGE, or none
        const char* opener;    // what the browser was started through
    };
    const Case cases[] = {
        {"GIO's handler, the user's LANGUAGE", true, "en_US:en", "desktop entry"},
        {"GIO's handler, no LANGUAGE", true, nullptr, "desktop entry"},
        {"no handler: xdg-open", false, "de_DE:de", "xdg-open"},
    };
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        const std::string seen = home.file("seen");
        // Records how it was started, the LANGUAGE it got and its address.
        auto recorder = [&](const std::string& file, const std::string& opener) {
            WriteFile(file, "#!/bin/sh\nprintf '%s|%s|%s' '" + opener + "' \"${LANGUAGE-unset}\" \"$1\" > '" + seen +
                                ".tmp'\n/bin/mv '" + seen + ".tmp' '" + seen + "'\n");
            chmod(file.c_str(), 0755);
        };
        for (const char* folder : {"bin", "data", "data/applications", "config", "none"})
            mkdir(home.file(folder).c_str(), 0700);
        recorder(home.file("bin/xdg-open"), "xdg-open");
        if (c.desktopEntry) {
            recorder(home.file("browser"), "desktop entry");
            WriteFile(home.file("data/applications/recorder.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + home.file("browser") +
                          " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
            WriteFile(home.file("config/mimeapps.list"),
                      "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n"
                      "x-scheme-handler/https=recorder.desktop\n");
        }
        ScopedAppData appData;  // no settings file: no browser of the client's own
        ScopedEnv dataHome("XDG_DATA_HOME", home.file("data").c_str());
        // No desktop entry of the system's either; its settings schemas stay.
        ScopedEnv dataDirs("XDG_DATA_DIRS", home.file("none").c_str());
        ScopedEnv schemas("GSETTINGS_SCHEMA_DIR", "/usr/share/glib-2.0/schemas");
        ScopedEnv configHome("XDG_CONFIG_HOME", home.file("config").c_str());
        ScopedEnv programs("PATH", (home.file("bin") + ":" + path).c_str());
        ScopedEnv language("LANGUAGE", c.language);
        ClientProcess client({address});
        EXPECT_EQ(WaitForFile(seen),
                  std::string(c.opener) + "|" + (c.language ? c.language : "unset") + "|" + address);
    }
}
}  // namespace
