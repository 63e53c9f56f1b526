// After a refusal the focus is in the field to mend, its text selected, so the
// user types the correction straight away: each dialog against the real
// tolvane-service (and the settings dialog's own check), pressed with real keys.
#include "ClientWindows.h"

#include "../../integration/logon/LogonFixture.h"
#include "base/Settings.h"
#include "dialogs/TvAccountSettingDialog.h"
#include "dialogs/TvInitialSetting1Dialog.h"
#include "dialogs/TvLoginDialog.h"
#include "dialogs/TvPasswordChangeDialog.h"
#include "dialogs/TvReissuePasswordDialog.h"
#include "dialogs/TvSettingDialog.h"
#include "exchanges/PasswordChange.h"
#include "exchanges/PasswordReissue.h"
#include "support/ServiceProcess.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/uiaction.h>

#include <memory>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// Destroy() is used in place of delete because wxWidgets puts off deleting a top-level window
// until its pending events are done. The unique_ptr also cleans up when an ASSERT leaves the test
// early.
struct Destroyer {
    void operator()(wxWindow* w) const { w->Destroy(); }
};

// Searches depth first and returns the first button whose text, without mnemonic marks, equals the
// label. It gives null when there is none, which the test checks before using it.
wxButton* ButtonLabelled(wxWindow* parent, const wxString& label)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (auto* button = dynamic_cast<wxButton*>(child))
            if (button->GetLabelText() == label) return button;
        if (wxButton* inner = ButtonLabelled(child, label)) return inner;
    }
    return nullptr;
}

// Gives every test a service process of its own and openers that return a prepared, unshown dialog
// owned by the caller. The service dialogs are built from pages fetched from that process, so
// their refusals are its real answers.
class RefusalFocus : public ::testing::Test {
public:
    RefusalFocus()
    {
        ServiceProcess::Options o;
        o.demo = true;
        service = std::make_unique<ServiceProcess>(o);
        const LogonPage page = FetchLogonPage(service->baseUrl());
        // The ids depend on the version the logon page states, so the page is fetched before the
        // PC is registered.
        const WinIdRecord kv = pc.Identify(page.version);
        // This PC is taro's; for demo the service does not know it.
        service->admin({"register-terminal", "taro", Utf8(page.version), Utf8(kv.pcid1), Utf8(kv.pcid2)});
        int status = -1;
        // The policy is set so that a short new password is refused: "ab1!" has four characters
        // and the message asks for at least 8. The status is checked because the policy case would
        // mean nothing if the command had failed.
        service->admin({"set-password-policy", "8,16,1,1,1"}, &status);
        EXPECT_EQ(status, 0);
    }

    wxTopLevelWindow* Login()
    {
        const LogonPage page = FetchLogonPage(service->baseUrl());
        auto* d = new TvLoginDialog(nullptr);
        d->PrepareDialog(page.url, page.url, page.json);
        return d;
    }
    // A dialog whose screen the service sends on the logon page's request.
    template <class Dialog>
    wxTopLevelWindow* FromScreen(bool (*prepare)(wxWindow*, const wxString&, const wxString&, picojson::value&,
                                                 wxString&, wxString&))
    {
        // Takes two exchanges: the logon page gives the addresses, then prepare asks for the
        // dialog's screen and fills screen, or message on failure. A failure is recorded with that
        // message, but the dialog is still built.
        const LogonPage page = FetchLogonPage(service->baseUrl());
        picojson::value screen;
        wxString id, message;
        EXPECT_TRUE(prepare(nullptr, page.url, page.urlSve, screen, id, message)) << Utf8(message);
        auto* d = new Dialog(nullptr);
        d->PrepareDialog(page.url, page.url, screen);
        return d;
    }
    wxTopLevelWindow* PasswordChange() { return FromScreen<TvPasswordChangeDialog>(&PreparePassChange); }
    wxTopLevelWindow* ReissueMail() { return FromScreen<TvReissuePassword1Dialog>(&PrepareRepass); }
    wxTopLevelWindow* Account()
    {
        // The account address answers with the dialog's own data, so no second request is needed
        // as in FromScreen.
        const LogonPage page = FetchLogonPage(service->baseUrl(), "/tolvane/svh?toid=account");
        auto* d = new TvAccountSettingDialog(nullptr);
        d->PrepareDialog(page.url, page.url, page.json, false);
        return d;
    }
    wxTopLevelWindow* WizardNumber()
    {
        const LogonPage page = FetchLogonPage(service->baseUrl());
        TvLoginDialogParam ldp;
        FillLoginDialogParam(ldp, page.url, page.url, page.json);
        auto* d = new TvInitialSetting1Dialog(nullptr);
        d->PrepareDialog(ldp);
        return d;
    }
    wxTopLevelWindow* Settings()
    {
        // The shared settings are reset first, so that the proxy is in use but has no address.
        // That is what the dialog's own check refuses, without the service.
        TvProgSettings& settings = GetTvProgSettings(0);
        settings = TvProgSettings();
        settings.useProxySettings = true;
        auto* d = new TvSettingDialog(nullptr);
        d->PrepareDialog();
        return d;
    }

    // Members are built from top to bottom and destroyed in reverse. The settings folder and the
    // environment without a proxy are thus in place before the service starts, and the service
    // goes first at the end.
    ScopedAppData appData;
    ScopedNoEnvironmentProxy noProxy;
    SeamRecorder seams;
    FakePc pc{"pc-refusals"};
    std::unique_ptr<ServiceProcess> service;
};

}  // namespace

