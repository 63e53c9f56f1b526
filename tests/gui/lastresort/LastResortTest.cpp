// An exception that leaves an event handler: the application object reports it
// in Japanese and the window, and the event loop, go on.
#include "app/GuardedApp.h"

#include "support/GuiTestMain.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <stdexcept>

using namespace Tolvane;
using Tolvane::Testing::SeamRecorder;

namespace {

class TestApp : public GuardedApp {
public:
    bool OnInit() override { return true; }
};

// Clicks as GTK's "clicked" signal does: through the window's event handling.
void Click(wxButton* button)
{
    wxCommandEvent ev(wxEVT_BUTTON, button->GetId());
    ev.SetEventObject(button);
    button->HandleWindowEvent(ev);
}

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

TEST(LastResort, AnExceptionFromAHandlerIsShownAndTheWindowStays)
{
    SeamRecorder rec;
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("last resort"));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* stdThrow = new wxButton(frame, wxID_ANY, wxT("std"));
    auto* otherThrow = new wxButton(frame, wxID_ANY, wxT("other"));
    auto* fine = new wxButton(frame, wxID_ANY, wxT("fine"));
    sizer->Add(stdThrow);
    sizer->Add(otherThrow);
    sizer->Add(fine);
    frame->SetSizerAndFit(sizer);
    int fineClicks = 0;
    stdThrow->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { throw std::overflow_error("number out of range"); });
    otherThrow->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { throw 42; });
    fine->Bind(wxEVT_BUTTON, [&fineClicks](wxCommandEvent&) { ++fineClicks; });
    frame->Show();
    wxYield();

    Click(stdThrow);
    Click(otherThrow);
    wxYield();
    Click(fine);

    ASSERT_EQ(rec.messages.size(), 2u);
    for (const auto& m : rec.messages) {
        EXPECT_EQ(m.text, EscapedExceptionText());
        EXPECT_EQ(m.title, wxString::FromUTF8("エラー"));
        EXPECT_TRUE(m.style & wxICON_ERROR);
    }
    // Japanese for the user; the library's English text stays in the trace.
    EXPECT_TRUE(EscapedExceptionText().StartsWith(wxString::FromUTF8("予期しないエラー")));
    EXPECT_EQ(rec.messages[0].text.Find(wxT("range")), wxNOT_FOUND);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(fineClicks, 1);
    EXPECT_TRUE(rec.endStatuses.empty());
    frame->Destroy();
    wxYield();
}

int main(int argc, char** argv) { return Tolvane::Testing::RunGuiTests(new TestApp(), argc, argv); }
