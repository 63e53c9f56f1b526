/*
 * Carries the working half of the settings dialog, on top of controls that the base class has
 * already built. PrepareDialog fills them from the record GetTvProgSettings(0); the check box
 * handlers then only switch fields on and off, and the record stays untouched until OK. The OK
 * handler runs ValidateInput, StoreSettings, the save and Close in that order, and stops after the
 * first when a field is at fault. ResolveBrowserPath serves both the check and the store, so both
 * judge a typed browser by the same rule.
 */
#include "dialogs/TvSettingDialog.h"

#include "base/Scaling.h"
#include "base/Trace.h"
#include "dialogs/FieldWidth.h"
#include "dialogs/KeyboardAccess.h"
#include "dialogs/SettingsNotice.h"
#include "dialogs/SingleLineInput.h"
#include "dialogs/TvDialogFrame.h"
#include "platform/Platform.h"
#include "platform/Process.h"
#include "platform/Seams.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/valnum.h>

#include <cstdint>
#include <utility>

namespace Tolvane {

namespace {

// The first entry is the Windows filter of the original layout; Linux browsers
// carry no extension, so "all files" is offered too and chosen there.
const wxChar* const kBrowserWildcard = wxT("実行ファイル (*.exe)|*.exe|すべてのファイル (*)|*");

void AttachPortValidator(wxTextCtrl* field)
{
    // Bound to no value: it only filters typing; the texts are loaded and
    // stored by the dialog itself.
    wxIntegerValidator<long> validator(nullptr);
    // The limits are fixed 32-bit values because long has 64 bits on 64-bit Linux and 32 on
    // Windows; this way both accept the same numbers.
    validator.SetRange(INT32_MIN, INT32_MAX);
    // SetValidator keeps a clone, so the local validator may go out of scope here.
    field->SetValidator(validator);
}

}  // namespace

TvSettingDialog::TvSettingDialog(wxWindow* parent) : TvSettingDialogDef(parent)
{
    TV_TRACE("TvSettingDialog();");
    ZoomWindowByPPI(this, false);
    for (wxTextCtrl* field : {m_txtBrowserPath, m_txtHttpProxyAddress, m_txtHttpProxyPort, m_txtHttpsProxyAddress,
                              m_txtHttpsProxyPort})
        KeepSingleLine(field, field);
    // The design width of a port field holds five digits at 96 dpi only.
    HoldTextWhenShown(m_txtHttpProxyPort, wxT("65535"));
    HoldTextWhenShown(m_txtHttpsProxyPort, wxT("65535"));
    // Escape works as "キャンセル", Enter in a field as "OK".
    PressButtonOnEscape(this, [this] { return m_btnCancel; });
    m_btnOK->SetDefault();
    Layout();
    KeepPanelsOutOfTabOrder(this);
    // The dialog opens at its first control, in reading order. The controls
    // stand in static boxes, which wx 3.2.8 passes over when it picks the
    // focus a dialog opens with: it gave the focus to "DUMP".
    m_chkUseDefaultBrowser->SetFocus();
    NameForScreenReaders(this, GetTitle());
    // The proxy grid's fields stand under column headings, not after a label.
    for (const auto& field : {std::make_pair(m_txtHttpProxyAddress, m_stProxyAddress),
                              std::make_pair(m_txtHttpProxyPort, m_stProxyPort)})
        Platform::SetAccessibleName(field.first, m_stHttp->GetLabelText() + wxT(" ") + field.second->GetLabelText());
    // The Secure row takes the first word from its own label and the rest from the same headings,
    // so its port field is named "Secure ポート".
    for (const auto& field : {std::make_pair(m_txtHttpsProxyAddress, m_stProxyAddress),
                              std::make_pair(m_txtHttpsProxyPort, m_stProxyPort)})
        Platform::SetAccessibleName(field.first, m_stSecure->GetLabelText() + wxT(" ") + field.second->GetLabelText());
}

wxString TvSettingDialog::ResolveBrowserPath(const wxString& typed)
{
    // Only a file that exists is read back at the next start, so a command
    // name ("firefox") is stored as the program PATH finds for it.
    const std::string found = Platform::ResolveProgram(std::string(typed.utf8_str()));
    if (found.empty()) return wxString();
    wxFileName name(wxString::FromUTF8(found.c_str()));
    // A relative result is tied to the current directory now, since the stored path is read at a
    // later start that may run from another one.
    name.MakeAbsolute();
    return name.GetFullPath();
}

bool TvSettingDialog::PrepareDialog()
{
    TV_TRACE("PrepareDialog();");
    AttachPortValidator(m_txtHttpProxyPort);
    AttachPortValidator(m_txtHttpsProxyPort);
    LoadSettings(GetTvProgSettings(0));
    return true;
}

void TvSettingDialog::LoadSettings(const TvProgSettings& settings)
{
    TV_TRACE("  settings.defaultBrowserPath = %s", settings.defaultBrowserPath);
    TV_TRACE("  settings.useProxySettings = %d", settings.useProxySettings ? 1 : 0);
    // An empty path is how the record says "default browser", and StoreSettings writes it the same
    // way. The path field is not filled then.
    if (settings.defaultBrowserPath.empty()) {
        m_chkUseDefaultBrowser->SetValue(true);
    } else {
        m_chkUseDefaultBrowser->SetValue(false);
        m_txtBrowserPath->ChangeValue(settings.defaultBrowserPath);
    }
    // wxCheckBox::SetValue raises no event, so the check box handler does not run and the row's
    // state has to be brought up to date here.
    UpdateBrowserControls();

    m_chkUseProxy->SetValue(settings.useProxySettings);
    if (settings.useProxySettings) {
        m_txtHttpProxyAddress->ChangeValue(settings.httpProxyAddress);
        m_txtHttpProxyPort->ChangeValue(settings.httpProxyPort);
        m_txtHttpsProxyAddress->ChangeValue(settings.httpsProxyAddress);
        m_txtHttpsProxyPort->ChangeValue(settings.httpsProxyPort);
        m_chkUseSameProxy->SetValue(settings.useSameProxyAddress);
        m_txtExcludeAddress->ChangeValue(JoinString(settings.excludeAddress, wxT(";")));
    }
    UpdateProxyControls();
}

void TvSettingDialog::UpdateBrowserControls()
{
    bool own = !m_chkUseDefaultBrowser->GetValue();
    m_txtBrowserPath->Enable(own);
    m_btnReferBrowserPath->Enable(own);
    m_btnClearBrowserPath->Enable(own);
}

void TvSettingDialog::UpdateProxyControls()
{
    bool proxy = m_chkUseProxy->GetValue();
    // The Secure row needs values of its own only if a proxy is used and not shared. With both
    // boxes ticked, proxy is 1 and secure is 0: the HTTP row is open and the Secure row is grey.
    bool secure = proxy && !m_chkUseSameProxy->GetValue();
    TV_TRACE("proxy = %d, secure = %d", proxy ? 1 : 0, secure ? 1 : 0);
    m_txtHttpProxyAddress->Enable(proxy);
    m_txtHttpProxyPort->Enable(proxy);
    m_chkUseSameProxy->Enable(proxy);
    m_txtExcludeAddress->Enable(proxy);
    m_txtHttpsProxyAddress->Enable(secure);
    m_txtHttpsProxyPort->Enable(secure);
    // Show alone is enough, with no new layout, because the sizer reserves the note's room while
    // it is hidden.
    m_stDesktopProxy->Show(!proxy);
}

// Gathers the problems of all rows before showing one box, so the user need not press OK once per
// mistake. With a valid browser, a shared proxy, an empty HTTP address and port 8080, the box has
// one line and the focus goes to the address field.
bool TvSettingDialog::ValidateInput()
{
    wxArrayString lines;
    // The user mends the first field the message names.
    wxTextCtrl* firstAtFault = nullptr;
    auto atFault = [&firstAtFault](wxTextCtrl* field) {
        if (firstAtFault == nullptr) firstAtFault = field;
    };
    if (!m_chkUseDefaultBrowser->GetValue()) {
        const wxString path = m_txtBrowserPath->GetValue();
        if (path.empty())
            lines.Add(wxString::Format(wxT("%sを指定して下さい。"), m_stBrowserPath->GetLabel()));
        else if (ResolveBrowserPath(path).empty())
            lines.Add(wxString::Format(wxT("%sに指定された「%s」が見つかりません。"), m_stBrowserPath->GetLabel(), path));
        // At this point lines can hold only the browser's entry. A check placed before this one
        // would make the test blame the path field for another field's problem.
        if (!lines.empty()) atFault(m_txtBrowserPath);
    }

    // The two tests are independent: a wholly empty row adds two lines, and its address field is
    // the one offered for the focus first.
    auto checkRow = [&](wxStaticText* kind, wxTextCtrl* address, wxTextCtrl* port) {
        if (address->GetValue().empty()) {
            lines.Add(wxString::Format(wxT("%sの%sを指定して下さい。"), kind->GetLabel(), m_stProxyAddress->GetLabel()));
            atFault(address);
        }
        if (port->GetValue().empty()) {
            lines.Add(wxString::Format(wxT("%sの%sを指定して下さい。"), kind->GetLabel(), m_stProxyPort->GetLabel()));
            atFault(port);
        }
    };
    if (m_chkUseProxy->GetValue()) {
        checkRow(m_stHttp, m_txtHttpProxyAddress, m_txtHttpProxyPort);
        if (!m_chkUseSameProxy->GetValue()) checkRow(m_stSecure, m_txtHttpsProxyAddress, m_txtHttpsProxyPort);
    }
    TV_TRACE("problems = %d", static_cast<int>(lines.size()));
    if (lines.empty()) return true;

    // The NUL escape character turns off wxJoin's escaping, so the lines are joined exactly as
    // they were built.
    wxString text = wxString::Format(wxT("入力値が正しくありません。以下をご確認下さい。\n\n%s"),
                                     wxJoin(lines, wxT('\n'), wxT('\0')));
    Seams::MessageBox(text, wxT("確認"), wxOK | wxICON_EXCLAMATION, this);
    if (firstAtFault != nullptr) FocusToMend(firstAtFault);
    return false;
}

// Expects input that ValidateInput has passed. Both branches of the proxy part set the same seven
// fields, so no old proxy value survives beside a new one.
void TvSettingDialog::StoreSettings(TvProgSettings& settings)
{
    if (m_chkUseDefaultBrowser->GetValue()) {
        settings.defaultBrowserPath.clear();
    } else {
        const wxString resolved = ResolveBrowserPath(m_txtBrowserPath->GetValue());
        // The lookup runs a second time and can fail if the program has vanished since the check.
        // The typed text is kept then, because an empty path would mean the default browser.
        settings.defaultBrowserPath = resolved.empty() ? m_txtBrowserPath->GetValue() : resolved;
    }
    if (m_chkUseProxy->GetValue()) {
        settings.useProxySettings = true;
        settings.httpProxyAddress = m_txtHttpProxyAddress->GetValue();
        settings.httpProxyPort = m_txtHttpProxyPort->GetValue();
        if (m_chkUseSameProxy->GetValue()) {
            settings.useSameProxyAddress = true;
            settings.httpsProxyAddress.clear();
            settings.httpsProxyPort.clear();
        } else {
            settings.useSameProxyAddress = false;
            settings.httpsProxyAddress = m_txtHttpsProxyAddress->GetValue();
            settings.httpsProxyPort = m_txtHttpsProxyPort->GetValue();
        }
        settings.excludeAddress.clear();
        // The box is multi-line: a line break typed between two entries separates them as ";" does.
        SplitString(LineBreaksToSeparators(m_txtExcludeAddress->GetValue(), wxT(';')), wxT(";"),
                    settings.excludeAddress);
    } else {
        settings.useProxySettings = false;
        settings.httpProxyAddress.clear();
        settings.httpProxyPort.clear();
        settings.httpsProxyAddress.clear();
        settings.httpsProxyPort.clear();
        settings.useSameProxyAddress = false;
        settings.excludeAddress.clear();
    }
    TV_TRACE("  settings.defaultBrowserPath = %s", settings.defaultBrowserPath);
    TV_TRACE("  settings.useProxySettings = %d", settings.useProxySettings ? 1 : 0);
    TV_TRACE("  settings.httpProxyAddress = %s", settings.httpProxyAddress);
    TV_TRACE("  settings.httpProxyPort = %s", settings.httpProxyPort);
    TV_TRACE("  settings.httpsProxyAddress = %s", settings.httpsProxyAddress);
    TV_TRACE("  settings.httpsProxyPort = %s", settings.httpsProxyPort);
    TV_TRACE("  settings.useSameProxyAddress = %d", settings.useSameProxyAddress ? 1 : 0);
}

void TvSettingDialog::m_chkUseDefaultBrowserOnCheckBox(wxCommandEvent& /*event*/) { UpdateBrowserControls(); }

void TvSettingDialog::m_btnReferBrowserPathOnButtonClick(wxCommandEvent& /*event*/)
{
    Seams::FileDialogRequest request;
    request.parent = this;
    request.message = wxT("ブラウザの実行ファイルを選択");
    request.wildcard = kBrowserWildcard;
    request.defaultDir = Platform::ProgramFolder();
    // Index 0 is the *.exe filter and 1 the one for all files, in the order of kBrowserWildcard;
    // keep the two in step.
    request.filterIndex = Platform::kProgramsEndInExe ? 0 : 1;
    request.style = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
    wxString path;
    if (!Seams::FileDialog(request, path)) return;
    TV_TRACE("path = %s", path);
    m_txtBrowserPath->SetValue(path);
}

void TvSettingDialog::m_btnClearBrowserPathOnButtonClick(wxCommandEvent& /*event*/) { m_txtBrowserPath->Clear(); }

void TvSettingDialog::m_chkUseProxyOnCheckBox(wxCommandEvent& /*event*/)
{
    // Ticking the proxy box also ticks the shared one, so only the HTTP row opens at first;
    // unticking clears both. Loading does not pass through here, so a stored separate HTTPS proxy
    // is shown as such.
    m_chkUseSameProxy->SetValue(m_chkUseProxy->GetValue());
    UpdateProxyControls();
}

void TvSettingDialog::m_chkUseSameProxyOnCheckBox(wxCommandEvent& /*event*/) { UpdateProxyControls(); }

void TvSettingDialog::m_btnDumpOnButtonClick(wxCommandEvent& /*event*/) { TV_TRACE("DUMP"); }

void TvSettingDialog::m_btnOKOnButtonClick(wxCommandEvent& /*event*/)
{
    if (!ValidateInput()) return;
    TvProgSettings& settings = GetTvProgSettings(0);
    StoreSettings(settings);
    SaveSettingsAndNotify();
    Close(true);
}

// Needs no undo: the edits live only in the controls until OK stores them.
void TvSettingDialog::m_btnCancelOnButtonClick(wxCommandEvent& /*event*/) { Close(true); }

}  // namespace Tolvane
