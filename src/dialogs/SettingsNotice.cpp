/*
 * Saves the settings record, tells the user in message boxes what went wrong, and takes spent
 * addresses out of the history list. A save during the run leaves its outcome as a pending notice,
 * which NotifySettingsTrouble takes and words. The save before the end takes that notice without
 * showing it and words the result itself, since its text must not promise another save.
 */
#include "dialogs/SettingsNotice.h"

#include "base/ServiceConfig.h"
#include "base/Settings.h"
#include "base/SettingsSave.h"
#include "base/Trace.h"
#include "transport/Messages.h"

#include <algorithm>

namespace Tolvane {

void SaveSettingsAndNotify()
{
    const SettingsSaveResult result = SaveTvProgSettings();
    TV_TRACE("result = %d", static_cast<int>(result));
    NotifySettingsTrouble();
}

void SaveSettingsBeforeEnd(bool onlyUnsaved)
{
    if (onlyUnsaved && !HasUnsavedTvProgSettings()) return;
    const SettingsSaveResult result = SaveTvProgSettings(kSettingsLastLockWaitMilliseconds);
    TV_TRACE("result = %d", static_cast<int>(result));
    // The notice a failed save leaves due promises a later save; none comes.
    TakeTvProgSettingsSaveNotice();
    wxString why;
    // Busy and Failed set a reason and go on to the message box; the other results return without
    // a word.
    switch (result) {
        case SettingsSaveResult::Saved:
        case SettingsSaveResult::NoFolder:
        case SettingsSaveResult::Protected:  // the user was told at the start
            return;
        case SettingsSaveResult::Busy:
            why = wxT("設定ファイルは別のクライアントが使用中のため、設定の変更を保存できませんでした。");
            break;
        case SettingsSaveResult::Failed:
            why = wxT("設定ファイルに書き込めないため（ディスクの空きがないか、書き込みが禁止されています）、")
                  wxT("設定の変更を保存できませんでした。");
            break;
    }
    ShowTolvaneMessage(wxString::Format(wxT("%s\n%s\n\n保存できなかった変更は失われます。"), why,
                                        GetTvProgSettingsFilePath()));
}

bool DropSpentAddress(const wxString& url)
{
    // A reference, so the erase below changes the shared record itself; writing it to the file is
    // left to the caller.
    TvProgSettings& settings = GetTvProgSettings(0);
    // Compares whole strings: an entry that differs from the address in a single character stays.
    auto it = std::find(settings.histories.begin(), settings.histories.end(), url);
    if (it == settings.histories.end()) {
        TV_TRACE("not among the recent addresses");
        return false;
    }
    settings.histories.erase(it);
    TV_TRACE("a spent address left the recent addresses");
    return true;
}

bool ForgetSpentAddress(const wxString& url)
{
    // An address that was not in the list changes nothing, so neither a save nor a notice follows.
    if (!DropSpentAddress(url)) return false;
    SaveSettingsAndNotify();
    return true;
}

// Each kind of notice is taken before its box is shown. The loop takes one path per round until an
// empty one comes, so several unusable files bring up one box each.
void NotifySettingsTrouble()
{
    // The administrator's files come first: they explain the rest.
    for (wxString path = TakeServiceConfigNotice(); !path.empty(); path = TakeServiceConfigNotice())
        ShowTolvaneMessage(wxString::Format(
            wxT("この PC の共通設定ファイルを読み込めませんでした。\n%s\n\n")
            wxT("このファイルの値の代わりに組み込みの値を使います。管理者に連絡してください。"),
            path));
    // Both cases below return before the save notice is taken: their texts already say that
    // nothing is saved during this run.
    if (TakeTvProgSettingsNotice()) {
        // A path here means the system-wide file was the unreadable one; an empty path means it
        // was the user's own file, which gets the other text.
        const wxString systemPath = GetUnreadableSystemSettingsPath();
        if (!systemPath.empty()) {
            ShowTolvaneMessage(wxString::Format(
                wxT("この PC の共通設定ファイルを読み込めませんでした。\n%s\n\n")
                wxT("組み込みの設定で起動します。共通設定を失わないよう、今回の起動中は設定を保存しません")
                wxT("（お気に入り、履歴、設定の変更は終了すると失われます）。管理者に連絡してください。"),
                systemPath));
            return;
        }
        ShowTolvaneMessage(wxString::Format(
            wxT("設定ファイルを読み込めませんでした。\n%s\n\n")
            wxT("ファイルの内容を守るため、今回の起動中は設定を保存しません")
            wxT("（お気に入り、履歴、設定の変更は終了すると失われます）。"),
            GetTvProgSettingsFilePath()));
        return;
    }
    switch (TakeTvProgSettingsSaveNotice()) {
        case SettingsSaveNotice::None:
            break;
        case SettingsSaveNotice::Busy:
            ShowTolvaneMessage(wxString::Format(
                wxT("設定ファイルは別のクライアントが使用中のため、保存できませんでした。\n%s\n\n")
                wxT("変更はこのクライアントで保持し、次に保存するときに書き込みます。"),
                GetTvProgSettingsFilePath()));
            break;
        case SettingsSaveNotice::Unwritable:
            ShowTolvaneMessage(wxString::Format(
                wxT("設定ファイルを保存できませんでした（ディスクの空きがないか、書き込みが禁止されています）。\n%s\n\n")
                wxT("変更はこのクライアントで保持し、次に保存できたときに書き込みます")
                wxT("（保存できないまま終了すると失われます）。"),
                GetTvProgSettingsFilePath()));
            break;
    }
}

}  // namespace Tolvane
