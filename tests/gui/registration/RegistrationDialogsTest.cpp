// The three initial-setting pages and the terminal registration dialog as a
// user meets them: step bars, texts, the number boxes with their focus moves
// and three-character limit, the button rules, Enter, and the refusals of the
// real service, each of which keeps the page open with its input.
#include "dialogs/TvInitialSetting3Dialog.h"
#include "dialogs/TvTerminalRegistrationDialog.h"
#include "platform/ShownText.h"

#include "../../integration/logon/LogonFixture.h"
#include "base/Settings.h"
#include "base/SettingsSave.h"
#include "support/HttpFixtures.h"
#include "support/ServiceProcess.h"
#include "transport/JsonReply.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/uiaction.h>

#include <memory>
#include <string>

#include <gtk/gtk.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// What the label shows on the screen, after the toolkit's mnemonic handling.
wxString ShownText(wxStaticText* label)
{
    // The runtime type check makes a handle that is not a GtkLabel yield a marker string, so a
    // comparison fails readably. gtk_label_get_text returns the text as drawn, without mnemonic
    // underscores.
    void* widget = label->GetHandle();
    return GTK_IS_LABEL(widget) ? wxString::FromUTF8(gtk_label_get_text(GTK_LABEL(widget))) : wxString(wxT("(no GTK label)"));
}

// The using lines reopen inherited members as public, so tests can set and read controls directly
// while the code under test stays the real dialog class. The constructors are inherited the same
// way.
class Page1Probe : public TvInitialSetting1Dialog {
public:
    using TvInitialSetting1Dialog::TvInitialSetting1Dialog;
    using TvInitialSetting1DialogDef::m_btnClose;
    using TvInitialSetting1DialogDef::m_btnNext;
    using TvInitialSetting1DialogDef::m_txtNumber1;
    using TvInitialSetting1DialogDef::m_txtNumber2;
    using TvInitialSetting1DialogDef::m_txtNumber3;
    using TvInitialSettingPageDef::m_bbEN;
    using TvInitialSettingPageDef::m_bbJP;
    using TvInitialSettingPageDef::m_stInstruction;
    using TvInitialSettingPageDef::m_stStepComplete;
    using TvInitialSettingPageDef::m_stStepIdPassword;
    using TvInitialSettingPageDef::m_stStepNumber;
};

// The boxes and buttons come from the page's own Def class, the instruction and step labels from
// TvInitialSettingPageDef, which all three page probes name. That is why one table can check the
// three step bars.
class Page2Probe : public TvInitialSetting2Dialog {
public:
    using TvInitialSetting2Dialog::TvInitialSetting2Dialog;
    using TvInitialSetting2DialogDef::m_btnClose;
    using TvInitialSetting2DialogDef::m_btnRegister;
    using TvInitialSetting2DialogDef::m_txtPassword;
    using TvInitialSetting2DialogDef::m_txtUserID;
    using TvInitialSettingPageDef::m_stInstruction;
    using TvInitialSettingPageDef::m_stStepComplete;
    using TvInitialSettingPageDef::m_stStepIdPassword;
    using TvInitialSettingPageDef::m_stStepNumber;
};

class Page3Probe : public TvInitialSetting3Dialog {
public:
    using TvInitialSetting3Dialog::TvInitialSetting3Dialog;
    using TvInitialSetting3DialogDef::m_btnStart;
    using TvInitialSettingPageDef::m_stInstruction;
    using TvInitialSettingPageDef::m_stStepComplete;
    using TvInitialSettingPageDef::m_stStepIdPassword;
    using TvInitialSettingPageDef::m_stStepNumber;
};

