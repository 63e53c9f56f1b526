// What the three initial-setting pages share in their layout: the common frame
// with the application icon, the step bar of the wizard with the current page
// highlighted, the page's instruction, and a size that follows the contents.
#pragma once

#include "dialogs/TvDialogFrame.h"

#include <wx/button.h>
#include <wx/stattext.h>

namespace Tolvane {

/// Code with which a page ends its modal loop when its step succeeded.
constexpr int kInitialSettingDone = 12345;

class TvInitialSettingPageDef : public TvDialogFrameDef {
public:
    /// `page` is 1, 2 or 3; `instruction` the centred text under the step bar.
    TvInitialSettingPageDef(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                            long style, int page, const wxString& instruction);
    ~TvInitialSettingPageDef() override;

protected:
    wxPanel* m_pnlBreadCrumb = nullptr;
    wxStaticText* m_stStepNumber = nullptr;      ///< "番号入力"
    wxStaticText* m_stStepIdPassword = nullptr;  ///< "ID・パスワード入力"
    wxStaticText* m_stStepComplete = nullptr;    ///< "端末登録完了"
    wxStaticText* m_stInstruction = nullptr;
    /// The page's own input rows go here, below the instruction.
    wxBoxSizer* m_inputSizer = nullptr;

    /// Adds a button to the bottom row (border 5).
    wxButton* AddButton(const wxString& label);
    /// Sizes the page to its contents and centres it on its parent; called by
    /// each page's layout last, and again when a derived page changes sizes.
    void FitPage();
};

}  // namespace Tolvane
