// The client's message box: the kind's icon beside the text, and the
// toolkit's own labels in Japanese whatever the desktop's language.
#include "InputSupport.h"

#include "platform/MessageDialog.h"
#include "platform/Platform.h"
#include "platform/Seams.h"
#include "platform/ShownText.h"

#include <gtest/gtest.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/stockitem.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <libintl.h>
#include <string>
#include <vector>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

struct Shown {
    bool found = false;
    std::vector<wxImage> pictures;
    std::vector<wxString> buttons;
    wxString text;
};

void Collect(wxWindow* window, Shown& shown)
{
    for (wxWindow* child : window->GetChildren()) {
        if (auto* picture = dynamic_cast<wxStaticBitmap*>(child)) shown.pictures.push_back(picture->GetBitmap().ConvertToImage());
        if (auto* button = dynamic_cast<wxButton*>(child)) shown.buttons.push_back(button->GetLabelText());
        if (auto* label = dynamic_cast<wxStaticText*>(child)) shown.text += label->GetLabel();
        Collect(child, shown);
    }
}

// Shows a box through the message box seam as production code does, reads
// what it shows and answers it with a real key.
int ShowThroughSeam(const wxString& text, long style, int key, Shown& shown)
{
    wxTheApp->CallAfter([&shown, key] {
        WaitFor([] {
            for (wxWindow* w : wxTopLevelWindows)
                if (dynamic_cast<MessageDialog*>(w) != nullptr && static_cast<wxDialog*>(w)->IsModal()) return true;
            return false;
        });
        for (wxWindow* w : wxTopLevelWindows) {
            auto* box = dynamic_cast<MessageDialog*>(w);
            if (box == nullptr || !box->IsModal()) continue;
            shown.found = true;
            Collect(box, shown);
            Settle();
            wxUIActionSimulator sim;
            // With no window manager, a test before may have left the X focus on
            // the root window, which hands keys to the window under the pointer.
            const wxRect area = box->GetScreenRect();
            sim.MouseMove(area.GetLeft() + area.GetWidth() / 2, area.GetTop() + 10);
            Settle();
            sim.Char(key);
            WaitFor([box] { return !box->IsModal(); });
            if (box->IsModal()) box->EndModal(kStillOpen);
        }
    });
    return Seams::MessageBox(text, wxT("メッセージ"), style, nullptr);
}

bool SameImage(const wxImage& a, const wxImage& b)
{
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

struct MessageBoxes : ::testing::Test {
    void SetUp() override
    {
        Seams::ResetHooks();
        Platform::UseJapaneseLabels();
    }
};

TEST_F(MessageBoxes, EachKindShowsItsIcon)
{
    struct Case {
        const char* name;
        long style;
        long icon;
        int key;
        int answer;
    };
    const Case cases[] = {
        {"error", wxOK | wxICON_ERROR | wxCENTRE, wxICON_ERROR, WXK_RETURN, wxOK},
        {"warning", wxOK | wxICON_EXCLAMATION | wxCENTRE, wxICON_WARNING, WXK_RETURN, wxOK},
        {"information", wxOK | wxICON_INFORMATION | wxCENTRE, wxICON_INFORMATION, WXK_ESCAPE, wxOK},
        {"question", wxYES_NO | wxICON_QUESTION, wxICON_QUESTION, WXK_RETURN, wxYES},
        // As wxMessageBox: no icon named gives a notice, or a question for Yes/No.
        {"plain OK", wxOK | wxCENTRE, wxICON_INFORMATION, WXK_RETURN, wxOK},
        {"plain Yes/No", wxYES_NO, wxICON_QUESTION, WXK_ESCAPE, wxNO},
    };
    const wxString text = wxT("処理時間切れ。指示された時間制限に達しました。");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown;
        EXPECT_EQ(ShowThroughSeam(text, c.style, c.key, shown), c.answer);
        ASSERT_TRUE(shown.found) << "no message box of the client's own was shown";
        ASSERT_EQ(shown.pictures.size(), 1u);
        EXPECT_TRUE(SameImage(shown.pictures[0], wxArtProvider::GetMessageBoxIcon(c.icon).ConvertToImage()));
        EXPECT_EQ(shown.text, text);
    }
    // The kinds are told apart by their pictures.
    EXPECT_FALSE(SameImage(wxArtProvider::GetMessageBoxIcon(wxICON_ERROR).ConvertToImage(),
                           wxArtProvider::GetMessageBoxIcon(wxICON_INFORMATION).ConvertToImage()));
}

TEST_F(MessageBoxes, YesNoBoxSpeaksJapanese)
{
    Shown shown;
    EXPECT_EQ(ShowThroughSeam(wxT("ダウンロードしますか?"), wxYES_NO | wxICON_QUESTION, WXK_ESCAPE, shown), wxNO);
    ASSERT_TRUE(shown.found);
    std::sort(shown.buttons.begin(), shown.buttons.end());  // GTK puts the affirmative button last
    EXPECT_EQ(shown.buttons, (std::vector<wxString>{wxT("いいえ (N)"), wxT("はい (Y)")}));
}

