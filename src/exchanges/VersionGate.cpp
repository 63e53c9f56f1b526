// The version classes and the gate the reply check runs on a page's "exe_ver".
#include "exchanges/VersionCheck.h"

#include "base/Settings.h"
#include "base/Trace.h"
#include "platform/Seams.h"

#include <wx/defs.h>

namespace Tolvane {

// Grades a version by the first of its three numbers that departs from 1.0.0: "2.0.0" gives 1,
// "1.3.0" gives 2, "1.0.7" gives 3 and "1.0.0" itself 4. Text that is empty, not in three pieces
// or not numeric gives 0.
int CheckAllowedVersion(const wxString& exeVer)
{
    TV_TRACE("exeVer = %s", exeVer);
    if (exeVer.empty()) return 0;
    StringList pieces;
    SplitString(exeVer, wxT("."), pieces);
    if (pieces.size() != 3) return 0;
    long n[3];
    for (int i = 0; i < 3; ++i)
        if (!pieces[i].ToLong(&n[i], 10)) return 0;
    int cls = n[0] != 1 ? 1 : n[1] != 0 ? 2 : n[2] != 0 ? 3 : 4;
    TV_TRACE("class = %d", cls);
    return cls;
}

// True lets the caller go on and leaves both output strings untouched; each false return has
// filled them.
bool CheckVersionGate(const wxString& exeVer, wxWindow* parent, wxString& messageId, wxString& message)
{
    const int cls = CheckAllowedVersion(exeVer);
    if (cls >= 3) return true;
    // An unreadable version is refused at once, with no download offered.
    if (cls == 0) {
        messageId = wxString::FromUTF8(kMsgIdServerVersionError);
        message = wxString::FromUTF8("接続先 Tolvane サーバーが、本プログラムのバージョンに対応していません。");
        TV_TRACE("messageId = %s", messageId);
        return false;
    }
    const wxString question = wxString::Format(
        wxString::FromUTF8("お使いのプログラムのバージョン(%s)が接続先 Tolvane サーバーに対応しておりません。\n"
                           "最新版をダウンロードしますか？"),
        wxString::FromUTF8(TVSA_SOFTWARE_VERSION));
    const int answer =
        Seams::MessageBox(question, wxString::FromUTF8("警告"), wxYES_NO | wxICON_EXCLAMATION, parent);
    wxString saved;
    // The download starts only after a Yes; declining it and a download that returns false end in
    // the same cancelled message.
    if (answer == wxYES && DownloadLatestExecuteFile(parent, saved)) {
        messageId = wxString::FromUTF8(kMsgIdUpdateDownloaded);
        message = wxString::FromUTF8("D:最新版プログラムのダウンロードが完了しました。プログラムを終了します。") +
                  GetInstallHint(saved);
    } else {
        messageId = wxString::FromUTF8(kMsgIdUpdateCancelled);
        message = wxString::FromUTF8("M:最新版プログラムのダウンロードを中断しました。");
    }
    TV_TRACE("messageId = %s", messageId);
    // False even after a finished download, since the running program is still the old one.
    return false;
}

}  // namespace Tolvane