TEST_F(RefusalFocus, TheFieldToMendHasTheFocusWithItsTextSelected)
{
    // Both values are negative so that they cannot be taken for a field index.
    enum From { kLastField = -1, kButton = -2 };
    // The numbers in mend count the dialog's text fields from 0 in creation order. The password
    // change has user, old password, new password and confirmation, so a wrong old password
    // expects 1, and a new one that breaks the policy or differs from its confirmation expects 2.
    const struct Case {
        const char* name;
        wxTopLevelWindow* (RefusalFocus::*open)();
        std::vector<const wchar_t*> typed;  // the dialog's text fields in order
        int from;                           // where the key is pressed
        const wchar_t* button;              // the button Space presses (from kButton)
        const wchar_t* refusal;             // a phrase of the message shown
        int mend;                           // the field expected to hold the focus
    } cases[] = {
        {"login, wrong password", &RefusalFocus::Login, {L"taro", L"taro-pass9"}, kLastField, nullptr,
         L"正しくありません", 1},
        {"login, PC not registered for the user", &RefusalFocus::Login, {L"demo", L"demo-pass1"}, kButton,
         L"ログイン", L"登録されていません", 0},
        {"login, no user ID", &RefusalFocus::Login, {L"", L"taro-pass1"}, kLastField, nullptr,
         L"ユーザIDが入力されていません", 0},
        {"password change, refused by the policy", &RefusalFocus::PasswordChange,
         {L"taro", L"taro-pass1", L"ab1!", L"ab1!"}, kButton, L"パスワード変更", L"8 文字以上", 2},
        {"password change, confirmation differs", &RefusalFocus::PasswordChange,
         {L"taro", L"taro-pass1", L"brand-new-2!", L"brand-new-3!"}, kButton, L"パスワード変更", L"一致しません", 2},
        {"password change, wrong old password", &RefusalFocus::PasswordChange,
         {L"taro", L"taro-pass9", L"brand-new-2!", L"brand-new-2!"}, kButton, L"パスワード変更",
         L"正しくありません", 1},
        {"reissue mail, PC not registered for the user", &RefusalFocus::ReissueMail, {L"demo"}, kButton,
         L"再発行メール送信", L"登録されていません", 0},
        {"account, wrong password", &RefusalFocus::Account, {L"taro", L"taro-pass9"}, kButton, L"ログイン",
         L"正しくありません", 1},
        {"wizard, wrong number", &RefusalFocus::WizardNumber, {L"123", L"456", L"789"}, kLastField, nullptr,
         L"番号", 0},
        {"settings, proxy address missing", &RefusalFocus::Settings, {L"", L"", L"", L"", L"", L""}, kButton, L"OK",
         L"アドレスを指定して下さい", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<wxTopLevelWindow, Destroyer> d((this->*c.open)());
        const std::vector<wxTextCtrl*> fields = TextFields(d.get());
        // The dialog may have more fields than the case fills, but not fewer, as the typed texts
        // are matched to fields by index.
        ASSERT_GE(fields.size(), c.typed.size());
        // ChangeValue sends no text event, so filling one field sets off no handler that could
        // move the focus or change another.
        for (size_t i = 0; i < c.typed.size(); ++i) fields[i]->ChangeValue(c.typed[i]);
        ShowForKeys(d.get());
        // The label is looked up only for kButton, since the other cases leave it null. Otherwise
        // the key goes to the last field filled: with two texts typed that is fields[1].
        wxWindow* from = c.from == kButton ? static_cast<wxWindow*>(ButtonLabelled(d.get(), c.button))
                                           : static_cast<wxWindow*>(fields[c.typed.size() - 1]);
        ASSERT_NE(from, nullptr);
        from->SetFocus();
        Settle();
        // The simulated key goes to whatever has the focus, so the case stops here if it is not
        // the intended control.
        ASSERT_EQ(wxWindow::FindFocus(), from);

        // Drops messages from earlier cases, so that the loop below waits for this refusal and the
        // count of one holds.
        seams.messages.clear();
        wxUIActionSimulator sim;
        // Space presses the focused button, while Return is pressed inside a field to submit the
        // dialog from there.
        sim.Char(c.from == kButton ? WXK_SPACE : WXK_RETURN);
        // The event loop has to keep turning while the dialog deals with the service. The wait
        // ends with the first message, or after 30000 rounds of at least a millisecond each.
        for (int i = 0; i < 30000 && seams.messages.empty(); ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(1);
        }
        // The message can be recorded before the dialog has moved the focus, so pending events run
        // before anything is checked.
        Settle();
        ASSERT_EQ(seams.messages.size(), 1u);
        EXPECT_NE(seams.messages[0].text.Find(c.refusal), wxNOT_FOUND) << Utf8(seams.messages[0].text);
        wxTextCtrl* mend = fields[static_cast<size_t>(c.mend)];
        EXPECT_EQ(wxWindow::FindFocus(), mend) << "focus on " << DescribeStop(wxWindow::FindFocus());
        // The selection must run from 0 to the end of the text: 0 to 10 if the field still holds
        // "taro-pass9". In an empty field both ends are 0, so there the focus check alone tells
        // something.
        long selFrom = -1, selTo = -1;
        mend->GetSelection(&selFrom, &selTo);
        EXPECT_EQ(selFrom, 0);
        EXPECT_EQ(selTo, mend->GetLastPosition());
        // The window is taken off the screen before the next case opens its own, so that the two
        // do not compete for the keyboard.
        d->Hide();
        Settle();
    }
}
