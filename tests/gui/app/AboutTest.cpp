// The About box as a real modal window.
#include "app/TvAboutDialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>

using namespace Tolvane;

namespace {

// Builds the About dialog without a parent, checks its fixed texts and sizes, then runs it modally
// and closes it through its own OK button.
class Probe : public TvAboutDialog {
public:
    Probe() : TvAboutDialog(nullptr) {}
    using TvAboutDialog::m_btnOK;
    using TvAboutDialog::m_stName;
    using TvAboutDialog::m_stNotice;
    using TvAboutDialog::m_stVersion;
    using TvAboutDialog::m_bmpAbout;
};

TEST(AboutBox, ShowsProductVersionAndClosesOnOK)
{
    Probe dialog;
    EXPECT_EQ(dialog.GetTitle(), wxT("About..."));
    EXPECT_EQ(dialog.GetSize(), wxSize(400, 170));
    EXPECT_EQ(dialog.m_stName->GetLabel(), wxT("Tolvane Windows Client"));
    EXPECT_EQ(dialog.m_stVersion->GetLabel(), wxT("Ver 1.4.2"));
    EXPECT_FALSE(dialog.m_stNotice->GetLabel().empty());
    EXPECT_EQ(dialog.m_bmpAbout->GetBitmap().GetSize(), wxSize(64, 64));
    bool clicked = false;
    // Queued before ShowModal(), which blocks until the dialog ends: the lambda runs inside the
    // modal loop, and its click makes ShowModal() return. A click sent directly would come before
    // there was a loop to end.
    dialog.CallAfter([&] {
        // Every label fits into the box at its design size.
        for (wxStaticText* label : {dialog.m_stName, dialog.m_stVersion, dialog.m_stNotice})
            EXPECT_GE(label->GetSize().x, label->GetBestSize().x) << label->GetLabel();
        wxCommandEvent e(wxEVT_BUTTON, dialog.m_btnOK->GetId());
        e.SetEventObject(dialog.m_btnOK);
        dialog.m_btnOK->ProcessWindowEvent(e);
        clicked = true;
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    // Ties the wxID_OK above to the lambda having run to its end.
    EXPECT_TRUE(clicked);
}

}  // namespace