// This dialog takes its step labels from its own Def class and has two steps, so it does not fit
// the table used for the three pages.
class RegistrationProbe : public TvTerminalRegistrationDialog {
public:
    using TvTerminalRegistrationDialog::TvTerminalRegistrationDialog;
    using TvTerminalRegistrationDialogDef::m_bbEN;
    using TvTerminalRegistrationDialogDef::m_bbJP;
    using TvTerminalRegistrationDialogDef::m_btnClose;
    using TvTerminalRegistrationDialogDef::m_btnRegistration;
    using TvTerminalRegistrationDialogDef::m_stInfomation1;
    using TvTerminalRegistrationDialogDef::m_stInfomation2;
    using TvTerminalRegistrationDialogDef::m_stStepComplete;
    using TvTerminalRegistrationDialogDef::m_stStepRegistration;
    using TvTerminalRegistrationDialogDef::m_txtPassword;
    using TvTerminalRegistrationDialogDef::m_txtUserID;
};

// A wxWidgets top-level window is released with Destroy(), which defers the deletion until pending
// events are handled; a plain delete could leave queued events pointing at a dead window. After a
// Ptr goes out of scope, the window may therefore live on until the event loop next runs.
struct Destroyer {
    void operator()(wxWindow* w) const { w->Destroy(); }
};
template <typename T>
using Ptr = std::unique_ptr<T, Destroyer>;

void Settle()
{
    // Handling one batch of events can queue another, such as a focus change after showing a
    // window, so several rounds are run. The true argument makes a nested call return quietly
    // instead of asserting.
    for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
}

// Delivers the event synchronously: the handlers have run when this returns, so messages and field
// values can be checked at once. Effects that need the event loop, such as focus, still need
// Settle().
void Fire(wxWindow* w, wxEventType type)
{
    wxCommandEvent e(type, w->GetId());
    // The sender is set by hand because no native widget raised the event. Being a command event,
    // it travels from the control up to its dialog if the control does not handle it.
    e.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(e);
}

picojson::value Json(const std::string& text)
{
    picojson::value v;
    // picojson::parse returns an error text, empty on success. The check is non-fatal because
    // ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(picojson::parse(v, text).empty()) << text;
    return v;
}

// The tests compare kCurrent with background colours and kOther with text colours.
const wxColour kCurrent(181, 203, 239);
const wxColour kOther(129, 129, 129);

// Googletest builds a new fixture for each test, so recorded messages and settings start afresh.
// Dialogs are locals of the test body and are released before these members.
class RegistrationDialogs : public ::testing::Test {
protected:
    // A logon page whose service is `base` (the endpoint path "/tolvane/sve;jsessionid=S").
    static TvLoginDialogParam Ldp(const std::string& base)
    {
        TvLoginDialogParam ldp;
        ldp.redirectedUrl = wxString::FromUTF8(base + "/tolvane/svh?toid=login");
        ldp.urlSve = wxT("/tolvane/sve;jsessionid=S");
        ldp.urlSvh = wxT("/tolvane/svh");
        ldp.reqkey = wxT("RK");
        return ldp;
    }
    Ptr<Page1Probe> Page1(const TvLoginDialogParam& ldp)
    {
        // Shown before it is prepared, the reverse of Registration(). Settle() then lets the
        // initial focus arrive, which the number box test relies on.
        Ptr<Page1Probe> p(new Page1Probe(nullptr));
        p->Show();
        EXPECT_TRUE(p->PrepareDialog(ldp));
        Settle();
        return p;
    }
    // Takes what page one hands over: its parameters and the JSON reply. Tests that never got a
    // reply from a service pass an empty object instead.
    Ptr<Page2Probe> Page2(const TvInitialSetting1DialogParam& is1dp, const picojson::value& conf)
    {
        Ptr<Page2Probe> p(new Page2Probe(nullptr));
        p->Show();
        EXPECT_TRUE(p->PrepareDialog(is1dp, conf));
        Settle();
        return p;
    }
    Ptr<RegistrationProbe> Registration(const std::string& url, const std::string& redirected, const picojson::value& page)
    {
        Ptr<RegistrationProbe> d(new RegistrationProbe(nullptr));
        EXPECT_TRUE(d->PrepareDialog(wxString::FromUTF8(url), wxString::FromUTF8(redirected), page));
        d->Show();
        Settle();
        return d;
    }
    std::vector<wxString> Shown() const
    {
        // Comparing the whole list proves that exactly one message appeared, not merely that the
        // expected one is among them. A test must clear seams.messages first if an earlier step
        // left one there.
        std::vector<wxString> out;
        for (const RecordedMessage& m : seams.messages) out.push_back(m.text);
        return out;
    }

