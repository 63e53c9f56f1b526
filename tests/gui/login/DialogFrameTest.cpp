// The frame every service dialog shares: title panel, pictures at their sizes,
// locale buttons where the dialog has them, and the breadcrumb's colours.
#include "dialogs/TvDialogFrame.h"

#include "base/Resources.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Tolvane;

namespace {

// A dialog on the frame with nothing of its own, its parts opened to the test.
class FrameProbe : public TvDialogFrameDef {
public:
    explicit FrameProbe(const TvDialogFrameOptions& options)
        : TvDialogFrameDef(nullptr, wxID_ANY, wxT("t"), wxDefaultPosition, wxSize(420, 290),
                           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, options)
    {
        FinishFrameLayout();
    }
    using TvDialogFrameDef::m_bbEN;
    using TvDialogFrameDef::m_bbJP;
    using TvDialogFrameDef::m_bmpLogo;
    using TvDialogFrameDef::m_bmpLogoBorder;
    using TvDialogFrameDef::m_pnlBottom;
    using TvDialogFrameDef::m_pnlInput;
    using TvDialogFrameDef::m_pnlSpacer;
    using TvDialogFrameDef::m_pnlTitle;
};

struct Destroyer {
    void operator()(wxWindow* w) const { w->Destroy(); }
};

}  // namespace

TEST(DialogFrame, PicturesAreEmbeddedAtTheirSizes)
{
    const struct {
        const char* name;
        wxSize size;
    } pictures[] = {
        {"res_logo.gif", {243, 22}},     {"res_logon_border.gif", {46, 47}}, {"res_jp.png", {26, 17}},
        {"res_en.png", {26, 17}},        {"res_arrowe.gif", {20, 20}},
    };
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        const wxBitmap bmp = LoadResourceBitmap(p.name);
        ASSERT_TRUE(bmp.IsOk());
        EXPECT_EQ(bmp.GetSize(), p.size);
    }
}

TEST(DialogFrame, TitlePanelAndRows)
{
    std::unique_ptr<FrameProbe, Destroyer> d(new FrameProbe(TvDialogFrameOptions()));
    d->Show();
    EXPECT_EQ(d->m_pnlTitle->GetBackgroundColour(), wxColour(152, 177, 231));
    EXPECT_EQ(d->m_bmpLogo->GetBitmap().GetSize(), wxSize(243, 22));
    EXPECT_EQ(d->m_bmpLogoBorder->GetBitmap().GetSize(), wxSize(46, 47));
    ASSERT_NE(d->m_bbJP, nullptr);
    ASSERT_NE(d->m_bbEN, nullptr);
    EXPECT_EQ(d->m_bbJP->GetBitmapLabel().GetSize(), wxSize(26, 17));
    // Title at the top, the logo at its left and the border picture at its right,
    // then input, the growing spacer and the bottom row.
    const int title = d->m_pnlTitle->GetPosition().y;
    EXPECT_LT(title, d->m_pnlInput->GetPosition().y);
    EXPECT_LT(d->m_pnlInput->GetPosition().y, d->m_pnlSpacer->GetPosition().y);
    EXPECT_LT(d->m_pnlSpacer->GetPosition().y, d->m_pnlBottom->GetPosition().y);
    EXPECT_GT(d->m_pnlSpacer->GetSize().y, 100);  // the spare height of an empty dialog
    EXPECT_LT(d->m_bmpLogo->GetPosition().x, d->m_bmpLogoBorder->GetPosition().x);
    EXPECT_GT(d->m_bmpLogoBorder->GetPosition().x + 46, d->m_pnlTitle->GetSize().x - 10);
}

TEST(DialogFrame, HeadingPictureWithoutLocalePanel)
{
    TvDialogFrameOptions options;
    options.headingImage = "res_arrowe.gif";
    options.localePanel = false;
    std::unique_ptr<FrameProbe, Destroyer> d(new FrameProbe(options));
    EXPECT_EQ(d->m_bbJP, nullptr);
    EXPECT_EQ(d->m_bbEN, nullptr);
    EXPECT_EQ(d->m_bmpLogo->GetBitmap().GetSize(), wxSize(20, 20));
}

TEST(DialogFrame, BreadCrumbMarksTheCurrentStep)
{
    std::unique_ptr<FrameProbe, Destroyer> d(new FrameProbe(TvDialogFrameOptions()));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    const TvBreadCrumb crumb = BuildBreadCrumb(d->m_pnlInput, sizer, {wxT("一"), wxT("二"), wxT("三")}, 1);
    d->m_pnlInput->SetSizer(sizer);
    ASSERT_EQ(crumb.labels.size(), 3u);
    ASSERT_EQ(crumb.arrows.size(), 2u);
    EXPECT_EQ(crumb.m_pnlBreadCrumb->GetBackgroundColour(), *wxWHITE);
    EXPECT_EQ(crumb.labels[1]->GetBackgroundColour(), wxColour(181, 203, 239));
    for (size_t i : {0u, 2u}) EXPECT_EQ(crumb.labels[i]->GetForegroundColour(), wxColour(129, 129, 129));
    // Dark on the light blue and white, whatever the theme's text colour.
    EXPECT_EQ(crumb.labels[1]->GetForegroundColour(), wxColour(0, 0, 0));
    EXPECT_EQ(crumb.arrows[0]->GetBitmap().GetSize(), wxSize(20, 20));
    d->Layout();
    // Label, arrow, label, arrow, label from left to right.
    EXPECT_LT(crumb.labels[0]->GetPosition().x, crumb.arrows[0]->GetPosition().x);
    EXPECT_LT(crumb.arrows[0]->GetPosition().x, crumb.labels[1]->GetPosition().x);
    EXPECT_LT(crumb.arrows[1]->GetPosition().x, crumb.labels[2]->GetPosition().x);
}
