#include "platform/MessageDialog.h"

#include "platform/Platform.h"
#include "platform/ShownText.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>

namespace Tolvane {

namespace {

constexpr long kIconMask = wxICON_ERROR | wxICON_WARNING | wxICON_INFORMATION | wxICON_QUESTION | wxICON_AUTH_NEEDED;
constexpr long kButtonFlags = wxOK | wxCANCEL | wxYES | wxNO | wxNO_DEFAULT | wxCANCEL_DEFAULT;

}  // namespace

long MessageDialog::EffectiveIcon(long style)
{
    if (style & wxICON_NONE) return 0;
    if (style & kIconMask) return style & kIconMask;
    return (style & wxYES_NO) == wxYES_NO ? wxICON_QUESTION : wxICON_INFORMATION;
}

int MessageDialog::ToMessageBoxAnswer(int id)
{
    switch (id) {
        case wxID_YES: return wxYES;
        case wxID_NO: return wxNO;
        case wxID_OK: return wxOK;
        default: return wxCANCEL;
    }
}

MessageDialog::MessageDialog(wxWindow* parent, const wxString& text, const wxString& title, long style)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX)
{
    Platform::UseToolkitCatalogue();  // the stock buttons' labels
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    if (long icon = EffectiveIcon(style)) {
        auto* picture = new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetMessageBoxIcon(icon));
        row->Add(picture, wxSizerFlags().Top().Border(wxRIGHT, 15));
    }
    // An address holds "&": as a mnemonic it would vanish from what the user copies.
    auto* label = new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(TextForMessageBox(text)));
    // Japanese has no spaces to break at: the label wraps at any character
    // within about half the screen.
    const int display = parent ? wxDisplay::GetFromWindow(parent) : wxNOT_FOUND;
    const int screenWidth = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea().width;
    const int widest = std::max(label->GetCharWidth() * 40, std::min(label->GetCharWidth() * 90, screenWidth / 2));
    Platform::PrepareMessageLabel(label, widest);
    row->Add(label, wxSizerFlags(1).CentreVertical());
    top->Add(row, wxSizerFlags(1).Expand().Border(wxALL, 15));

    long buttons = style & kButtonFlags;
    if ((buttons & (wxOK | wxYES_NO)) == 0) buttons |= wxOK;
    if (wxSizer* sizer = CreateSeparatedButtonSizer(buttons)) top->Add(sizer, wxSizerFlags().Expand().Border(wxALL, 10));

    // Yes and No end the box as OK and Cancel do; Escape and the close box
    // answer as the box's way out: Cancel when it has one, else No, else OK.
    for (int id : {wxID_YES, wxID_NO}) Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { EndModal(id); }, id);
    if (buttons & wxCANCEL)
        SetEscapeId(wxID_CANCEL);
    else if (buttons & wxNO)
        SetEscapeId(wxID_NO);
    else
        SetEscapeId(wxID_OK);

    // Client sizes, not outer ones: under Wayland wxGTK counts the title bar
    // and the shadow GTK draws itself inside an outer size.
    SetSizer(top);
    const wxSize needs = top->GetMinSize();
    SetMinClientSize(needs);
    SetClientSize(needs);
    Centre(wxBOTH);
    // A selectable label would take the focus and show its text selected.
    int focusId = wxID_OK;
    if (buttons & wxYES) focusId = (style & wxNO_DEFAULT) ? wxID_NO : wxID_YES;
    if ((buttons & wxCANCEL) && (style & wxCANCEL_DEFAULT)) focusId = wxID_CANCEL;
    if (wxWindow* button = FindWindow(focusId)) button->SetFocus();
}

BusyCursorPause::BusyCursorPause()
{
    while (wxIsBusy()) {
        wxEndBusyCursor();
        ++paused_;
    }
}

BusyCursorPause::~BusyCursorPause()
{
    for (int i = 0; i < paused_; ++i) wxBeginBusyCursor();
}

wxWindow* WindowInUse()
{
    // Modal dialogs open one over the other: the last one made is in front.
    for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it) {
        auto* dialog = dynamic_cast<wxDialog*>(*it);
        if (dialog != nullptr && dialog->IsModal() && dialog->IsShown() && !dialog->IsBeingDeleted()) return dialog;
    }
    if (wxWindow* active = wxGetActiveWindow()) return wxGetTopLevelParent(active);
    return wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
}

int ShowMessageDialog(const wxString& text, const wxString& title, long style, wxWindow* parent)
{
    BusyCursorPause pause;
    // Most messages come from exchanges that name no window; the box still
    // belongs over the dialog the user works in, not in the screen's middle.
    MessageDialog dialog(parent != nullptr ? parent : WindowInUse(), text, title, style);
    return MessageDialog::ToMessageBoxAnswer(dialog.ShowModal());
}

}  // namespace Tolvane
