/*
 * Builds the shared frame of the service dialogs and the breadcrumb bar that some of them show.
 * The constructor creates nested panels that a derived layout class fills before it calls
 * FinishFrameLayout, which sizes and centres the result. Escape is caught for the whole dialog and
 * turned into a click on the close button, which is looked up by its label at the moment of the
 * key press.
 */
#include "dialogs/TvDialogFrame.h"

#include "base/Resources.h"
#include "base/Scaling.h"
#include "base/Trace.h"
#include "dialogs/KeyboardAccess.h"
#include "platform/MessageDialog.h"
#include "platform/Platform.h"

#include <algorithm>

namespace Tolvane {

const wxColour kTitlePanelColour(152, 177, 231);
const wxColour kBreadCrumbCurrentColour(181, 203, 239);
const wxColour kBreadCrumbOtherColour(129, 129, 129);
const wxColour kBreadCrumbPanelColour(255, 255, 255);
const wxColour kBreadCrumbCurrentTextColour(0, 0, 0);

TvDialogFrameDef::TvDialogFrameDef(wxWindow* parent, wxWindowID id, const wxString& title,
                                   const wxPoint& pos, const wxSize& size, long style,
                                   const TvDialogFrameOptions& options)
    : wxDialog(parent, id, title, pos, size, style), m_designClientSize(size)
{
    Platform::UseToolkitCatalogue();
    KeepContentWhole(this);
    if (options.appIcon) SetIcon(LoadAppIcon());

    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);
    m_pnlMain = new wxPanel(this, wxID_ANY);
    auto* mainGrid = new wxFlexGridSizer(4, 1, 0, 0);
    mainGrid->AddGrowableCol(0);
    // Rows count from 0: title, input, spacer, bottom. Row 2 is the spacer, so extra height goes
    // there and the input area keeps its own. Adding a row above the spacer means changing this
    // index.
    mainGrid->AddGrowableRow(2);
    mainGrid->SetFlexibleDirection(wxBOTH);

    m_pnlTitle = new wxPanel(m_pnlMain, wxID_ANY);
    m_pnlTitle->SetBackgroundColour(kTitlePanelColour);
    auto* titleGrid = new wxFlexGridSizer(1, 3, 0, 0);
    titleGrid->AddGrowableCol(0);
    titleGrid->SetFlexibleDirection(wxBOTH);
    m_bmpLogo = new wxStaticBitmap(m_pnlTitle, wxID_ANY, LoadResourceBitmap(options.headingImage));
    titleGrid->Add(m_bmpLogo, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 10);
    if (options.localePanel) {
        m_pnlLocale = new wxPanel(m_pnlTitle, wxID_ANY);
        auto* localeRow = new wxBoxSizer(wxHORIZONTAL);
        m_bbJP = new wxBitmapButton(m_pnlLocale, wxID_ANY, LoadResourceBitmap("res_jp.png"));
        m_bbEN = new wxBitmapButton(m_pnlLocale, wxID_ANY, LoadResourceBitmap("res_en.png"));
        localeRow->Add(m_bbJP, 0, wxALL, 1);
        localeRow->Add(m_bbEN, 0, wxALL, 1);
        m_pnlLocale->SetSizer(localeRow);
        titleGrid->Add(m_pnlLocale, 1, wxALIGN_BOTTOM | wxALL, 1);
        // Bound through a lambda to the virtual slot, so the derived dialog's override runs
        // although it is not yet constructed here.
        m_bbJP->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_bbJPOnButtonClick(e); });
        m_bbEN->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_bbENOnButtonClick(e); });
    } else {
        // Fills the middle cell of the three-column grid. Without it the border picture would move
        // from column 2 into column 1.
        titleGrid->AddSpacer(0);
    }
    m_bmpLogoBorder =
        new wxStaticBitmap(m_pnlTitle, wxID_ANY, LoadResourceBitmap("res_logon_border.gif"));
    titleGrid->Add(m_bmpLogoBorder, 0, wxALIGN_RIGHT | wxALL, 5);
    m_pnlTitle->SetSizer(titleGrid);
    mainGrid->Add(m_pnlTitle, 0, wxEXPAND, 0);

    m_pnlInput = new wxPanel(m_pnlMain, wxID_ANY);
    mainGrid->Add(m_pnlInput, 0, wxEXPAND | wxALL, 5);
    m_pnlSpacer = new wxPanel(m_pnlMain, wxID_ANY);
    mainGrid->Add(m_pnlSpacer, 1, wxEXPAND, 0);

    m_pnlBottom = new wxPanel(m_pnlMain, wxID_ANY);
    auto* bottomGrid = new wxFlexGridSizer(1, 2, 0, 0);
    bottomGrid->AddGrowableCol(0);
    bottomGrid->SetFlexibleDirection(wxBOTH);
    m_pnlOther = new wxPanel(m_pnlBottom, wxID_ANY);
    bottomGrid->Add(m_pnlOther, 1, wxEXPAND | wxALL, 2);
    m_pnlButton = new wxPanel(m_pnlBottom, wxID_ANY);
    bottomGrid->Add(m_pnlButton, 1, wxEXPAND | wxALL, 2);
    m_pnlBottom->SetSizer(bottomGrid);
    mainGrid->Add(m_pnlBottom, 0, wxEXPAND | wxALL, 5);

    m_pnlMain->SetSizer(mainGrid);
    dialogSizer->Add(m_pnlMain, 1, wxEXPAND, 0);
    SetSizer(dialogSizer);

    // The search runs at each Escape, not now: the button row is still empty here and is filled
    // later by the derived constructor.
    PressButtonOnEscape(this, [this] { return FindCloseButton(); });
    // From the last field one Tab reaches the dialog's own button; the links
    // beside the buttons (the login dialog's) come after them.
    m_pnlButton->MoveBeforeInTabOrder(m_pnlOther);
    KeepPanelsOutOfTabOrder(this);
}