// The client leaves wx's catalogue for the first window that shows wx's texts:
// nothing of it is read while only the main window is up, and the first box
// still speaks Japanese.
TEST(JapaneseLabels, TheCatalogueWaitsForTheFirstBox)
{
    Seams::ResetHooks();
    wxTranslations::Set(nullptr);
    Platform::UseJapaneseLabels(true);
    Settle();  // the loop turns, as when the main window has shown
    EXPECT_EQ(wxTranslations::Get(), nullptr);
    EXPECT_EQ(wxGetStockLabel(wxID_CANCEL, wxSTOCK_NOFLAGS), wxT("Cancel"));
    Shown shown;
    EXPECT_EQ(ShowThroughSeam(wxT("ダウンロードしますか?"), wxYES_NO | wxICON_QUESTION, WXK_ESCAPE, shown), wxNO);
    ASSERT_TRUE(shown.found);
    std::sort(shown.buttons.begin(), shown.buttons.end());
    EXPECT_EQ(shown.buttons, (std::vector<wxString>{wxT("いいえ (N)"), wxT("はい (Y)")}));
    EXPECT_EQ(wxGetStockLabel(wxID_CANCEL, wxSTOCK_NOFLAGS), wxT("キャンセル"));
}

// Also where no Japanese locale is compiled (a minimal system) and where the C
// library's C.UTF-8 translates nothing, as the plain C locale.
TEST(JapaneseLabels, ChosenWhateverTheDesktopLanguage)
{
    struct Case {
        const char* name;
        const char* messagesLocale;  // what the desktop set up
        const char* language;        // the desktop's LANGUAGE, or null
    };
    const Case cases[] = {
        {"plain C locale", "C", nullptr},
        {"C.UTF-8", "C.UTF-8", nullptr},
        {"English preferred", "C.UTF-8", "en_US:en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::setlocale(LC_MESSAGES, c.messagesLocale);
        if (c.language)
            setenv("LANGUAGE", c.language, 1);
        else
            unsetenv("LANGUAGE");
        wxTranslations::Set(nullptr);
        Platform::UseJapaneseLabels();
        // wx's own labels.
        EXPECT_EQ(wxGetStockLabel(wxID_CANCEL, wxSTOCK_NOFLAGS), wxT("キャンセル"));
        EXPECT_EQ(wxGetStockLabel(wxID_YES, wxSTOCK_NOFLAGS), wxT("はい"));
        // GTK's own labels (the file dialog's columns, the text fields' menu).
        EXPECT_EQ(std::string(dgettext("gtk30", "Name")), "名前");
        EXPECT_EQ(std::string(dgettext("gtk30", "Select _All")), "すべて選択(_A)");
        // Where the locale for that came from is the client's own business.
        EXPECT_EQ(std::getenv("LOCPATH"), nullptr);
    }
}

}  // namespace

// A hand-back address is long, unbroken and holds "&": the box shows all of it,
// character for character, so the user can open it by hand.
TEST(MessageBoxText, ALongAddressIsShownWholeWithItsAmpersands)
{
    const wxString address = wxT("http://127.0.0.1:35105/tolvane/svh?reqkey=") + wxString(wxT('k'), 160) +
                             wxT("&toid=w.WRtnResult&cl=sa");
    const wxString text = wxT("ブラウザを起動できませんでした。\n次のアドレスをブラウザで開いて下さい。\n\n") + address;
    MessageDialog box(nullptr, text, wxT("メッセージ"), wxOK | wxICON_EXCLAMATION);
    wxStaticText* label = nullptr;
    for (wxWindow* child : box.GetChildren())
        if (auto* l = dynamic_cast<wxStaticText*>(child)) label = l;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetLabelText(), text);
    wxClientDC dc(label);
    dc.SetFont(label->GetFont());
    const wxSize wide = dc.GetTextExtent(address);
    const int width = label->GetMinSize().x;
    ASSERT_GT(width, 0);
    // Three short lines and the address wrapped at the label's width.
    const int needed = 3 + (wide.x + width - 1) / width;
    EXPECT_GE(label->GetMinSize().y, needed * wide.y);
}

// A service message of a million characters, beginning with a NUL and holding
// a terminal escape and a right-to-left override: the box shows the first two
// thousand or so characters with "…", every one of them visible. (Laid out
// whole, such a text froze the window for most of a minute; a leading NUL
// emptied the box.)
TEST(MessageBoxText, AMillionCharactersOfServiceTextAreCutAndEscaped)
{
    wxString text(L"\0\x1B[2J\x202E", 6);
    text += wxString(wxT('あ'), 1000000 - text.length());
    MessageDialog box(nullptr, text, wxT("メッセージ"), wxOK | wxICON_EXCLAMATION);
    box.Show();
    wxYield();
    wxStaticText* label = nullptr;
    for (wxWindow* child : box.GetChildren())
        if (auto* l = dynamic_cast<wxStaticText*>(child)) label = l;
    ASSERT_NE(label, nullptr);
    const wxString shown = label->GetLabelText();
    EXPECT_TRUE(shown.StartsWith(wxT("\\x00\\x1B[2J\\u202Eあああ"))) << shown.Left(40).utf8_string();
    EXPECT_TRUE(shown.EndsWith(wxString::FromUTF8("あ…")));
    EXPECT_LE(shown.length(), kMaxShownCharacters + 1);
    EXPECT_GE(shown.length(), kMaxShownCharacters);
}
