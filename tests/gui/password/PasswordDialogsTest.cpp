// The password dialogs on their own: their parameters, what their buttons do
// when the exchange fails or succeeds, and the settings write that forgets a
// used reissue address.
#include "dialogs/TvPasswordChangeDialog.h"
#include "dialogs/TvReissuePasswordDialog.h"

#include "../../integration/logon/LogonFixture.h"
#include "base/ServiceConfig.h"
#include "base/Settings.h"
#include "base/SettingsSave.h"
#include "security/Ciphers.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <memory>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// Widens access only and overrides nothing, so a press on a button runs the dialog's real
// handlers.
class ChangeProbe : public TvPasswordChangeDialog {
public:
    using TvPasswordChangeDialog::TvPasswordChangeDialog;
    using TvDialogFrameDef::m_bbEN;
    using TvDialogFrameDef::m_bbJP;
    using TvPasswordChangeDialogDef::m_btnChange;
    using TvPasswordChangeDialogDef::m_stNewPassword;
    using TvPasswordChangeDialogDef::m_stNewPassword2;
    using TvPasswordChangeDialogDef::m_stOldPassword;
    using TvPasswordChangeDialogDef::m_stUserID;
    using TvPasswordChangeDialogDef::m_txtNewPassword;
    using TvPasswordChangeDialogDef::m_txtNewPassword2;
    using TvPasswordChangeDialogDef::m_txtOldPassword;
    using TvPasswordChangeDialogDef::m_txtUserID;
};

class Reissue2Probe : public TvReissuePassword2Dialog {
public:
    using TvReissuePassword2Dialog::TvReissuePassword2Dialog;
    using TvDialogFrameDef::m_bbEN;
    using TvDialogFrameDef::m_bbJP;
    using TvReissuePassword2DialogDef::m_btnReissue;
    using TvReissuePassword2DialogDef::m_stNewPassword;
    using TvReissuePassword2DialogDef::m_stNewPassword2;
    using TvReissuePassword2DialogDef::m_stUserID;
    using TvReissuePassword2DialogDef::m_txtNewPassword;
    using TvReissuePassword2DialogDef::m_txtNewPassword2;
    using TvReissuePassword2DialogDef::m_txtUserID;
    using TvReissuePasswordDialogDefBase::m_stTermReissuePassword;
};

template <class T>
struct Destroyer {
    void operator()(T* w) const { w->Destroy(); }
};
// Destroys the dialog when the scope ends. Declare it after the recorder and the settings folder,
// as the tests here do: locals go in reverse order, so the dialog goes before what it may still
// use.
template <class T>
using Owned = std::unique_ptr<T, Destroyer<T>>;

picojson::value Json(const std::string& text)
{
    picojson::value v;
    EXPECT_EQ(picojson::parse(v, text), "");
    return v;
}

// Runs the button's handler before returning, so the checks can follow directly with no event loop
// in between.
void Press(wxButton* button)
{
    wxCommandEvent e(wxEVT_BUTTON, button->GetId());
    e.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(e);
}

}  // namespace