TvDialogFrameDef::~TvDialogFrameDef() = default;

int TvDialogFrameDef::ShowModal()
{
    // Lives until the modal loop returns, so the pause covers the whole time the dialog is up.
    BusyCursorPause pause;
    return wxDialog::ShowModal();
}

namespace {

// Searches depth first and returns the first shown button whose label matches one of `labels`, or
// null. A disabled button is returned too; the Escape handler decides what to do with it.
wxButton* FindButtonLabelled(const wxWindow* parent, const std::vector<wxString>& labels)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (auto* button = dynamic_cast<wxButton*>(child)) {
            // GetLabelText leaves out mnemonic markers, so a label with an access key still
            // matches.
            if (button->IsShown() &&
                std::find(labels.begin(), labels.end(), button->GetLabelText()) != labels.end())
                return button;
        }
        if (wxButton* inner = FindButtonLabelled(child, labels)) return inner;
    }
    return nullptr;
}

}  // namespace

wxButton* TvDialogFrameDef::FindCloseButton() const
{
    // The Escape key depends on these exact captions. A close button with another text is not
    // found, and Escape then closes the dialog directly.
    const std::vector<wxString> labels = {wxT("閉じる"), wxT("キャンセル")};
    if (m_pnlButton != nullptr) {
        // The dialog's own row goes first, so a button with the same caption elsewhere cannot take
        // precedence.
        if (wxButton* button = FindButtonLabelled(m_pnlButton, labels)) return button;
    }
    return FindButtonLabelled(this, labels);
}

void PressButtonOnEscape(wxDialog* dialog, std::function<wxButton*()> find)
{
    // The char hook sees the key before the focused control does, so Escape works from inside a
    // text box as well.
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog, find](wxKeyEvent& event) {
        // Other keys, and Escape with a modifier, must be skipped on, or they would never reach
        // the controls.
        if (event.GetKeyCode() != WXK_ESCAPE || event.HasAnyModifiers()) {
            event.Skip();
            return;
        }
        wxButton* button = find();
        TV_TRACE("Escape: button %s", button == nullptr ? "none" : (button->IsEnabled() ? "enabled" : "disabled"));
        if (button == nullptr) {
            dialog->Close();
            return;
        }
        // Swallows the key without closing. While an exchange has disabled the close button,
        // Escape must not get round that.
        if (!button->IsEnabled()) return;
        // A hand-made event does not check the enabled state itself, hence the test above. It
        // carries the button as its source, like a real click.
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    });
}

void TvDialogFrameDef::FinishFrameLayout()
{
    // The design size is the client area's: the decorations come on top of it.
    // A dialog drawn without one takes what its content needs.
    SetClientSize(m_designClientSize.IsFullySpecified() ? m_designClientSize : GetSizer()->GetMinSize());
    // Repeated explicitly because SetClientSize need not cause a size event when the size does not
    // change.
    Layout();
    Centre(wxBOTH);
}

TvBreadCrumb BuildBreadCrumb(wxWindow* parent, wxSizer* sizer, const std::vector<wxString>& steps,
                             int current)
{
    TvBreadCrumb crumb;
    crumb.m_pnlBreadCrumb = new wxPanel(parent, wxID_ANY);
    crumb.m_pnlBreadCrumb->SetBackgroundColour(kBreadCrumbPanelColour);
    // Steps and the arrows between them alternate: 3 steps give 3 + 2 = 5 columns. No steps must
    // be handled apart, since 0 * 2 - 1 would wrap round in the unsigned size type.
    const int columns = steps.empty() ? 1 : static_cast<int>(steps.size() * 2 - 1);
    auto* grid = new wxFlexGridSizer(1, columns, 0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    const wxBitmap arrow = LoadResourceBitmap("res_arrowe.gif");
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (i > 0) {
            auto* bmp = new wxStaticBitmap(crumb.m_pnlBreadCrumb, wxID_ANY, arrow);
            grid->Add(bmp, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
            crumb.arrows.push_back(bmp);
        }
        auto* label = new wxStaticText(crumb.m_pnlBreadCrumb, wxID_ANY, steps[i], wxDefaultPosition,
                                       wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
        // A `current` outside the range, such as -1, matches no step, and all labels are then
        // grey.
        if (static_cast<int>(i) == current) {
            label->SetBackgroundColour(kBreadCrumbCurrentColour);
            label->SetForegroundColour(kBreadCrumbCurrentTextColour);
        } else {
            label->SetForegroundColour(kBreadCrumbOtherColour);
        }
        grid->Add(label, 1, wxEXPAND | wxALL, 5);
        // Labels sit in the even columns: step 2 is in column 4. Only these share the spare width;
        // the arrow columns between them stay narrow.
        grid->AddGrowableCol(i * 2);
        crumb.labels.push_back(label);
    }
    // Room at both ends, so the highlighted first or last step does not run
    // into the bar's edge when the bar is no wider than its steps.
    auto* ends = new wxBoxSizer(wxHORIZONTAL);
    ends->Add(grid, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);
    crumb.m_pnlBreadCrumb->SetSizer(ends);
    sizer->Add(crumb.m_pnlBreadCrumb, 0, wxEXPAND | wxALL, 2);
    TV_TRACE("steps = %d, current = %d", static_cast<int>(steps.size()), current);
    // The returned struct only points at the controls. They belong to their parent windows, so the
    // caller must not delete them.
    return crumb;
}

}  // namespace Tolvane
