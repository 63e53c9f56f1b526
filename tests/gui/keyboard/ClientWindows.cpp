/*
 * Builds the client's windows with fixed data and drives them with real key presses, for tests
 * that walk the focus or read the names of controls. AllClientWindows gives a table of openers; a
 * test calls one, passes the window to ShowForKeys so that it receives the keyboard, and then
 * moves with PressAndFollowFocus and puts each stop into words with DescribeStop. The waits turn
 * the event loop for a limited number of rounds and report nothing when they run out, so the
 * caller has to check the state it needs. The windows come back unshown and belong to the caller.
 */
#include "ClientWindows.h"

#include "app/TvAboutDialog.h"
#include "app/TvMainUrlFrame.h"
#include "base/Settings.h"
#include "dialogs/TvAccountSettingDialog.h"
#include "dialogs/TvInitialSetting1Dialog.h"
#include "dialogs/TvInitialSetting2Dialog.h"
#include "dialogs/TvInitialSetting3Dialog.h"
#include "dialogs/TvLoginDialog.h"
#include "dialogs/TvPasswordChangeDialog.h"
#include "dialogs/TvReissuePasswordDialog.h"
#include "dialogs/TvSettingDialog.h"
#include "dialogs/TvTerminalRegistrationDialog.h"
#include "platform/AddressDialog.h"

#include <gtest/gtest.h>
#include <picojson.h>
#include <wx/app.h>
#include <wx/bmpcbox.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

namespace Tolvane {
namespace Testing {

namespace {

// picojson::parse returns its error text, which is empty on success. Bad JSON marks the test as
// failed, but the value is still returned and the opener goes on with it.
picojson::value Json(const std::string& text)
{
    picojson::value v;
    EXPECT_EQ(picojson::parse(v, text), "");
    return v;
}

// Serves both the login dialog and the first wizard page. The two raw strings join into one JSON
// object.
const char* const kLoginPage =
    R"({"pwd_change_enable":true,"sso_enable":true,"reissuepwd_enable":true,"saveUserinfoEnable":1,)"
    R"("url/sve":"http://127.0.0.1:1/sve","url/svh":"/svh","reqkey":"K","version":"1"})";
const wchar_t* const kUrl = L"http://127.0.0.1:1/site";

// Typed as a user types, so the pages' buttons follow the boxes.
void Type(wxTextCtrl* field, const wxString& text)
{
    // SetValue sends a text event, which ChangeValue would not.
    field->SetValue(text);
}

// Walks depth first and adds a field before anything below it, so the result follows creation
// order through nested panels. Child windows that are top-level themselves are passed over, as
// their fields belong to another dialog.
void Collect(wxWindow* parent, std::vector<wxTextCtrl*>& out)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel()) continue;
        if (auto* text = dynamic_cast<wxTextCtrl*>(child)) out.push_back(text);
        Collect(child, out);
    }
}

// Gives the last static text created before the control under the same parent. With the siblings
// text A, field 1, text B, field 2, the answer for field 2 is B. Two fields in a row share one
// label, and a control with no text before it gets an empty one.
wxString LabelBefore(wxWindow* control)
{
    wxString label;
    for (wxWindow* sibling : control->GetParent()->GetChildren()) {
        if (sibling == control) return label;
        if (auto* text = dynamic_cast<wxStaticText*>(sibling)) label = text->GetLabelText();
    }
    return wxString();
}

}  // namespace

