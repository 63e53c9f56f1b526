#include "app/TvMainUrlFrame.h"

#include "app/Pictures.h"
#include "app/TvAboutDialog.h"
#include "base/ComboFill.h"
#include "base/Resources.h"
#include "base/Scaling.h"
#include "base/Settings.h"
#include "base/Trace.h"
#include "dialogs/ExchangeGuard.h"
#include "dialogs/SingleLineInput.h"
#include "dialogs/TvSettingDialog.h"

#include "dialogs/TvAccountSettingDialog.h"
#include "dialogs/TvLoginDialog.h"
#include "dialogs/TvReissuePasswordDialog.h"
#include "dialogs/TvTerminalRegistrationDialog.h"
#include "exchanges/Transition.h"
#include "transport/Messages.h"
#include "transport/VersionCheck.h"

#include <algorithm>

namespace Tolvane {

namespace {

constexpr unsigned long kMaxUrlLength = 2000;

bool Contains(const StringList& list, const wxString& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

TvMainUrlFrame::TvMainUrlFrame(wxWindow* parent) : TvMainUrlFrameDef(parent)
{
    TV_TRACE("TvMainUrlFrame();");
    ZoomWindowByPPI(m_btnGo, true);
    ZoomWindowByPPI(m_btnMenu, true);
    ZoomWindowByPPI(m_btnFavorite, true);
    ZoomWindowByPPI(this, false);

    SetIcon(LoadAppIcon());

    GetTvProgSettings(1);
    // Told once the window is up, so the box stands over it.
    if (IsTvProgSettingsFileProtected()) CallAfter(&TvMainUrlFrame::NoticeUnsavedSettings);
    int count = UpdateUrlList();
    TV_TRACE("  count = %d", count);
    if (count > 0) m_bcbUrl->SetSelection(0);

    wxCommandEvent textEvent(wxEVT_TEXT, m_bcbUrl->GetId());
    m_bcbUrlOnText(textEvent);
    m_bcbUrl->SetMaxLength(kMaxUrlLength);

    KeepSingleLine(m_bcbUrl, m_bcbUrl);
    m_btnGo->SetToolTip(wxT("このアドレスを開く"));
    m_btnMenu->SetToolTip(wxT("メニュー"));
}

int TvMainUrlFrame::UpdateUrlList()
{
    const TvProgSettings& settings = GetTvProgSettings(0);
    wxString text = m_bcbUrl->GetValue();
    TV_TRACE("text = %s", text);
    int count = FillPictureComboBox(m_bcbUrl, {{&settings.favorites, GetPicture(Picture::ItemFavorite)},
                                               {&settings.histories, GetPicture(Picture::ItemHistory)}});
    // SetValue reports the change, so the star follows the restored text.
    m_bcbUrl->SetValue(text);
    TV_TRACE("count = %d", count);
    return count;
}

void TvMainUrlFrame::UpdateFavoriteButton()
{
    m_btnFavorite->SetBitmap(GetPicture(m_isFavorite ? Picture::StarFilled : Picture::StarOutline));
    m_btnFavorite->SetToolTip(m_isFavorite ? wxT("お気に入りから削除") : wxT("お気に入りに追加"));
}

void TvMainUrlFrame::m_bcbUrlOnCombobox(wxCommandEvent& event)
{
    TV_TRACE("selection = %d", event.GetSelection());
}

void TvMainUrlFrame::m_bcbUrlOnText(wxCommandEvent& /*event*/)
{
    wxString text = m_bcbUrl->GetValue();
    m_isFavorite = Contains(GetTvProgSettings(0).favorites, text);
    TV_TRACE("m_isFavorite = %d", m_isFavorite ? 1 : 0);
    UpdateFavoriteButton();
}

void TvMainUrlFrame::m_bcbUrlOnTextEnter(wxCommandEvent& event)
{
    TV_TRACE("Enter");
    m_btnGoOnButtonClick(event);
}

void TvMainUrlFrame::m_btnFavoriteOnButtonClick(wxCommandEvent& /*event*/)
{
    wxString text = m_bcbUrl->GetValue();
    TV_TRACE("text = %s", text);
    if (text.empty()) return;
    TvProgSettings& settings = GetTvProgSettings(0);
    if (m_isFavorite) {
        auto it = std::find(settings.favorites.begin(), settings.favorites.end(), text);
        if (it != settings.favorites.end()) settings.favorites.erase(it);
    } else {
        settings.favorites.insert(settings.favorites.begin(), text);
    }
    SaveSettings();
    UpdateUrlList();
}

void TvMainUrlFrame::m_btnGoOnButtonClick(wxCommandEvent& /*event*/)
{
    wxString text = m_bcbUrl->GetValue();
    TV_TRACE("text = %s", text);
    if (text.empty()) return;
    // The transition blocks this window but message boxes turn its event loop:
    // a second click or Enter must not start a second transition over the first.
    ExchangeGuard guard(goRunning_, {m_btnGo});
    if (!guard) return;
    OpenTargetUrl(text);
}

void TvMainUrlFrame::SendAddress(const wxString& url)
{
    TV_TRACE("url = %s", url);
    m_bcbUrl->SetValue(url);
    wxCommandEvent click(wxEVT_BUTTON, m_btnGo->GetId());
    click.SetEventObject(m_btnGo);
    m_btnGo->GetEventHandler()->ProcessEvent(click);
}

void TvMainUrlFrame::m_btnMenuOnButtonClick(wxCommandEvent& /*event*/)
{
    PopupMenu(m_mnuMenu);
}

void TvMainUrlFrame::m_mniClearHistoryOnMenuSelection(wxCommandEvent& /*event*/)
{
    TV_TRACE("clear history");
    TvProgSettings& settings = GetTvProgSettings(0);
    settings.histories.clear();
    SaveSettings();
    UpdateUrlList();
}

void TvMainUrlFrame::m_mniConfigOnMenuSelection(wxCommandEvent& /*event*/)
{
    TV_TRACE("settings dialog");
    auto* dialog = new TvSettingDialog(this);
    if (dialog->PrepareDialog()) dialog->ShowModal();
    dialog->Destroy();
}

void TvMainUrlFrame::m_mniVersionCheckOnMenuSelection(wxCommandEvent& /*event*/)
{
    bool res = CheckVersionFromMenu(this);
    TV_TRACE("res = %d", res ? 1 : 0);
    if (res) Close();
}

void TvMainUrlFrame::m_mniAboutOnMenuSelection(wxCommandEvent& /*event*/)
{
    TV_TRACE("About");
    auto* dialog = new TvAboutDialog(this);
    dialog->ShowModal();
    dialog->Destroy();
}

void TvMainUrlFrame::RecordHistory(const wxString& url)
{
    AddToHistory(GetTvProgSettings(0), url);
    SaveSettings();
    UpdateUrlList();
}

void TvMainUrlFrame::SaveSettings()
{
    WriteTvProgSettings(GetTvProgSettings(0));
    NoticeUnsavedSettings();
}

void TvMainUrlFrame::NoticeUnsavedSettings()
{
    if (!TakeTvProgSettingsNotice()) return;
    ShowTolvaneMessage(wxString::Format(
        wxT("設定ファイルを読み込めませんでした。\n%s\n\n")
        wxT("ファイルの内容を守るため、今回の起動中は設定を保存しません")
        wxT("（お気に入り、履歴、設定の変更は終了すると失われます）。"),
        GetTvProgSettingsFilePath()));
}

void TvMainUrlFrame::OpenTargetUrl(const wxString& url)
{
    TV_TRACE("url = %s", url);
    picojson::value json;
    wxString messageId;
    wxString message;
    int pageKind = 0;
    wxString redirectedUrl;
    int res = TransitionByTargetSite(this, url, json, messageId, message, pageKind, redirectedUrl);
    TV_TRACE("res = %d", res);
    TV_TRACE("  pageKind = %d", pageKind);
    TV_TRACE("  redirectedUrl = %s", redirectedUrl);

    // Results 2 and 4 come with an object; without one no dialog can be prepared.
    switch (res) {
        case 2:
            RecordHistory(url);
            if (json.is<picojson::object>()) OpenServiceDialog(pageKind, url, redirectedUrl, json);
            break;
        case 3:
            RecordHistory(url);
            break;
        case 4:
            RecordHistory(url);
            if (json.is<picojson::object>()) OpenServiceDialog(kAccountPage, url, redirectedUrl, json);
            break;
        default:
            if (!message.empty()) ShowTolvaneMessage(message);
            break;
    }
}

void TvMainUrlFrame::OpenServiceDialog(int pageKind, const wxString& url, const wxString& redirectedUrl,
                                       const picojson::value& json)
{
    TV_TRACE("pageKind = %d", pageKind);
    TV_TRACE("  url = %s", url);
    TV_TRACE("  redirectedUrl = %s", redirectedUrl);
    // Each dialog gets its own copy of the page's object.
    const picojson::value object = json;
    switch (pageKind) {
        case PageKindLogin: {
            auto* dialog = new TvLoginDialog(this);
            if (dialog->PrepareDialog(url, redirectedUrl, object)) dialog->ShowModal();
            dialog->Destroy();
            break;
        }
        case PageKindReissuePassword2: {
            auto* dialog = new TvReissuePassword2Dialog(this);
            if (dialog->PrepareDialog(url, redirectedUrl, object)) dialog->ShowModal();
            dialog->Destroy();
            break;
        }
        case PageKindTerminalRegistration: {
            auto* dialog = new TvTerminalRegistrationDialog(this);
            if (dialog->PrepareDialog(url, redirectedUrl, object)) dialog->ShowModal();
            dialog->Destroy();
            break;
        }
        case kAccountPage: {
            auto* dialog = new TvAccountSettingDialog(this);
            if (dialog->PrepareDialog(url, redirectedUrl, object, true)) dialog->ShowModal();
            dialog->Destroy();
            // The logon may have taken the address out of the recent list.
            UpdateUrlList();
            break;
        }
        default:
            TV_TRACE("no dialog for pageKind = %d", pageKind);
            break;
    }
}

}  // namespace Tolvane
