#include "app/TvMainUrlFrame.h"

#include "app/Pictures.h"
#include "app/TvAboutDialog.h"
#include "base/ComboFill.h"
#include "base/Resources.h"
#include "base/Scaling.h"
#include "base/ServiceConfig.h"
#include "base/Settings.h"
#include "base/Trace.h"
#include "dialogs/ExchangeGuard.h"
#include "dialogs/KeyboardAccess.h"
#include "dialogs/SettingsNotice.h"
#include "dialogs/SingleLineInput.h"
#include "dialogs/TvSettingDialog.h"

#include "dialogs/TvAccountSettingDialog.h"
#include "dialogs/TvLoginDialog.h"
#include "dialogs/TvReissuePasswordDialog.h"
#include "dialogs/TvTerminalRegistrationDialog.h"
#include "exchanges/Transition.h"
#include "exchanges/TypedAddress.h"
#include "exchanges/VersionCheck.h"
#include "platform/Platform.h"
#include "platform/Seams.h"
#include "security/CipherModule.h"
#include "transport/Messages.h"

#include <algorithm>

namespace Tolvane {

namespace {

// The box drops a paste or a key that would take it past its limit (telling
// only through wxEVT_TEXT_MAXLEN), and a toolkit that cuts a paste there
// instead would do so without a word. One character more than an address may
// have lets such a cut show as too long: it is refused at go, never opened.
constexpr unsigned long kBoxLength = kMaxTypedAddressLength + 1;

bool Contains(const StringList& list, const wxString& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The ciphers are loaded when the user first starts work that may need them,
// so that an installation without them is told before that work, once a run.
void TellMissingCiphers(wxWindow* parent)
{
    static bool told = false;
    const ModuleLoad& ciphers = LoadCiphers();
    if (ciphers.loaded || told) return;
    told = true;
    Seams::MessageBox(wxString::Format(wxT("暗号処理の部品を読み込めませんでした。クライアントを入れ直して下さい。\n\n%s\n%s"),
                                       wxString::FromUTF8(ciphers.path), wxString::FromUTF8(ciphers.why)),
                      wxString::FromUTF8("エラー"), wxOK | wxICON_ERROR, parent);
}

}  // namespace

TvMainUrlFrame::TvMainUrlFrame(wxWindow* parent) : TvMainUrlFrameDef(parent)
{
    TV_TRACE("TvMainUrlFrame();");
    ZoomWindowByPPI(m_btnGo, true);
    ZoomWindowByPPI(m_btnMenu, true);
    ZoomWindowByPPI(m_btnFavorite, true);
    ZoomWindowByPPI(this, false);
    // Scaling keeps the corner where centring at the design size put it; the
    // window belongs in the middle of the screen at its scaled size too.
    if (IsTextScaled()) Centre(wxBOTH);

    SetIcon(LoadAppIcon());

    const TvProgSettings& settings = TakeFirstTvProgSettings();
    // The list waits until the window is up: GTK builds a menu row for every
    // item, time that grows with the favourites and that nobody needs before
    // the drop-down opens. The box shows its first item at once.
    CallAfter(&TvMainUrlFrame::FillListAtStart);
    // Told once the window is up, so the box stands over it.
    const bool systemFileUnusable = CheckSystemServiceConfig();
    if (systemFileUnusable || IsTvProgSettingsFileProtected()) CallAfter(&TvMainUrlFrame::NoticeUnsavedSettings);
    if (!settings.favorites.empty())
        m_bcbUrl->ChangeValue(settings.favorites.front());
    else if (!settings.histories.empty())
        m_bcbUrl->ChangeValue(settings.histories.front());

    wxCommandEvent textEvent(wxEVT_TEXT, m_bcbUrl->GetId());
    m_bcbUrlOnText(textEvent);
    m_bcbUrl->SetMaxLength(kBoxLength);

    KeepSingleLine(m_bcbUrl, m_bcbUrl);
    m_btnGo->SetToolTip(wxT("このアドレスを開く"));
    m_btnMenu->SetToolTip(wxT("メニュー"));
    NameForScreenReaders(this, GetTitle());
    Platform::SetAccessibleName(m_bcbUrl, wxT("アドレス"));
    Platform::SetDropDownName(m_bcbUrl, wxT("履歴とお気に入り"));
    // A click pops the menu up at the pointer; from the keyboard (Space or
    // Enter on the button, Shift+F10, the Menu key) it opens under the button.
    m_btnMenu->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        menuByMouse_ = true;
        event.Skip();
    });
    m_btnMenu->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        menuByMouse_ = false;
        event.Skip();
    });
    Bind(wxEVT_CHAR_HOOK, &TvMainUrlFrame::OnMenuKey, this);
    Bind(wxEVT_CLOSE_WINDOW, &TvMainUrlFrame::OnClose, this);
    m_bcbUrl->Bind(wxEVT_TEXT_MAXLEN, &TvMainUrlFrame::OnAddressTooLong, this);
}

