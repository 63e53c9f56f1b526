// Tab and Shift+Tab through every window with real keys: each stop is a
// control the user can see and use, in reading order, and one Tab from the
// last field reaches the first button.
#include "ClientWindows.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/panel.h>

#include <algorithm>
#include <map>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

struct Destroyer {
    void operator()(wxWindow* w) const { w->Destroy(); }
};

// Walks the Tab order from the focus the window opened with until it comes
// back there; stops after a bound so a lost focus cannot loop.
std::vector<wxWindow*> Walk(wxWindow* first, int modifiers)
{
    std::vector<wxWindow*> stops{first};
    wxWindow* at = first;
    for (int i = 0; i < 30; ++i) {
        wxWindow* next = PressAndFollowFocus(WXK_TAB, modifiers, at);
        if (next == first || next == nullptr || next == at) break;
        at = next;
        stops.push_back(at);
    }
    return stops;
}

std::vector<std::string> Describe(const std::vector<wxWindow*>& stops)
{
    std::vector<std::string> out;
    for (wxWindow* w : stops) out.push_back(DescribeStop(w));
    return out;
}

}  // namespace

TEST(TabOrder, EveryStopIsAVisibleControlInReadingOrder)
{
    ScopedAppData appData;
    SeamRecorder seams;
    // Reading order from the control each window opens with.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"main window", {"address box", "button:お気に入りに追加", "button:このアドレスを開く", "button:メニュー"}},
        {"About box", {"button:OK"}},
        {"settings",
         {"check:デフォルトブラウザを利用する",
          "field:起動するブラウザの実行ファイルパス", "button:参照", "button:クリア", "check:プロキシの設定を利用する",
          "field:HTTP", "field:：", "field:Secure", "field:：",
          "check:すべてのプロトコルに同じプロキシ サーバーを使用する",
          "field:次で始まるアドレスにはプロキシは使用しない", "button:DUMP", "button:OK",
          "button:キャンセル"}},
        {"login",
         {"field:ユーザID：", "field:パスワード：", "button:ログイン", "check:ユーザIDを保存",
          "link:パスワードを変更する場合は", "link:アカウント設定は", "link:パスワードを忘れた方は",
          "link:初期設定（端末登録）は"}},
        {"password change",
         {"field:ユーザID：", "field:旧パスワード：", "field:新パスワード：", "field:新パスワード(確認)：",
          "button:パスワード変更", "button:閉じる"}},
        {"reissue mail", {"field:ユーザID：", "button:再発行メール送信", "button:閉じる"}},
        {"reissue password",
         {"field:ユーザID：", "field:新パスワード：", "field:新パスワード(確認)：", "button:パスワード再発行",
          "button:閉じる"}},
        {"account", {"field:ユーザID：", "field:パスワード：", "button:ログイン", "button:閉じる"}},
        {"terminal registration", {"field:ユーザID：", "field:パスワード：", "button:登録", "button:閉じる"}},
        {"wizard number", {"field:番号：", "field:-", "field:-", "button:次へ >", "button:閉じる"}},
        {"wizard user", {"field:ユーザID：", "field:パスワード：", "button:登録", "button:閉じる"}},
        {"wizard done", {"button:利用開始"}},
        {"address box", {"button:OK", "address", "button:アドレスをコピー"}},
    };
    for (const ClientWindow& window : AllClientWindows()) {
        SCOPED_TRACE(window.name);
        std::unique_ptr<wxTopLevelWindow, Destroyer> w(window.open());
        ShowForKeys(w.get());
        wxWindow* first = wxWindow::FindFocus();
        ASSERT_NE(first, nullptr) << "the window opened without a focus";
        const std::vector<wxWindow*> forward = Walk(first, wxMOD_NONE);
        const wxRect inside = w->GetScreenRect();
        for (wxWindow* stop : forward) {
            SCOPED_TRACE(DescribeStop(stop));
            EXPECT_EQ(wxGetTopLevelParent(stop), w.get());
            EXPECT_EQ(dynamic_cast<wxPanel*>(stop), nullptr) << "a layout panel took the focus";
            EXPECT_TRUE(stop->IsShownOnScreen());
            EXPECT_TRUE(stop->IsEnabled());
            EXPECT_TRUE(inside.Contains(stop->GetScreenRect()))
                << "the stop lies outside the window: " << stop->GetScreenRect().GetBottom() << " > "
                << inside.GetBottom();
        }
        const auto names = expected.find(window.name);
        ASSERT_NE(names, expected.end());
        EXPECT_EQ(Describe(forward), names->second);

        // One Tab from the last field reaches a button.
        auto lastField = std::find_if(forward.rbegin(), forward.rend(), [](wxWindow* s) {
            return DescribeStop(s).rfind("field:", 0) == 0 || DescribeStop(s) == "address box";
        });
        if (lastField != forward.rend() && lastField != forward.rbegin()) {
            EXPECT_NE(dynamic_cast<wxButton*>(*(lastField - 1)), nullptr)
                << "after the last field: " << DescribeStop(*(lastField - 1));
        }

        // Shift+Tab visits the same stops the other way round.
        std::vector<wxWindow*> backward = Walk(first, wxMOD_SHIFT);
        std::reverse(backward.begin() + 1, backward.end());
        EXPECT_EQ(Describe(backward), Describe(forward));
        w->Hide();
        Settle();
    }
}
