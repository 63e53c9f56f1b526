// The version classes and the gate's answers that need no download.
#include "exchanges/VersionCheck.h"
#include "transport/JsonReply.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

using namespace Tolvane;
using Tolvane::Testing::SeamRecorder;

namespace {

wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

/// The reply check with the client's own gate, as the application sets it.
struct ClientGate {
    // The gate is global state, read later inside the reply check, so it must be set before a page
    // is read with the version check on.
    ClientGate() { SetVersionGate(CheckVersionGate); }
    // Runs on an early return from a failed ASSERT too, so the gate does not leak into other
    // tests. It sets null rather than the earlier gate: of two overlapping objects, the first to
    // go switches the gate off for both.
    ~ClientGate() { SetVersionGate(nullptr); }
};

}  // namespace

// The parts are compared as numbers, so "1.00.000" equals 1.0.0 and gets 4. A different third part
// gives 3, a different second part 2 and a different first part 1, the leftmost difference
// deciding: "1.4.2" gets 2. Text that is not exactly three integers gets 0; a minus sign is
// accepted.
TEST(CheckAllowedVersion, Classes)
{
    struct Case {
        const char* exeVer;
        int cls;
    };
    const Case cases[] = {
        {"1.0.0", 4}, {"1.00.000", 4},
        {"1.0.7", 3}, {"1.0.99999", 3}, {"1.0.-1", 3},
        {"1.2.0", 2}, {"1.4.2", 2}, {"1.-1.0", 2},
        {"2.0.0", 1}, {"0.0.0", 1}, {"10.0.0", 1}, {"-1.0.0", 1},
        {"", 0}, {"1.0", 0}, {"1", 0}, {"1.0.0.0", 0}, {"1.x.0", 0}, {"1..0", 0}, {"1.0.", 0},
        {".1.0", 0}, {"1.0.0a", 0}, {"a.b.c", 0}, {"1,0,0", 0}, {"1.0.0x10", 0},
        {"99999999999999999999.0.0", 0},  // past the long range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exeVer);
        EXPECT_EQ(CheckAllowedVersion(U(c.exeVer)), c.cls);
    }
}

// Classes 4 and 3 pass without a question. Classes 2 and 1 ask the user, and class 0 is refused at
// once, as are a missing version and one that is a JSON number.
TEST(VersionGate, AcceptedRefusedAndDeclinedPages)
{
    struct Case {
        const char* page;
        bool ok;
        const char* messageId;
        const char* message;
        // Whether the message box must have appeared.
        bool asked;
    };
    const Case cases[] = {
        {"{\"exe_ver\":\"1.0.0\"}", true, "", "(untouched)", false},
        {"{\"exe_ver\":\"1.0.7\",\"messageid\":\"\"}", true, "", "(untouched)", false},
        {"{}", false, "**SrvrVrsnErr*", "接続先 Tolvane サーバーが、本プログラムのバージョンに対応していません。", false},
        {"{\"exe_ver\":\"1.0\"}", false, "**SrvrVrsnErr*",
         "接続先 Tolvane サーバーが、本プログラムのバージョンに対応していません。", false},
        {"{\"exe_ver\":1}", false, "**SrvrVrsnErr*", "接続先 Tolvane サーバーが、本プログラムのバージョンに対応していません。",
         false},
        // The user answers No in this test.
        {"{\"exe_ver\":\"2.0.0\"}", false, "**VerUpCncld*", "M:最新版プログラムのダウンロードを中断しました。", true},
        {"{\"exe_ver\":\"1.2.0\"}", false, "**VerUpCncld*", "M:最新版プログラムのダウンロードを中断しました。", true},
    };
    ClientGate gate;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        SeamRecorder rec;
        rec.messageAnswer = wxNO;
        picojson::value v;
        wxString id = wxT("(untouched)"), msg = wxT("(untouched)");
        EXPECT_EQ(ParseJsonAndSendErrorMessage(nullptr, U(c.page), v, id, msg, true), c.ok);
        // On success the id is emptied while the message keeps its marker.
        if (c.ok) EXPECT_EQ(id, wxString());
        else EXPECT_EQ(id, U(c.messageId));
        EXPECT_EQ(msg, U(c.message));
        EXPECT_TRUE(rec.fileDialogs.empty());
        if (!c.asked) {
            EXPECT_TRUE(rec.messages.empty());
            // The checks below read the first recorded message, which these rows do not have.
            continue;
        }
        ASSERT_EQ(rec.messages.size(), 1u);
        // The version shown is the program's own, not the one in the page: both asking rows expect
        // 1.4.2.
        EXPECT_EQ(rec.messages[0].text,
                  U("お使いのプログラムのバージョン(1.4.2)が接続先 Tolvane サーバーに対応しておりません。\n"
                    "最新版をダウンロードしますか？"));
        EXPECT_EQ(rec.messages[0].title, U("警告"));
        EXPECT_EQ(rec.messages[0].style, wxYES_NO | wxICON_EXCLAMATION);
    }
}

// "9.9.9" would bring up the question if the gate were consulted, so the empty record proves that
// it was skipped although it is set.
TEST(VersionGate, WithoutTheCheckTheVersionIsNotRead)
{
    ClientGate gate;
    SeamRecorder rec;
    picojson::value v;
    wxString id, msg;
    EXPECT_TRUE(ParseJsonAndSendErrorMessage(nullptr, wxT("{\"exe_ver\":\"9.9.9\"}"), v, id, msg, false));
    EXPECT_TRUE(rec.messages.empty());
}

TEST(VersionGate, TheQuestionBoxBelongsToTheParent)
{
    SeamRecorder rec;
    wxWindow* seen = nullptr;
    // A made-up address that must not be dereferenced; the hook below only stores it for
    // comparison.
    wxWindow* parent = reinterpret_cast<wxWindow*>(0x1234);
    Seams::GetHooks().messageBox = [&](const wxString&, const wxString&, long, wxWindow* p) {
        seen = p;
        return wxNO;
    };
    wxString id, msg;
    // Calls the gate directly, so no ClientGate is needed. "3.0.0" differs in the first part,
    // which leads to the question, and the answer No makes the result false.
    EXPECT_FALSE(CheckVersionGate(wxT("3.0.0"), parent, id, msg));
    EXPECT_EQ(seen, parent);
}
