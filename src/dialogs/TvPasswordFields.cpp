#include "dialogs/TvPasswordFields.h"

namespace Tolvane {

void AddLabelledField(wxWindow* parent, wxSizer* sizer, const wxString& label, long fieldStyle,
                      wxStaticText*& st, wxTextCtrl*& txt, int labelBorder)
{
    st = new wxStaticText(parent, wxID_ANY, label);
    st->Wrap(-1);
    // Above and below only: a border at its side would move the label off
    // the left edge that the other labels and the fields keep.
    sizer->Add(st, 0, labelBorder > 0 ? wxTOP | wxBOTTOM : 0, labelBorder);
    txt = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, fieldStyle);
    sizer->Add(txt, 0, wxEXPAND | wxBOTTOM, 5);
}

void AddActionButtons(wxWindow* panel, const wxString& action, wxButton*& btnAction, wxButton*& btnClose)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    btnAction = new wxButton(panel, wxID_ANY, action);
    btnAction->SetDefault();
    row->Add(btnAction, 0, wxALL, 5);
    btnClose = new wxButton(panel, wxID_ANY, wxT("閉じる"));
    row->Add(btnClose, 0, wxALL, 5);
    panel->SetSizer(row);
}

}  // namespace Tolvane
