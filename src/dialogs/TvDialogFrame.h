// The frame every service dialog is laid out on: a coloured title panel with
// the logo and the locale buttons, the dialog's own input area, a spacer that
// takes the spare height, and a bottom row with the dialog's buttons.
// Multi-step dialogs put a breadcrumb of their steps into the input area.
#pragma once

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/colour.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <functional>
#include <vector>

namespace Tolvane {

/// Background of the title panel.
extern const wxColour kTitlePanelColour;      // #98b1e7
/// Background of the current step's label in a breadcrumb.
extern const wxColour kBreadCrumbCurrentColour;  // #b5cbef
/// Text colour of the other steps' labels in a breadcrumb.
extern const wxColour kBreadCrumbOtherColour;    // #818181
/// Background of a breadcrumb, white in every theme: its step colours are
/// fixed, so the panel under them is too (a dark theme's window colour would
/// swallow the grey steps).
extern const wxColour kBreadCrumbPanelColour;    // #ffffff
/// Text of the current step, dark on its light blue in every theme (a dark
/// theme's own text colour is near white).
extern const wxColour kBreadCrumbCurrentTextColour;  // #000000

/// How a dialog's title panel looks.
struct TvDialogFrameOptions {
    /// Embedded picture shown at the left of the title panel.
    const char* headingImage = "res_logo.gif";
    /// Whether the title panel carries the JP / EN locale buttons.
    bool localePanel = true;
    /// Whether the dialog takes the application icon (the initial-setting pages do).
    bool appIcon = false;
};

/// Layout base of the service dialogs. Its constructor builds the frame; the
/// dialog's own layout class then fills m_pnlInput, m_pnlOther and m_pnlButton
/// and ends with FinishFrameLayout. The locale buttons' handlers only let the
/// event go on; derived dialog classes override them. The one behaviour of the
/// frame: Escape works as the dialog's "閉じる" or "キャンセル" button.
class TvDialogFrameDef : public wxDialog {
public:
    TvDialogFrameDef(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                     const wxSize& size, long style,
                     const TvDialogFrameOptions& options = TvDialogFrameOptions());
    ~TvDialogFrameDef() override;

    /// Shown while the opener's exchange still runs (the main window's go),
    /// the dialog has the ordinary cursor, not the opener's busy one.
    int ShowModal() override;

protected:
    wxPanel* m_pnlMain = nullptr;
    wxPanel* m_pnlTitle = nullptr;
    wxStaticBitmap* m_bmpLogo = nullptr;
    wxPanel* m_pnlLocale = nullptr;         ///< null without a locale panel
    wxBitmapButton* m_bbJP = nullptr;       ///< null without a locale panel
    wxBitmapButton* m_bbEN = nullptr;       ///< null without a locale panel
    wxStaticBitmap* m_bmpLogoBorder = nullptr;
    wxPanel* m_pnlInput = nullptr;
    wxPanel* m_pnlSpacer = nullptr;
    wxPanel* m_pnlBottom = nullptr;
    wxPanel* m_pnlOther = nullptr;
    wxPanel* m_pnlButton = nullptr;

    /// Gives the dialog its design size as client area (what its content needs
    /// when it has none), lays the controls out and centres the dialog on its
    /// parent (on the screen without one). Called last by each layout class's
    /// constructor. At its first showing the dialog grows where its content
    /// needs more, and never becomes smaller than that (KeepContentWhole).
    void FinishFrameLayout();

    /// The enabled or disabled button that closes the dialog: "閉じる" or
    /// "キャンセル" in the button row (else anywhere in the dialog); null without one.
    wxButton* FindCloseButton() const;

    /// The size the dialog's layout was drawn at, read as client area.
    const wxSize m_designClientSize;

    /// Handler slots of the locale buttons; they only let the event go on.
    virtual void m_bbJPOnButtonClick(wxCommandEvent& event) { event.Skip(); }
    virtual void m_bbENOnButtonClick(wxCommandEvent& event) { event.Skip(); }
};

/// Makes Escape in `dialog` click the button `find` returns, as the user would:
/// nothing while it is disabled; a dialog without one (null) is closed as by
/// its close box. (wx's own escape id is not used: it would also route the
/// close box and Close() through that button, and a button whose handler
/// calls Close() would then never close the dialog.)
void PressButtonOnEscape(wxDialog* dialog, std::function<wxButton*()> find);

/// One breadcrumb: the labels of the steps, separated by arrow pictures. The
/// current step is highlighted, the others greyed.
struct TvBreadCrumb {
    wxPanel* m_pnlBreadCrumb = nullptr;
    std::vector<wxStaticText*> labels;
    std::vector<wxStaticBitmap*> arrows;
};

/// Builds a breadcrumb panel as a child of `parent` (a dialog's input area) and
/// adds it to `sizer` (expand, border 2). `current` is the 0-based current step.
TvBreadCrumb BuildBreadCrumb(wxWindow* parent, wxSizer* sizer, const std::vector<wxString>& steps,
                             int current);

}  // namespace Tolvane