TEST(PasswordDialogs, ChangeDialogKeepsItsFieldsWhenTheChangeFails)
{
    ScopedAppData appData;
    SeamRecorder seams;
    Owned<ChangeProbe> dialog(new ChangeProbe(nullptr));
    // This test starts no server, and the page names port 1 on this machine, so no exchange is
    // meant to succeed. The page has no tourl, which must read as empty.
    ASSERT_TRUE(dialog->PrepareDialog(wxT("U"), wxT("R"), Json(R"({"url/sve":"http://127.0.0.1:1/sve","reqkey":"K",
        "chk":"x","version":"2"})")));
    EXPECT_EQ(dialog->GetParam().urlSve, wxT("http://127.0.0.1:1/sve"));
    EXPECT_EQ(dialog->GetParam().tourl, wxString());
    EXPECT_FALSE(dialog->m_bbJP->IsShown());
    EXPECT_FALSE(dialog->m_bbEN->IsShown());

    Press(dialog->m_btnChange);
    ASSERT_EQ(seams.messages.size(), 1u);
    EXPECT_EQ(seams.messages[0].text, wxT("ユーザIDが入力されていません。"));
    EXPECT_TRUE(dialog->m_btnChange->IsEnabled());  // enabled again once the handler is done
    dialog->m_txtUserID->ChangeValue(wxT("taro"));
    dialog->m_txtNewPassword->ChangeValue(wxT("typed"));
    // The old password and the confirmation are still blank, so this attempt fails as well; what
    // matters is that the typed text survives and the client does not end.
    Press(dialog->m_btnChange);
    EXPECT_EQ(dialog->m_txtUserID->GetValue(), wxT("taro"));
    EXPECT_EQ(dialog->m_txtNewPassword->GetValue(), wxT("typed"));
    EXPECT_TRUE(seams.endStatuses.empty());
}

TEST(PasswordDialogs, EveryLabelStandsAtTheLeftEdgeOfItsField)
{
    // Neither dialog is prepared or shown: the positions come from what the constructors laid out.
    Owned<ChangeProbe> change(new ChangeProbe(nullptr));
    Owned<Reissue2Probe> reissue(new Reissue2Probe(nullptr));
    struct Row {
        const char* name;
        wxWindow* label;
        wxWindow* field;
    };
    const Row rows[] = {
        {"change: user ID", change->m_stUserID, change->m_txtUserID},
        {"change: old password", change->m_stOldPassword, change->m_txtOldPassword},
        {"change: new password", change->m_stNewPassword, change->m_txtNewPassword},
        {"change: confirmation", change->m_stNewPassword2, change->m_txtNewPassword2},
        {"reissue: user ID", reissue->m_stUserID, reissue->m_txtUserID},
        {"reissue: new password", reissue->m_stNewPassword, reissue->m_txtNewPassword},
        {"reissue: confirmation", reissue->m_stNewPassword2, reissue->m_txtNewPassword2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // GetPosition is relative to the parent, so this comparison is meaningful only while label
        // and field share one.
        EXPECT_EQ(r.label->GetPosition().x, r.field->GetPosition().x);
        // Above its field, the two apart as every label is from its field.
        EXPECT_LT(r.label->GetRect().GetBottom(), r.field->GetPosition().y);
    }
}

TEST(PasswordDialogs, UsedReissueAddressLeavesTheHistoryOnceStepDWasPosted)
{
    ScopedAppData appData;
    SeamRecorder seams;
    FakePc pc("pc-dialogs");
    const WinIdRecord kv = pc.Identify(wxT("2"));
    // The handler captures this by reference, so the test can change the service's answer to step
    // E between presses.
    std::string replyE = R"({"r":"E","m":"NG"})";
    HttpTestServer server;
    server.routes().Post(R"(/t/sve.*)", [&](const httplib::Request& req, httplib::Response& res) {
        const Form f = ParseForm(req.body);
        // Step D gets a reply made for the fake PC's identity; any other step gets replyE.
        res.set_content(f.at("st") == "D" ? StepAReply(kv, "ID") : replyE, "application/json");
    });
    server.Start();
    const wxString mailed = wxT("http://127.0.0.1:1/tolvane/svh?toid=w.WReissuePwd&st=C&p=L1");
    TvProgSettings& settings = GetTvProgSettings(0);
    // The address stands twice so that removing the first entry can be told from removing every
    // match. The write that follows makes memory and file start out equal.
    settings.histories = {wxT("http://other/"), mailed, mailed};
    ASSERT_TRUE(WriteTvProgSettings(settings));

    // The policy travels encrypted in chk. Its first number, 4, is the minimum length: "abc" with
    // 3 characters is refused, "abcd1234" with 8 passes, and the zeros do not stop it.
    const std::string page = R"({"url/sve":")" + server.Url("/t/sve;jsessionid=S") + R"(","chk":")" +
                             Utf8(GetEncStr(wxT("4,0,0,0,0"), GetReissueCipherKey(), GetReissueCipherIv(), false)) +
                             R"(","p":"L1","version":"2"})";
    Owned<Reissue2Probe> dialog(new Reissue2Probe(nullptr));
    ASSERT_TRUE(dialog->PrepareDialog(mailed, mailed, Json(page)));
    EXPECT_EQ(dialog->GetParam().pparam, wxT("L1"));
    EXPECT_EQ(dialog->m_stTermReissuePassword->GetLabel(), wxT("パスワード再発行"));
    EXPECT_FALSE(dialog->m_bbJP->IsShown());
    dialog->m_txtUserID->ChangeValue(wxT("taro"));

    // Refused by the policy: nothing was sent, nothing is forgotten.
    dialog->m_txtNewPassword->ChangeValue(wxT("abc"));
    dialog->m_txtNewPassword2->ChangeValue(wxT("abc"));
    // The user ID is filled in and both passwords agree, so only the policy is left to refuse.
    Press(dialog->m_btnReissue);
    TvProgSettings onDisk;
    ASSERT_TRUE(ReadTvProgSettings(onDisk));
    EXPECT_EQ(onDisk.histories.size(), 3u);

    // Step D posted, step E refused: the first entry of the address goes from
    // the file and from the record in memory, the dialog stays open with the
    // service's text.
    dialog->m_txtNewPassword->ChangeValue(wxT("abcd1234"));
    dialog->m_txtNewPassword2->ChangeValue(wxT("abcd1234"));
    Press(dialog->m_btnReissue);
    ASSERT_TRUE(ReadTvProgSettings(onDisk));
    EXPECT_EQ(onDisk.histories, (StringList{wxT("http://other/"), mailed}));
    EXPECT_EQ(GetTvProgSettings(0).histories, onDisk.histories);
    // The policy refusal has already left a message in the recorder, so the service's text is
    // looked for at the end of the list.
    ASSERT_FALSE(seams.messages.empty());
    EXPECT_EQ(seams.messages.back().text, wxT("NG"));
    EXPECT_TRUE(seams.endStatuses.empty());

    // The main window's next save (a favourite added) does not bring it back.
    GetTvProgSettings(0).favorites.insert(GetTvProgSettings(0).favorites.begin(), wxT("http://fav/"));
    // The favourite was added in memory only. Finding it in the file proves that this save wrote,
    // so the history check below is not met by an old file.
    ASSERT_EQ(SaveTvProgSettings(), SettingsSaveResult::Saved);
    ASSERT_TRUE(ReadTvProgSettings(onDisk));
    EXPECT_EQ(onDisk.histories, (StringList{wxT("http://other/"), mailed}));
    EXPECT_EQ(onDisk.favorites.front(), wxT("http://fav/"));

    // Step E accepted but no browser could start: the completion address was
    // shown to be opened by hand, and the client stays.
    replyE = R"({"r":"S"})";
    seams.messages.clear();
    seams.browserResult = false;
    // The dialog was not shown until now; without this the check below that it is hidden would
    // pass whatever the handler did.
    dialog->Show();
    // The fields still hold "taro" and "abcd1234", so this press posts steps D and E again, now
    // with the accepting reply.
    Press(dialog->m_btnReissue);
    ASSERT_EQ(seams.browserStarts.size(), 1u);
    EXPECT_NE(seams.browserStarts[0].second.Find(wxT("toid=w.WReissuePwd&st=F")), wxNOT_FOUND);
    EXPECT_TRUE(seams.endStatuses.empty());
    EXPECT_FALSE(dialog->IsShown());

    // With a browser the job is done and the client ends with 0.
    seams.browserResult = true;
    // The press before hid the dialog, so it is shown again.
    dialog->Show();
    Press(dialog->m_btnReissue);
    // Exactly one entry: none of the earlier presses ended the client.
    EXPECT_EQ(seams.endStatuses, std::vector<int>{0});
}

TEST(PasswordDialogs, ForgettingAnAddressThatIsNotInTheHistoryWritesNothing)
{
    ScopedAppData appData;
    TvProgSettings& settings = GetTvProgSettings(0);
    settings.histories = {wxT("http://a/")};
    ASSERT_TRUE(WriteTvProgSettings(settings));
    const std::string before = ReadFile(std::string(GetTvProgSettingsFilePath().utf8_str()));
    // Present in memory but not in the file: if the call rewrote the file from memory, this entry
    // would change its bytes and the comparison below would fail.
    settings.histories.push_back(wxT("http://only-in-memory/"));
    EXPECT_FALSE(ForgetUsedReissueAddress(wxT("http://b/")));
    EXPECT_EQ(ReadFile(std::string(GetTvProgSettingsFilePath().utf8_str())), before);
}