    // Members are built in this order and destroyed in reverse, and all of them exist before a
    // derived fixture's constructor starts its service.
    ScopedAppData appData;
    ScopedNoEnvironmentProxy noProxy;
    SeamRecorder seams;
};

}  // namespace

TEST_F(RegistrationDialogs, StepBarsTextsAndButtons)
{
    // The window and text colours of a light desktop, in every theme.
    const wxColour window(255, 255, 255);
    const wxColour text(0, 0, 0);
    auto page1 = Page1(Ldp("http://127.0.0.1:9"));
    auto page2 = Page2(page1->GetParam(), Json("{}"));
    Ptr<Page3Probe> page3(new Page3Probe(nullptr));
    page3->PrepareDialog(page2->GetParam());

    // The label pointers are borrowed from the three pages, which must outlive the table.
    struct Bar {
        const char* page;
        wxStaticText* number;
        wxStaticText* idPassword;
        wxStaticText* complete;
        wxStaticText* instruction;
        const wchar_t* instructionText;
    } bars[] = {
        {"1", page1->m_stStepNumber, page1->m_stStepIdPassword, page1->m_stStepComplete, page1->m_stInstruction,
         L"通知メールに記載された9桁の番号を入力して下さい。"},
        {"2", page2->m_stStepNumber, page2->m_stStepIdPassword, page2->m_stStepComplete, page2->m_stInstruction,
         L"通知メールに記載されたユーザID・パスワードを入力して下さい。"},
        {"3", page3->m_stStepNumber, page3->m_stStepIdPassword, page3->m_stStepComplete, page3->m_stInstruction,
         L"端末登録が完了しました。"},
    };
    for (const Bar& b : bars) {
        // The trace adds the page number to a failure, since the same checks run for each page.
        SCOPED_TRACE(b.page);
        EXPECT_EQ(b.number->GetLabel(), wxT("番号入力"));
        EXPECT_EQ(b.idPassword->GetLabel(), wxT("ID・パスワード入力"));
        EXPECT_EQ(b.complete->GetLabel(), wxT("端末登録完了"));
        EXPECT_EQ(b.instruction->GetLabel(), wxString(b.instructionText));
    }
    // The current step highlighted, the others greyed; steps done go back to the window colour.
    EXPECT_EQ(page1->m_stStepNumber->GetBackgroundColour(), kCurrent);
    EXPECT_EQ(page1->m_stStepNumber->GetForegroundColour(), text);
    EXPECT_EQ(page1->m_stStepIdPassword->GetForegroundColour(), kOther);
    EXPECT_EQ(page1->m_stStepComplete->GetForegroundColour(), kOther);
    // Page two shows the three states side by side: the finished step is grey on the window
    // colour, the current one black on the highlight, the coming one grey.
    EXPECT_EQ(page2->m_stStepNumber->GetForegroundColour(), kOther);
    EXPECT_EQ(page2->m_stStepNumber->GetBackgroundColour(), window);
    EXPECT_EQ(page2->m_stStepIdPassword->GetForegroundColour(), text);
    EXPECT_EQ(page2->m_stStepIdPassword->GetBackgroundColour(), kCurrent);
    EXPECT_EQ(page2->m_stStepComplete->GetForegroundColour(), kOther);
    EXPECT_EQ(page3->m_stStepNumber->GetBackgroundColour(), window);
    EXPECT_EQ(page3->m_stStepIdPassword->GetForegroundColour(), kOther);
    EXPECT_EQ(page3->m_stStepIdPassword->GetBackgroundColour(), window);
    EXPECT_EQ(page3->m_stStepComplete->GetForegroundColour(), text);
    EXPECT_EQ(page3->m_stStepComplete->GetBackgroundColour(), kCurrent);

    EXPECT_EQ(page1->m_btnNext->GetLabel(), wxT("次へ >"));
    EXPECT_EQ(page1->m_btnClose->GetLabel(), wxT("閉じる"));
    EXPECT_EQ(page2->m_btnRegister->GetLabel(), wxT("登録"));
    EXPECT_EQ(page3->m_btnStart->GetLabel(), wxT("利用開始"));
    EXPECT_FALSE(page1->m_bbJP->IsShown());
    EXPECT_FALSE(page1->m_bbEN->IsShown());
    EXPECT_EQ(page1->GetIcons().GetIconCount(), 1u);
    EXPECT_EQ(page1->GetTitle(), wxString());
    // Each box is at least 40 pixels wide, and the boxes share one row.
    EXPECT_GE(page1->m_txtNumber1->GetSize().GetWidth(), 40);
    EXPECT_EQ(page1->m_txtNumber1->GetPosition().y, page1->m_txtNumber3->GetPosition().y);
    EXPECT_LT(page1->m_txtNumber1->GetPosition().x, page1->m_txtNumber2->GetPosition().x);
}

