/*
 * Walks a window's child tree to take panels out of the Tab order and to give controls accessible
 * names, and decides where the focus goes after an action. Both walks recurse through the children
 * and stop at nested top-level windows. FocusKeeper only notes the outcome while the action runs
 * and moves the focus in its destructor: FieldOfRefusal turns the stored message into a kind of
 * field, and when the dialog has no usable field of that kind the focus returns to the window
 * remembered at construction.
 */
#include "dialogs/KeyboardAccess.h"

#include "base/Trace.h"
#include "platform/Platform.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/hyperlink.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>

namespace Tolvane {

namespace {

void TakePanelsOutOfTabOrder(wxWindow* parent)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel()) continue;
        // A panel with controls passes the focus on to them; its own GTK
        // widget must never take it.
        if (dynamic_cast<wxPanel*>(child) != nullptr) child->SetCanFocus(false);
        TakePanelsOutOfTabOrder(child);
    }
}

// The label a field or link stands after among its siblings: layouts create
// each label right before the control it belongs to.
wxStaticText* LabelBefore(wxWindow* control)
{
    wxWindow* parent = control->GetParent();
    if (parent == nullptr) return nullptr;
    // Holds the latest label not yet claimed by a control. For the siblings label, text 1, text 2,
    // text 1 gets the label and text 2 gets null, because passing text 1 clears it; a button or
    // panel in between clears nothing.
    wxStaticText* label = nullptr;
    for (wxWindow* sibling : parent->GetChildren()) {
        if (sibling == control) return label;
        if (auto* text = dynamic_cast<wxStaticText*>(sibling)) label = text;
        else if (dynamic_cast<wxTextCtrl*>(sibling) != nullptr || dynamic_cast<wxComboBox*>(sibling) != nullptr ||
                 dynamic_cast<wxHyperlinkCtrl*>(sibling) != nullptr)
            label = nullptr;  // a label belongs to the first control after it only
    }
    return nullptr;
}

void NameControls(wxWindow* parent)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel()) continue;
        if (dynamic_cast<wxTextCtrl*>(child) != nullptr || dynamic_cast<wxComboBox*>(child) != nullptr) {
            if (wxStaticText* label = LabelBefore(child)) Platform::SetAccessibleName(child, label->GetLabelText());
        } else if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(child)) {
            wxStaticText* label = LabelBefore(child);
            Platform::SetAccessibleName(child, label ? label->GetLabelText() + link->GetLabel() : link->GetLabel());
        } else if (auto* button = dynamic_cast<wxButton*>(child)) {
            // A button with a text of its own keeps it as its name; the tooltip stands in only
            // where the label is empty.
            if (button->GetLabelText().empty() && button->GetToolTip() != nullptr)
                Platform::SetAccessibleName(child, button->GetToolTipText());
        }
        NameControls(child);
    }
}

// Refusal phrases and the field each asks for, most particular first ("新パス
// ワードが入力されていません" also holds "パスワードが入力されていません").
struct RefusalPhrase {
    const wchar_t* phrase;
    FieldToMend field;
};
// The first phrase found anywhere in the message wins, so the order of the rows is part of the
// logic. The bare "番号" comes last because it matches whatever text mentions a number.
const RefusalPhrase kRefusalPhrases[] = {
    {L"新パスワード（確認）が入力されていません", FieldToMend::NewPasswordAgain},
    {L"新パスワードが入力されていません", FieldToMend::NewPassword},
    {L"一致しません", FieldToMend::NewPassword},
    {L"旧パスワードと同じ", FieldToMend::NewPassword},
    {L"パスワードの長さ", FieldToMend::NewPassword},
    {L"パスワードに、", FieldToMend::NewPassword},
    {L"旧パスワードが入力されていません", FieldToMend::Password},
    {L"ユーザIDまたはパスワードが正しくありません", FieldToMend::Password},
    {L"パスワードが入力されていません", FieldToMend::Password},
    {L"ユーザIDが入力されていません", FieldToMend::UserId},
    {L"この端末は登録されていません", FieldToMend::UserId},
    {L"番号", FieldToMend::Number},
};

bool CanTakeFocusNow(const wxWindow* window)
{
    // Null is accepted, so callers can pass a missing field or a destroyed window directly.
    // IsShownOnScreen also fails when a parent is hidden.
    return window != nullptr && window->IsShownOnScreen() && window->IsEnabled() && window->CanAcceptFocus();
}

}  // namespace

void KeepPanelsOutOfTabOrder(wxWindow* top)
{
    top->Bind(wxEVT_SHOW, [top](wxShowEvent& event) {
        event.Skip();
        // Walks the tree anew at each showing, so panels added since the last one are covered too.
        if (event.IsShown()) TakePanelsOutOfTabOrder(top);
    });
}

void NameForScreenReaders(wxWindow* top, const wxString& name)
{
    Platform::SetAccessibleName(top, name);
    NameControls(top);
}

FieldToMend FieldOfRefusal(const wxString& message)
{
    for (const RefusalPhrase& p : kRefusalPhrases)
        if (message.find(p.phrase) != wxString::npos) return p.field;
    return FieldToMend::Unknown;
}

void FocusToMend(wxTextCtrl* field)
{
    field->SetFocus();
    field->SelectAll();
}

FocusKeeper::FocusKeeper(const MendableFields& fields, wxWindow* before) : fields_(fields), before_(before) {}

void FocusKeeper::Refused(const wxString& message)
{
    active_ = true;
    message_ = message;
}

FocusKeeper::~FocusKeeper()
{
    // Without a call of Refused or ReturnHere, as after a plain success, the focus is left alone.
    // ReturnHere leaves the message empty, which matches no phrase and so leads to the remembered
    // window.
    if (!active_) return;
    wxTextCtrl* field = nullptr;
    const FieldToMend kind = FieldOfRefusal(message_);
    switch (kind) {
    case FieldToMend::UserId: field = fields_.userId; break;
    // In a dialog without a password box, a refusal of "user ID or password" leads to the user ID
    // field instead.
    case FieldToMend::Password: field = fields_.password ? fields_.password : fields_.userId; break;
    case FieldToMend::NewPassword: field = fields_.newPassword; break;
    case FieldToMend::NewPasswordAgain: field = fields_.newPasswordAgain; break;
    case FieldToMend::Number: field = fields_.number; break;
    case FieldToMend::Unknown: break;
    }
    TV_TRACE("field to mend = %d, found = %d", static_cast<int>(kind), field != nullptr);
    if (CanTakeFocusNow(field)) {
        FocusToMend(field);
        return;
    }
    // The weak reference gives null when the window was destroyed during the action; the check
    // below then moves nothing.
    wxWindow* before = before_.get();
    TV_TRACE("back to %s", before ? before->GetClassInfo()->GetClassName() : wxT("nothing"));
    if (CanTakeFocusNow(before)) Platform::FocusForTyping(before);
}

}  // namespace Tolvane
