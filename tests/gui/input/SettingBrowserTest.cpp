// The browser the settings dialog stores: a command name is stored as the
// program PATH finds for it (the next start reads back only a file that
// exists); a name or path that names no program is refused with a message.
#include "InputSupport.h"
#include "Probes.h"

#include "base/Settings.h"
#include "dialogs/TvSettingDialog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

TEST(SettingBrowser, CommandNamesAreResolvedOrRefused)
{
    ScopedAppData appData;
    SeamRecorder seams;
    TempDir programs;
    const std::string browser = programs.file("mybrowser");
    WriteFile(browser, "#!/bin/sh\n");
    chmod(browser.c_str(), 0755);
    const std::string notProgram = programs.file("notes.txt");
    WriteFile(notProgram, "text\n");
    ScopedEnv path("PATH", programs.path().c_str());

    struct Case {
        const char* name;
        std::string typed;
        std::string stored;  // empty: refused
    };
    const Case cases[] = {
        {"command name found on PATH", "mybrowser", browser},
        {"full path", browser, browser},
        {"command name not on PATH", "nosuchbrowser", ""},
        {"path to nothing", "/nonexistent/browser", ""},
        {"folder", programs.path(), ""},
        {"file that is no program", notProgram, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetTvProgSettings(0) = TvProgSettings();
        std::remove(appData.settingsFile().c_str());
        // Read as a start reads it, so a save measures its change from an empty file.
        GetTvProgSettings(1);
        seams.messages.clear();
        SettingsProbe dialog;
        dialog.PrepareDialog();
        const wxString typed = wxString::FromUTF8(c.typed);
        dialog.CallAfter([&] {
            dialog.m_chkUseDefaultBrowser->SetValue(false);
            dialog.m_txtBrowserPath->ChangeValue(typed);
            dialog.ClickOK();
            if (dialog.IsModal()) dialog.EndModal(kStillOpen);
        });
        const int result = dialog.ShowModal();
        if (c.stored.empty()) {
            EXPECT_EQ(result, kStillOpen);
            ASSERT_EQ(seams.messages.size(), 1u);
            EXPECT_EQ(seams.messages[0].text, wxT("入力値が正しくありません。以下をご確認下さい。\n\n") +
                                                  wxString::Format(wxT("起動するブラウザの実行ファイルパスに指定された「%s」が見つかりません。"), typed));
            EXPECT_FALSE(wxFileExists(wxString::FromUTF8(appData.settingsFile())));
        } else {
            EXPECT_NE(result, kStillOpen);
            EXPECT_TRUE(seams.messages.empty());
            EXPECT_EQ(GetTvProgSettings(0).defaultBrowserPath, wxString::FromUTF8(c.stored));
            // The next start reads the same browser back.
            EXPECT_EQ(GetTvProgSettings(1).defaultBrowserPath, wxString::FromUTF8(c.stored));
        }
    }
    GetTvProgSettings(0) = TvProgSettings();
}

}  // namespace
