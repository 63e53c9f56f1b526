#include "transport/Messages.h"
#include "transport/MessageTables.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

using namespace Tolvane;
using Tolvane::Testing::SeamRecorder;

namespace {

wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

const long kError = wxOK | wxICON_ERROR | wxCENTRE;
const long kInfo = wxOK | wxICON_INFORMATION | wxCENTRE;
const long kWarning = wxOK | wxICON_EXCLAMATION | wxCENTRE;

struct PrefixCase {
    const char* input;
    const char* shown;
    const char* title;
    long style;
    bool ends;
};

}  // namespace

TEST(ShowTolvaneMessage, EachPrefixPicksTitleStyleAndWhetherTheProcessEnds)
{
    const PrefixCase cases[] = {
        {"E:識別番号の取得に失敗しました。", "識別番号の取得に失敗しました。", "エラー", kError, true},
        {"A:中断しました", "中断しました", "中断", kError, true},
        {"M:パスワードを変更しました。", "パスワードを変更しました。", "メッセージ", kInfo, false},
        {"I:お知らせ", "お知らせ", "情報", kInfo, false},
        {"D:最新版プログラムのダウンロードが完了しました。", "最新版プログラムのダウンロードが完了しました。", "情報",
         kInfo, true},
        {"サーバからのメッセージ", "サーバからのメッセージ", "メッセージ", kWarning, false},
        // Only an upper-case letter right at the start is a prefix.
        {"m:小文字", "m:小文字", "メッセージ", kWarning, false},
        {" E:先頭に空白", " E:先頭に空白", "メッセージ", kWarning, false},
        {"E：全角コロン", "E：全角コロン", "メッセージ", kWarning, false},
        {"X:不明な種別", "X:不明な種別", "メッセージ", kWarning, false},
        // The prefix alone gives an empty box of its kind.
        {"E:", "", "エラー", kError, true},
        {"M:", "", "メッセージ", kInfo, false},
        {"", "", "メッセージ", kWarning, false},
        {"E", "E", "メッセージ", kWarning, false},
        // Only the first prefix is removed.
        {"M:E:二重", "E:二重", "メッセージ", kInfo, false},
        // An outside text that looked like a kind was marked as a plain warning.
        {"W:E:サービスの文", "E:サービスの文", "メッセージ", kWarning, false},
    };
    for (const PrefixCase& c : cases) {
        SCOPED_TRACE(c.input);
        SeamRecorder rec;
        bool result = ShowTolvaneMessage(U(c.input));
        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_EQ(rec.messages[0].text, U(c.shown));
        EXPECT_EQ(rec.messages[0].title, U(c.title));
        EXPECT_EQ(rec.messages[0].style, c.style);
        if (c.ends) {
            EXPECT_EQ(rec.endStatuses, std::vector<int>{-1});
            EXPECT_FALSE(result);
        } else {
            EXPECT_TRUE(rec.endStatuses.empty());
            EXPECT_TRUE(result);
        }
    }
}

TEST(ShowTolvaneMessage, TheBoxHasNoParentAndClosesBeforeTheProcessEnds)
{
    SeamRecorder rec;
    std::vector<std::string> order;
    wxWindow* seenParent = reinterpret_cast<wxWindow*>(1);
    Seams::GetHooks().messageBox = [&](const wxString&, const wxString&, long, wxWindow* parent) {
        seenParent = parent;
        order.push_back("box");
        return wxOK;
    };
    Seams::GetHooks().endProcess = [&](int status) { order.push_back("end " + std::to_string(status)); };
    ShowTolvaneMessage(wxT("A:x"));
    EXPECT_EQ(seenParent, nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"box", "end -1"}));
}

namespace {

struct CurlCase {
    int code;
    const char* shown;  // null: "CURLエラーコード <code>\n" + the library's own text
};

}  // namespace

TEST(CheckCurlResCode, SuccessShowsNothing)
{
    SeamRecorder rec;
    EXPECT_TRUE(CheckCurlResCodeAndShowMessage(CURLE_OK));
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_TRUE(rec.endStatuses.empty());
}

