#include "platform/AddressDialog.h"

#include "platform/AddressLabel.h"
#include "platform/MessageDialog.h"
#include "platform/Platform.h"
#include "platform/ShownText.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>

namespace Tolvane {

namespace {

// A text the keyboard reaches: Tab stops on it and it shows itself selected,
// ready to be copied.
class ReachableText : public wxStaticText {
public:
    using wxStaticText::wxStaticText;
    bool AcceptsFocus() const override { return true; }
    bool AcceptsFocusFromKeyboard() const override { return true; }
};

}  // namespace

AddressDialog::AddressDialog(wxWindow* parent, const wxString& lead, const wxString& address, const wxString& title,
                             long style)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX)
{
    Platform::UseToolkitCatalogue();  // the stock button's label
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    if (long icon = MessageDialog::EffectiveIcon(style)) {
        auto* picture = new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetMessageBoxIcon(icon));
        row->Add(picture, wxSizerFlags().Top().Border(wxRIGHT, 15));
    }
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* label = new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(TextForMessageBox(lead)));
    column->Add(label, wxSizerFlags().Border(wxBOTTOM, 10));

    // What would act rather than show is written as an escape, and a line
    // break too: the text is one address.
    // It looks like a text field, so that the user sees where it begins and ends.
    area_ = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxBORDER_THEME);
    area_->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    address_ = new ReachableText(area_, wxID_ANY, wxString());
    address_->SetLabelText(TextForLabel(address, kMaxShownAddressCharacters));
    const int display = parent ? wxDisplay::GetFromWindow(parent) : wxNOT_FOUND;
    const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    const int width = std::max(address_->GetCharWidth() * 40, std::min(address_->GetCharWidth() * 90, screen.width / 2));
    address_->SetMinSize(wxSize(width, Platform::PrepareAddressLabel(address_, width)));
    auto* inside = new wxBoxSizer(wxVERTICAL);
    inside->Add(address_, wxSizerFlags().Border(wxALL, 3));
    area_->SetSizer(inside);
    // As tall as the address, up to a third of the screen; the rest scrolls.
    const wxSize whole = inside->GetMinSize();
    const int shownHeight = std::min(whole.y, std::max(3 * address_->GetCharHeight(), screen.height / 3));
    const int bar = whole.y > shownHeight ? std::max(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, area_), 0) : 0;
    area_->SetScrollRate(0, address_->GetCharHeight());
    area_->SetVirtualSize(whole);
    area_->SetMinClientSize(wxSize(whole.x + bar, shownHeight));
    column->Add(area_, wxSizerFlags(1).Expand());
    row->Add(column, wxSizerFlags(1).Expand());
    top->Add(row, wxSizerFlags(1).Expand().Border(wxALL, 15));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    copy_ = new wxButton(this, wxID_ANY, wxT("アドレスをコピー"));
    buttons->Add(copy_, wxSizerFlags().Border(wxRIGHT, 10));
    auto* ok = new wxButton(this, wxID_OK);
    buttons->Add(ok);
    top->Add(buttons, wxSizerFlags().Right().Border(wxALL, 10));
    copy_->Bind(wxEVT_BUTTON, [address](wxCommandEvent&) {
        if (!wxTheClipboard->Open()) return;
        wxTheClipboard->SetData(new wxTextDataObject(address));
        // Kept for the desktop's clipboard manager, should the client end first.
        wxTheClipboard->Flush();
        wxTheClipboard->Close();
    });
    SetEscapeId(wxID_OK);
    // The toolkit's own Tab order passes a text by: the box keeps its three
    // stops itself, in reading order.
    Bind(wxEVT_CHAR_HOOK, [this, ok](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_TAB || event.ControlDown() || event.AltDown()) {
            event.Skip();
            return;
        }
        wxWindow* const stops[] = {address_, copy_, ok};
        const int count = 3;
        int at = count - 1;
        for (int i = 0; i < count; ++i)
            if (stops[i] == wxWindow::FindFocus()) at = i;
        stops[(at + (event.ShiftDown() ? count - 1 : 1)) % count]->SetFocus();
    });

    // Client sizes, not outer ones: under Wayland wxGTK counts the title bar
    // and the shadow GTK draws itself inside an outer size.
    SetSizer(top);
    const wxSize needs = top->GetMinSize();
    SetMinClientSize(needs);
    SetClientSize(needs);
    Centre(wxBOTH);
    ok->SetFocus();
}

int ShowAddressDialog(const wxString& lead, const wxString& address, const wxString& title, long style,
                      wxWindow* parent)
{
    BusyCursorPause pause;
    AddressDialog dialog(parent != nullptr ? parent : WindowInUse(), lead, address, title, style);
    dialog.ShowModal();
    return wxOK;
}

}  // namespace Tolvane