TEST_F(RegistrationDialogs, NumberBoxesHandTheFocusOnAndTakeThreeCharactersEach)
{
    auto page = Page1(Ldp("http://127.0.0.1:9"));
    // The simulator sends keys to whatever window has the focus, so the typing below depends on
    // the first box having it.
    EXPECT_EQ(wxWindow::FindFocus(), page->m_txtNumber1);
    EXPECT_FALSE(page->m_btnNext->IsEnabled());
    wxUIActionSimulator sim;
    // Nothing in the test moves the focus during these nine keys. The split into 123, 456 and 789
    // comes about only if the page moves on after the third and the sixth character.
    sim.Text("123456789");
    // The keys travel through the X server; wait for their effect, not for a time.
    for (int i = 0; i < 5000 && page->m_txtNumber3->GetValue().length() < 3; ++i) {
        // Yielding lets the key events in, and the sleep keeps the loop from spinning. If the keys
        // never arrive, the loop ends after 5000 rounds and the checks below report it.
        wxYield();
        wxMilliSleep(1);
    }
    EXPECT_EQ(page->m_txtNumber1->GetValue(), wxT("123"));
    EXPECT_EQ(page->m_txtNumber2->GetValue(), wxT("456"));
    EXPECT_EQ(page->m_txtNumber3->GetValue(), wxT("789"));
    EXPECT_TRUE(page->m_btnNext->IsEnabled());
    // A full box takes no fourth character.
    sim.Text("0");
    // A refused key leaves no visible sign to wait for, so this wait has a fixed length. Cutting
    // it short could let the check run before the key arrives.
    for (int i = 0; i < 200; ++i) {
        wxYield();
        wxMilliSleep(1);
    }
    EXPECT_EQ(page->m_txtNumber3->GetValue(), wxT("789"));

    // The button follows the length of each box, not its content: 3+3+2 and 3+0+3 keep it
    // disabled, while "abc", "d-f" and "g h" enable it without a single digit.
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        const wchar_t* c;
        bool next;
    } cases[] = {
        {L"123", L"456", L"78", false},
        {L"123", L"", L"789", false},
        {L"123", L"456", L"789", true},
        {L"abc", L"d-f", L"g h", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wxString(c.a) + c.b + c.c);
        // SetValue raises a text event, so the button rule runs again for each box. The button is
        // enabled from the typing above, so the first case must switch it off and the third on
        // again.
        page->m_txtNumber1->SetValue(c.a);
        page->m_txtNumber2->SetValue(c.b);
        page->m_txtNumber3->SetValue(c.c);
        EXPECT_EQ(page->m_btnNext->IsEnabled(), c.next);
    }
    // Enter in the first two boxes moves on.
    Fire(page->m_txtNumber1, wxEVT_TEXT_ENTER);
    // A focus change takes effect through the event loop, so it is allowed to finish before
    // FindFocus() is asked.
    Settle();
    EXPECT_EQ(wxWindow::FindFocus(), page->m_txtNumber2);
    Fire(page->m_txtNumber2, wxEVT_TEXT_ENTER);
    Settle();
    EXPECT_EQ(wxWindow::FindFocus(), page->m_txtNumber3);
}