// Nothing is created until an open function is called, so a test can have one window at a time and
// set up its own state before each.
std::vector<ClientWindow> AllClientWindows()
{
    return {
        {"main window", [] { return static_cast<wxTopLevelWindow*>(new TvMainUrlFrame(nullptr)); }},
        {"About box", [] { return static_cast<wxTopLevelWindow*>(new TvAboutDialog(nullptr)); }},
        {"settings",
         [] {
             // This changes the settings shared by the process, and the change outlasts the
             // dialog. The path names a file that exists on a Unix system, and separate proxies
             // bring the second pair of proxy fields into use.
             TvProgSettings& settings = GetTvProgSettings(0);
             settings.defaultBrowserPath = wxT("/bin/sh");
             settings.useProxySettings = true;
             settings.useSameProxyAddress = false;
             auto* d = new TvSettingDialog(nullptr);
             d->PrepareDialog();
             return static_cast<wxTopLevelWindow*>(d);
         }},
        {"login",
         [] {
             auto* d = new TvLoginDialog(nullptr);
             d->PrepareDialog(kUrl, kUrl, Json(kLoginPage));
             return static_cast<wxTopLevelWindow*>(d);
         }},
        {"password change",
         [] {
             auto* d = new TvPasswordChangeDialog(nullptr);
             d->PrepareDialog(kUrl, kUrl, Json(R"({"url/sve":"http://127.0.0.1:1/sve"})"));
             return static_cast<wxTopLevelWindow*>(d);
         }},
        {"reissue mail",
         [] {
             auto* d = new TvReissuePassword1Dialog(nullptr);
             d->PrepareDialog(kUrl, kUrl, Json(R"({"url/sve":"http://127.0.0.1:1/sve"})"));
             return static_cast<wxTopLevelWindow*>(d);
         }},
        {"reissue password",
         [] {
             auto* d = new TvReissuePassword2Dialog(nullptr);
             d->PrepareDialog(kUrl, kUrl, Json(R"({"url/sve":"http://127.0.0.1:1/sve","p":"L"})"));
             return static_cast<wxTopLevelWindow*>(d);
         }},
        {"account",
         [] {
             auto* d = new TvAccountSettingDialog(nullptr);
             d->PrepareDialog(kUrl, kUrl, Json(R"({"url/sve":"http://127.0.0.1:1/sve"})"), false);
             return static_cast<wxTopLevelWindow*>(d);
         }},
        {"terminal registration",
         [] {
             auto* d = new TvTerminalRegistrationDialog(nullptr);
             d->PrepareDialog(kUrl, kUrl, Json(R"({"uname":"taro","url/sve":"http://127.0.0.1:1/sve"})"));
             return static_cast<wxTopLevelWindow*>(d);
         }},
        {"wizard number",
         [] {
             TvLoginDialogParam ldp;
             FillLoginDialogParam(ldp, kUrl, kUrl, Json(kLoginPage));
             auto* d = new TvInitialSetting1Dialog(nullptr);
             d->PrepareDialog(ldp);
             const std::vector<wxTextCtrl*> boxes = TextFields(d);
             // Each box gets its own digit three times: "111", "222", "333".
             for (size_t i = 0; i < boxes.size(); ++i) Type(boxes[i], wxString(3, wxChar(wxT('1') + i)));
             // Filling the boxes runs their text handlers, so the focus is put on the first box
             // afterwards to give a known starting point.
             boxes.front()->SetFocus();
             return static_cast<wxTopLevelWindow*>(d);
         }},
        {"wizard user",
         [] {
             auto* d = new TvInitialSetting2Dialog(nullptr);
             d->PrepareDialog(TvInitialSetting1DialogParam(), Json(R"({"version":"1"})"));
             // The page must have at least two text fields, and the first two in creation order
             // are the ones to fill.
             const std::vector<wxTextCtrl*> fields = TextFields(d);
             Type(fields[0], wxT("taro"));
             Type(fields[1], wxT("pass"));
             fields[0]->SetFocus();
             return static_cast<wxTopLevelWindow*>(d);
         }},
        {"wizard done",
         [] {
             auto* d = new TvInitialSetting3Dialog(nullptr);
             d->PrepareDialog(TvInitialSetting2DialogParam());
             return static_cast<wxTopLevelWindow*>(d);
         }},
        {"address box",
         [] {
             // The 400 repeated letters bring the address to 456 characters, so the box is tried
             // with a text far too long for one line.
             return static_cast<wxTopLevelWindow*>(new AddressDialog(
                 nullptr, wxT("ブラウザを起動できませんでした。\n次のアドレスをブラウザで開いて下さい。"),
                 wxT("http://127.0.0.1:1/tolvane/svh?reqkey=") + wxString(wxT('k'), 400) + wxT("&toid=w.WRtnResult"),
                 wxT("メッセージ"), wxOK | wxICON_EXCLAMATION));
         }},
    };
}

std::vector<wxTextCtrl*> TextFields(wxWindow* top)
{
    // Hidden and disabled fields are included. The pointers are good only as long as the window
    // lives.
    std::vector<wxTextCtrl*> out;
    Collect(top, out);
    return out;
}

void Settle()
{
    // Handling one event can queue others, hence several passes. The argument true makes Yield
    // return quietly if a yield is already under way.
    for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
}

void ShowForKeys(wxTopLevelWindow* window)
{
    window->Show();
    window->Raise();
    // The window must be on screen before its rectangle is used to place the pointer. Each round
    // sleeps a millisecond, so this gives up after some two seconds or a little more.
    for (int i = 0; i < 2000 && !window->IsShownOnScreen(); ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(1);
    }
    wxUIActionSimulator sim;
    const wxRect rect = window->GetScreenRect();
    // Over the window's title panel or its top edge, away from every control.
    sim.MouseMove(rect.GetLeft() + rect.GetWidth() / 2, rect.GetTop() + 3);
    for (int i = 0; i < 2000 && !window->IsActive(); ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(1);
    }
    Settle();
}

// A key that does not move the focus costs all 1500 rounds and returns from again. The focus is
// read anew after Settle, because handlers may have moved it on from where the loop first saw it;
// the result can be null.
wxWindow* PressAndFollowFocus(int key, int modifiers, wxWindow* from)
{
    wxUIActionSimulator sim;
    sim.Char(key, modifiers);
    for (int i = 0; i < 1500 && wxWindow::FindFocus() == from; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(1);
    }
    Settle();
    return wxWindow::FindFocus();
}

// The first kind that matches decides the wording, and a null stop is allowed. Fields and links
// carry no label of their own here, so they are told apart by the static text before them.
std::string DescribeStop(wxWindow* stop)
{
    wxString text;
    if (stop == nullptr) {
        text = wxT("(nothing)");
    } else if (dynamic_cast<wxBitmapComboBox*>(stop) != nullptr) {
        text = wxT("address box");
    } else if (dynamic_cast<wxTextCtrl*>(stop) != nullptr) {
        text = wxT("field:") + LabelBefore(stop);
    } else if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(stop)) {
        text = wxT("link:") + LabelBefore(link);
    } else if (dynamic_cast<wxStaticText*>(stop) != nullptr) {
        // Only a text that is there to be copied takes the focus.
        text = wxT("address");
    } else if (auto* check = dynamic_cast<wxCheckBox*>(stop)) {
        text = wxT("check:") + check->GetLabelText();
    } else if (auto* button = dynamic_cast<wxButton*>(stop)) {
        // A button without text, such as one with only a picture, is named by its tooltip.
        text = wxT("button:") + (button->GetLabelText().empty() ? button->GetToolTipText() : button->GetLabelText());
    } else {
        text = stop->GetClassInfo()->GetClassName();
    }
    return std::string(text.utf8_str());
}

}  // namespace Testing
}  // namespace Tolvane