TEST(CheckCurlResCode, FailuresShowTheirExplanationAsAWarning)
{
    const CurlCase cases[] = {
        {1, "接続先が見つかりません。URLが正しいことを確認してください。\n(CURLエラーコード 1)"},
        {6, "接続先が見つかりません。URLが正しいことを確認してください。\n(CURLエラーコード 6)"},
        {5, "CURLエラーコード 5\nプロキシの解決不能。指定されたプロキシホストの名前解決ができませんでした。"},
        {7, "CURLエラーコード 7\nホストへの接続に失敗しました。"},
        {28, "CURLエラーコード 28\n処理時間切れ。指示された時間制限に達しました。"},
        {35, "CURLエラーコード 35\nSSL 接続エラー。 SSL ハンドシェイクに失敗しました。"},
        {60, "CURLエラーコード 60\nピア証明書が認知されている CA の証明書では認証できません。"},
        // Obsolete codes and codes newer than the table fall back to the library's text.
        {20, nullptr},
        {57, nullptr},
        {92, nullptr},
        {999, nullptr},
    };
    for (const CurlCase& c : cases) {
        SCOPED_TRACE(c.code);
        SeamRecorder rec;
        EXPECT_FALSE(CheckCurlResCodeAndShowMessage(static_cast<CURLcode>(c.code)));
        ASSERT_EQ(rec.messages.size(), 1u);
        wxString expected = c.shown ? U(c.shown)
                                    : wxString::Format(wxT("%s%d\n%s"), U("CURLエラーコード "), c.code,
                                                       U(curl_easy_strerror(static_cast<CURLcode>(c.code))));
        EXPECT_EQ(rec.messages[0].text, expected);
        EXPECT_EQ(rec.messages[0].title, U("メッセージ"));
        EXPECT_EQ(rec.messages[0].style, kWarning);
        EXPECT_TRUE(rec.endStatuses.empty());
    }
}

TEST(CheckCurlResCode, EveryOtherRowShowsItsOwnExplanation)
{
    for (const TransferResultRow& row : GetTransferResultTable()) {
        if (row.code == 0 || row.code == 1 || row.code == 6) continue;
        SCOPED_TRACE(row.name);
        SeamRecorder rec;
        EXPECT_FALSE(CheckCurlResCodeAndShowMessage(static_cast<CURLcode>(row.code)));
        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_EQ(rec.messages[0].text, wxString::Format(wxT("%s%d\n%s"), U("CURLエラーコード "), row.code, row.jpMsg2));
    }
}

namespace {

struct HttpCase {
    long status;
    bool accepted;
    const char* shown;  // null: nothing shown
};

}  // namespace

TEST(CheckHttpCode, StatusesAreAcceptedExplainedOrRefusedSilently)
{
    const HttpCase cases[] = {
        {200, true, nullptr},
        {204, true, nullptr},
        // A success status whose row has no text is still a success.
        {207, true, nullptr},
        {299, true, nullptr},
        {0, false, nullptr},
        {199, false, nullptr},
        {419, false, nullptr},
        {600, false, nullptr},
        {-1, false, nullptr},
        {404, false, "接続先が見つかりません。URLが正しいことを確認してください。\n(HTTPステータスコード 404)"},
        {300, false, "HTTPステータスコード 300 - 要求されたリソースには複数の選択肢があります"},
        {102, false, "HTTPステータスコード 102 - 要求は正常に終了しました"},
        {400, false, "HTTPステータスコード 400 - 無効な要求です"},
        {401, false, "HTTPステータスコード 401 - 要求されたリソースには、ユーザの認証が必要です"},
        {403, false, "HTTPステータスコード 403 - 要求はサーバで解読されましたが、その処理は拒否されました"},
        {407, false, "HTTPステータスコード 407 - プロキシによる認証が必要です"},
        {408, false, "HTTPステータスコード 408 - 要求待ちでサーバがタイムアウトしました"},
        {500, false, "HTTPステータスコード 500 - サーバの内部エラーです"},
        {503, false, "HTTPステータスコード 503 - サービスは一時的に過負荷になっています"},
        {504, false, "HTTPステータスコード 504 - ゲートウェイ待ちで要求がタイムアウトしました"},
        // Rows without a text still show the code, with nothing after the dash.
        {308, false, "HTTPステータスコード 308 - "},
        {418, false, "HTTPステータスコード 418 - "},
        {510, false, "HTTPステータスコード 510 - "},
    };
    for (const HttpCase& c : cases) {
        SCOPED_TRACE(c.status);
        SeamRecorder rec;
        EXPECT_EQ(CheckHttpCodeAndShowMessage(c.status), c.accepted);
        if (!c.shown) {
            EXPECT_TRUE(rec.messages.empty());
            continue;
        }
        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_EQ(rec.messages[0].text, U(c.shown));
        EXPECT_EQ(rec.messages[0].title, U("メッセージ"));
        EXPECT_EQ(rec.messages[0].style, kWarning);
        EXPECT_TRUE(rec.endStatuses.empty());
    }
}