TEST_F(RegistrationDialogs, EnterRunsTheStepEvenWhileItsButtonIsDisabled)
{
    HttpTestServer service;
    // The route accepts a POST to any path, so a request sent by either page would be answered and
    // listed. The empty list at the end shows that both refusals were decided locally.
    service.routes().Post(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    service.Start();
    auto page1 = Page1(Ldp(service.Url("")));
    page1->m_txtNumber1->SetValue(wxT("123"));
    page1->m_txtNumber2->SetValue(wxT("456"));
    // Two characters in the last box make 3+3+2 = 8, one short of the nine the step demands, so
    // the button is disabled when Enter is fired.
    page1->m_txtNumber3->SetValue(wxT("78"));
    Fire(page1->m_txtNumber3, wxEVT_TEXT_ENTER);
    EXPECT_EQ(Shown(), std::vector<wxString>{wxT("番号の桁数が９桁ではありません。")});
    EXPECT_TRUE(page1->IsShown());
    EXPECT_EQ(page1->m_txtNumber3->GetValue(), wxT("78"));
    EXPECT_FALSE(page1->m_btnNext->IsEnabled());

    // Page two can be opened from page one's parameters although page one was refused; the test
    // supplies the reply itself.
    auto page2 = Page2(page1->GetParam(), Json("{}"));
    page2->m_txtUserID->SetValue(wxT("taro"));
    EXPECT_FALSE(page2->m_btnRegister->IsEnabled());
    Fire(page2->m_txtUserID, wxEVT_TEXT_ENTER);
    Settle();
    EXPECT_EQ(wxWindow::FindFocus(), page2->m_txtPassword);
    // Drops the message from page one; otherwise the list compared below would hold two entries.
    seams.messages.clear();
    Fire(page2->m_txtPassword, wxEVT_TEXT_ENTER);
    EXPECT_EQ(Shown(), std::vector<wxString>{wxT("パスワードが入力されていません。")});
    EXPECT_EQ(page2->m_txtUserID->GetValue(), wxT("taro"));
    // Both fields must be filled: "taro" with "x" enables the button, and emptying the user ID
    // disables it again.
    page2->m_txtPassword->SetValue(wxT("x"));
    EXPECT_TRUE(page2->m_btnRegister->IsEnabled());
    page2->m_txtUserID->SetValue(wxT(""));
    EXPECT_FALSE(page2->m_btnRegister->IsEnabled());
    EXPECT_TRUE(service.Requests().empty());
}

// The name comes from the page: shown as text, never acting on the line or
// the window, and never more of it than a greeting can show.
TEST_F(RegistrationDialogs, TheGreetingShowsAnOutsideNameAsText)
{
    const wxString ellipsis = wxString::FromUTF8("…");
    // The encoded name is a std::string because the longest one is generated at run time.
    struct Case {
        const char* name;
        std::string uname;  // as the page carries it, percent-encoded
        wxString greeting;  // the label's text, line breaks of the wrap left out
    };
    const Case cases[] = {
        {"a right-to-left override", "taro%E2%80%AEnimda%E2%80%AC", wxT("[ taro\\u202Enimda\\u202C 様 ]")},
        {"a NUL before the rest of the name", "taro%00admin", wxT("[ taro\\x00admin 様 ]")},
        {"controls and a terminal escape", "a%07%1B%5B31mb", wxT("[ a\\x07\\x1B[31mb 様 ]")},
        {"a line break", "taro%0D%0Aadmin", wxT("[ taro\\x0D\\x0Aadmin 様 ]")},
        {"a megabyte of name", std::string(1000000, 'n'),
         wxT("[ ") + wxString(wxT('n'), kMaxShownNameCharacters) + ellipsis + wxT(" 様 ]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pasting the name into JSON text works because none of these encoded names contains a
        // quote or a backslash.
        auto d = Registration("http://a.test/", "http://a.test/", Json("{\"uname\":\"" + c.uname + "\"}"));
        wxString label = d->m_stInfomation1->GetLabelText();
        // Removing line feeds takes out just the breaks added by wrapping, since a line feed
        // within the name is already spelled \x0A.
        label.Replace(wxT("\n"), wxEmptyString);
        EXPECT_EQ(label, c.greeting);
        // The toolkit's copy of the text is checked as well, because wxWidgets and GTK each have
        // their own rules for mnemonics.
        wxString shown = ShownText(d->m_stInfomation1);
        shown.Replace(wxT("\n"), wxEmptyString);
        EXPECT_EQ(shown, c.greeting);
        // A long name wraps within the question under it: the dialog keeps its width.
        EXPECT_LE(d->m_stInfomation1->GetBestSize().GetWidth(), d->m_stInfomation2->GetBestSize().GetWidth());
    }
}

TEST_F(RegistrationDialogs, RegistrationDialogGreetsByName)
{
    // The names contain characters that labels treat specially: "&" marks a mnemonic in wxWidgets
    // and "_" in GTK, so "&&A&" and "R&D_taro" must survive both. "100%25" is decoded once to
    // "100%". Without a uname the greeting keeps both spaces around an empty name.
    struct Case {
        const char* page;
        const wchar_t* greeting;
    } cases[] = {
        {R"({"uname":"%E5%B1%B1%E7%94%B0%E5%A4%AA%E9%83%8E"})", L"[ 山田太郎 様 ]"},
        {R"({"uname":"100%25"})", L"[ 100% 様 ]"},
        {R"({"uname":"R%26D_taro"})", L"[ R&D_taro 様 ]"},
        {R"({"uname":"%26%26A%26"})", L"[ &&A& 様 ]"},
        {R"({})", L"[  様 ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        auto d = Registration("http://a.test/", "http://a.test/", Json(c.page));
        EXPECT_EQ(d->m_stInfomation1->GetLabelText(), wxString(c.greeting));
        EXPECT_EQ(ShownText(d->m_stInfomation1), wxString(c.greeting));
        EXPECT_EQ(d->m_stInfomation1->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
        EXPECT_EQ(d->m_stInfomation2->GetLabel(),
                  wxT("認証システムでご使用になる端末として登録してもよろしいですか？\n"
                      "登録しない場合は、ウィンドウを閉じて終了してください。"));
        EXPECT_EQ(d->m_stStepRegistration->GetLabel(), wxT("端末登録"));
        EXPECT_EQ(d->m_stStepRegistration->GetBackgroundColour(), kCurrent);
        EXPECT_EQ(d->m_stStepComplete->GetLabel(), wxT("登録完了"));
        EXPECT_EQ(d->m_stStepComplete->GetForegroundColour(), kOther);
        EXPECT_EQ(d->m_btnRegistration->GetLabel(), wxT("登録"));
        EXPECT_EQ(d->m_btnClose->GetLabel(), wxT("閉じる"));
        EXPECT_FALSE(d->m_bbJP->IsShown());
        EXPECT_EQ(d->GetTitle(), wxString());
    }
}

// Against the real service: each refusal shows its message and keeps the page
// as the user left it.
class ServiceRefusals : public RegistrationDialogs {
protected:
    // Each test starts its own service process. The demo option is set, and the tests then use the
    // account taro without creating it.
    ServiceRefusals()
    {
        ServiceProcess::Options o;
        o.demo = true;
        service = std::make_unique<ServiceProcess>(o);
    }
    // Has the service issue a number for taro and keeps the first nine characters of the command's
    // output. A null lifetime leaves the argument out, so the service applies its own default.
    std::string Number(const char* lifetime = nullptr)
    {
        std::vector<std::string> args{"issue-number", "taro"};
        if (lifetime) args.push_back(lifetime);
        return service->admin(args).substr(0, 9);
    }
    // Splits the number as "123456789" into 123, 456 and 789. It needs at least six characters,
    // since substr throws when the start lies past the end. SetValue raises the text events that
    // enable the button.
    void TypeNumber(Page1Probe& page, const std::string& n)
    {
        page.m_txtNumber1->SetValue(wxString::FromUTF8(n.substr(0, 3)));
        page.m_txtNumber2->SetValue(wxString::FromUTF8(n.substr(3, 3)));
        page.m_txtNumber3->SetValue(wxString::FromUTF8(n.substr(6)));
    }

    // Declared before the service, so the service is shut down first and this object is destroyed
    // after it.
    FakePc pc{"pc-refusals"};
    std::unique_ptr<ServiceProcess> service;
};

TEST_F(ServiceRefusals, WrongExpiredOrSpentNumbersAndAWrongPassword)
{
    const TvLoginDialogParam ldp = Ldp(service->baseUrl());
    // One number is made up, the other is issued with a lifetime of 0. Both must give the same
    // message, so the user is not told which of the two reasons applied.
    for (const std::string& n : {std::string("123456789"), Number("0")}) {
        SCOPED_TRACE(n);
        seams.messages.clear();
        auto page1 = Page1(ldp);
        TypeNumber(*page1, n);
        Fire(page1->m_btnNext, wxEVT_BUTTON);
        EXPECT_EQ(Shown(), std::vector<wxString>{wxT("初期設定番号が正しくないか、有効期限が切れています。")});
        EXPECT_EQ(page1->m_txtNumber1->GetValue() + page1->m_txtNumber2->GetValue() + page1->m_txtNumber3->GetValue(),
                  wxString::FromUTF8(n));
        EXPECT_TRUE(page1->m_btnNext->IsEnabled());
        // After a refusal the page must hold no reply with a filled "u". The type test comes
        // first, so the lookup happens only on a JSON object.
        EXPECT_FALSE(page1->GetParam().json.is<picojson::object>() &&
                     !SafeGetWxStringFromJsonObject(page1->GetParam().json, wxT("u")).empty());
    }

    // A good number, then a wrong password on the second page.
    auto page1 = Page1(ldp);
    TypeNumber(*page1, Number());
    seams.messages.clear();
    // The number page ends its modal loop on success; run it modally for that.
    page1->Hide();
    // CallAfter queues the click so that it runs inside the loop started by ShowModal(). Firing it
    // beforehand would try to end a loop that is not yet running. Capturing by reference works
    // because ShowModal() blocks while page1 is in scope.
    page1->CallAfter([&] { Fire(page1->m_btnNext, wxEVT_BUTTON); });
    // On an unexpected result the first recorded message explains it; the empty test prevents
    // indexing an empty list.
    ASSERT_EQ(page1->ShowModal(), kInitialSettingDone) << (Shown().empty() ? "" : Utf8(Shown()[0]));
    // The reply stored by page one is passed on here, so page two works with values from the
    // service rather than an empty object.
    auto page2 = Page2(page1->GetParam(), page1->GetParam().json);
    page2->m_txtUserID->SetValue(wxT("taro"));
    page2->m_txtPassword->SetValue(wxT("taro-pass9"));
    Fire(page2->m_btnRegister, wxEVT_BUTTON);
    EXPECT_EQ(Shown(), std::vector<wxString>{wxT("ユーザIDまたはパスワードが正しくありません。")});
    EXPECT_EQ(page2->m_txtUserID->GetValue(), wxT("taro"));
    EXPECT_EQ(page2->m_txtPassword->GetValue(), wxT("taro-pass9"));
    EXPECT_TRUE(page2->m_btnRegister->IsEnabled());
    EXPECT_TRUE(page2->m_btnClose->IsEnabled());
    // Empty output from the admin command shows that the refused attempt left no terminal
    // registered for taro.
    EXPECT_EQ(service->admin({"terminals", "taro"}), "");
}

TEST_F(ServiceRefusals, RegistrationDialogRefusalsKeepTheDialog)
{
    // The same address serves as a history entry and as the dialog's address, which is how the
    // entry can be recognised and removed. The unrelated entry beside it must survive.
    const std::string address = service->baseUrl() + "/tolvane/svh?toid=m.MSetpcPage";
    TvProgSettings settings;
    settings.histories = {wxT("https://other.test/"), wxString::FromUTF8(address)};
    ASSERT_TRUE(WriteTvProgSettings(settings));
    // Comes after the write, because the record in memory has to hold these histories for the
    // later checks to mean anything.
    GetTvProgSettings(1);
    const std::string before = ReadFile(appData.settingsFile());

    // The page is fetched from the running service so that the dialog carries values the service
    // will recognise when the form is sent.
    const LogonPage page = FetchLogonPage(service->baseUrl(), "/tolvane/svh?toid=m.MSetpcPage");
    auto d = Registration(address, address, page.json);
    // Nothing typed: nothing is sent and the recent list stays as it was.
    Fire(d->m_btnRegistration, wxEVT_BUTTON);
    // Both fields are empty, yet only the user ID is reported: the checks stop at the first
    // failure.
    EXPECT_EQ(Shown(), std::vector<wxString>{wxT("ユーザIDが入力されていません。")});
    EXPECT_EQ(ReadFile(appData.settingsFile()), before);

    // A wrong password reaches the service: refused, and the one-time address leaves the list.
    seams.messages.clear();
    // ChangeValue sets the text without raising a text event, unlike SetValue. The button is fired
    // directly afterwards.
    d->m_txtUserID->ChangeValue(wxT("taro"));
    d->m_txtPassword->ChangeValue(wxT("wrong"));
    Fire(d->m_btnRegistration, wxEVT_BUTTON);
    EXPECT_EQ(Shown(), std::vector<wxString>{wxT("ユーザIDまたはパスワードが正しくありません。")});
    EXPECT_TRUE(d->IsShown());
    EXPECT_TRUE(d->m_btnRegistration->IsEnabled());
    EXPECT_EQ(d->m_txtUserID->GetValue(), wxT("taro"));
    EXPECT_EQ(d->m_txtPassword->GetValue(), wxT("wrong"));
    // No end status may be recorded yet, because the same dialog is used again below for the
    // successful attempt.
    EXPECT_TRUE(seams.endStatuses.empty());
    TvProgSettings after;
    ASSERT_TRUE(ReadTvProgSettings(after));
    EXPECT_EQ(after.histories, StringList{wxT("https://other.test/")});
    // It left the record in memory too: the main window's next save (a
    // favourite added) does not bring it back.
    EXPECT_EQ(GetTvProgSettings(0).histories, StringList{wxT("https://other.test/")});
    // The call returns a reference to the shared record, so the favourite goes into what
    // SaveTvProgSettings() writes. Had the address been removed from the file alone, this save
    // would put it back.
    GetTvProgSettings(0).favorites.push_back(wxT("https://favourite.test/"));
    ASSERT_EQ(SaveTvProgSettings(), SettingsSaveResult::Saved);
    ASSERT_TRUE(ReadTvProgSettings(after));
    EXPECT_EQ(after.histories, StringList{wxT("https://other.test/")});
    EXPECT_EQ(after.favorites, StringList{wxT("https://favourite.test/")});

    // The right password registers, opens the completion page and ends with 0.
    d->m_txtPassword->ChangeValue(wxT("taro-pass1"));
    // The user ID is still in its box from the refused attempt, so correcting the password is
    // enough to succeed.
    Fire(d->m_btnRegistration, wxEVT_BUTTON);
    // The seam records the end status instead of ending the process, which lets the test go on to
    // check the browser start.
    EXPECT_EQ(seams.endStatuses, std::vector<int>{0});
    ASSERT_EQ(seams.browserStarts.size(), 1u);
    EXPECT_EQ(seams.browserStarts[0].second, wxString::FromUTF8(service->baseUrl() + "/tolvane/svh?toid=m.MComp"));
}