void TvMainUrlFrame::OnAddressTooLong(wxCommandEvent&)
{
    TV_TRACE("the box refused text past its limit");
    // Told once the keys or the paste that went past it are done with, and
    // once for them all, not at every key.
    if (tooLongNoticeDue_) return;
    tooLongNoticeDue_ = true;
    CallAfter([this] {
        ShowTolvaneMessage(TooLongAddressMessage());
        tooLongNoticeDue_ = false;
    });
}

void TvMainUrlFrame::OnClose(wxCloseEvent& event)
{
    TV_TRACE("close");
    SaveSettingsBeforeEnd(true);
    event.Skip();
}

void TvMainUrlFrame::FillListAtStart()
{
    if (listFilled_) return;
    const wxString text = m_bcbUrl->GetValue();
    const int count = UpdateUrlList();
    TV_TRACE("  count = %d", count);
    if (count > 0 && m_bcbUrl->GetString(0) == text) m_bcbUrl->SetSelection(0);
    // The first picture in the list makes the box want room for it: the
    // window's least size follows (see KeepContentWhole).
    SendSizeEvent();
}

int TvMainUrlFrame::UpdateUrlList()
{
    listFilled_ = true;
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
    Platform::SetAccessibleName(m_btnFavorite, m_btnFavorite->GetToolTipText());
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
    // Once a dialog it opened has closed, the user goes on where they were.
    FocusKeeper focus;
    focus.ReturnHere();
    ExchangeGuard guard(goRunning_, {m_btnGo});
    if (!guard) return;
    TellMissingCiphers(this);
    OpenTargetUrl(text);
}

void TvMainUrlFrame::SendAddress(const wxString& url)
{
    TV_TRACE("url = %s", url);
    // The box would cut it; refused whole, as the box refuses it.
    if (url.length() > kMaxTypedAddressLength) {
        ShowTolvaneMessage(TooLongAddressMessage());
        return;
    }
    m_bcbUrl->SetValue(url);
    wxCommandEvent click(wxEVT_BUTTON, m_btnGo->GetId());
    click.SetEventObject(m_btnGo);
    m_btnGo->GetEventHandler()->ProcessEvent(click);
}

void TvMainUrlFrame::m_btnMenuOnButtonClick(wxCommandEvent& /*event*/)
{
    const bool byMouse = menuByMouse_;
    menuByMouse_ = false;
    focusBeforeMenu_ = wxWindow::FindFocus();
    TV_TRACE("byMouse = %d", byMouse ? 1 : 0);
    if (byMouse)
        PopupMenu(m_mnuMenu);
    else
        PopupMenuUnderButton();
}

void TvMainUrlFrame::PopupMenuUnderButton()
{
    const wxRect button = m_btnMenu->GetRect();
    PopupMenu(m_mnuMenu, button.GetLeft(), button.GetBottom() + 1);
}

void TvMainUrlFrame::OnMenuKey(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if (key == WXK_MENU || (key == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT)) {
        TV_TRACE("menu key");
        focusBeforeMenu_ = wxWindow::FindFocus();
        PopupMenuUnderButton();
        return;
    }
    event.Skip();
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
    FocusKeeper focus({}, focusBeforeMenu_.get());
    focus.ReturnHere();
    auto* dialog = new TvSettingDialog(this);
    if (dialog->PrepareDialog()) dialog->ShowModal();
    dialog->Destroy();
}

void TvMainUrlFrame::m_mniVersionCheckOnMenuSelection(wxCommandEvent& /*event*/)
{
    TellMissingCiphers(this);
    bool res = CheckVersionFromMenu(this);
    TV_TRACE("res = %d", res ? 1 : 0);
    if (res) Close();
}

void TvMainUrlFrame::m_mniAboutOnMenuSelection(wxCommandEvent& /*event*/)
{
    TV_TRACE("About");
    FocusKeeper focus({}, focusBeforeMenu_.get());
    focus.ReturnHere();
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
    SaveSettingsAndNotify();
}

void TvMainUrlFrame::NoticeUnsavedSettings()
{
    NotifySettingsTrouble();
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
            // The spent link may have left the recent list.
            UpdateUrlList();
            break;
        }
        case PageKindTerminalRegistration: {
            auto* dialog = new TvTerminalRegistrationDialog(this);
            if (dialog->PrepareDialog(url, redirectedUrl, object)) dialog->ShowModal();
            dialog->Destroy();
            // The spent registration address may have left the recent list.
            UpdateUrlList();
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
