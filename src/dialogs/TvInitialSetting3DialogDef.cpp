/*
 * Lays out the closing page, step 3 of the wizard, which has no input rows, only an instruction
 * and one button bound to a virtual handler.
 */
#include "dialogs/TvInitialSetting3Dialog.h"

namespace Tolvane {

TvInitialSetting3DialogDef::TvInitialSetting3DialogDef(wxWindow* parent, wxWindowID id, const wxString& title,
                                                       const wxPoint& pos, long style)
    : TvInitialSettingPageDef(parent, id, title, pos, style, 3, wxT("端末登録が完了しました。"))
{
    m_btnStart = AddButton(wxT("利用開始"));
    m_btnStart->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_btnStartOnButtonClick(e); });
    FitPage();
}

TvInitialSetting3DialogDef::~TvInitialSetting3DialogDef() = default;

}  // namespace Tolvane
