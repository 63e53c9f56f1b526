// Layout of the main window: the address box with its three picture buttons
// and the pop-up menu. Holds no behaviour; TvMainUrlFrame overrides the handlers.
#pragma once

#include <wx/bitmap.h>
#include <wx/bmpbuttn.h>
#include <wx/bmpcbox.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>

namespace Tolvane {

class TvMainUrlFrameDef : public wxFrame {
public:
    /// Builds the controls: a 581 x 75 frame titled "Tolvane Windows Client",
    /// centred on the screen, without minimise and maximise boxes.
    explicit TvMainUrlFrameDef(wxWindow* parent, wxWindowID id = wxID_ANY,
                               const wxString& title = wxGetTranslation(wxT("Tolvane Windows Client")),
                               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(581, 75),
                               long style = wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER | wxSYSTEM_MENU |
                                            wxTAB_TRAVERSAL);
    ~TvMainUrlFrameDef() override;

protected:
    wxBitmapComboBox* m_bcbUrl;
    wxBitmapButton* m_btnFavorite;
    wxBitmapButton* m_btnGo;
    wxBitmapButton* m_btnMenu;
    wxMenu* m_mnuMenu;
    wxMenuItem* m_mniClearHistory;
    wxMenuItem* m_mniConfig;
    wxMenuItem* m_mniVersionCheck;
    wxMenuItem* m_mniAbout;

    // Handlers in slot order; each only lets the event go on.
    /// An item was picked from the list.
    virtual void m_bcbUrlOnCombobox(wxCommandEvent& event) { event.Skip(); }
    /// The box text changed.
    virtual void m_bcbUrlOnText(wxCommandEvent& event) { event.Skip(); }
    /// Enter was pressed in the box.
    virtual void m_bcbUrlOnTextEnter(wxCommandEvent& event) { event.Skip(); }
    /// The star was clicked.
    virtual void m_btnFavoriteOnButtonClick(wxCommandEvent& event) { event.Skip(); }
    /// Go was clicked.
    virtual void m_btnGoOnButtonClick(wxCommandEvent& event) { event.Skip(); }
    /// The menu button was clicked.
    virtual void m_btnMenuOnButtonClick(wxCommandEvent& event) { event.Skip(); }
    /// "履歴をクリア" was chosen.
    virtual void m_mniClearHistoryOnMenuSelection(wxCommandEvent& event) { event.Skip(); }
    /// "設定..." was chosen.
    virtual void m_mniConfigOnMenuSelection(wxCommandEvent& event) { event.Skip(); }
    /// "バージョン確認..." was chosen.
    virtual void m_mniVersionCheckOnMenuSelection(wxCommandEvent& event) { event.Skip(); }
    /// "About..." was chosen.
    virtual void m_mniAboutOnMenuSelection(wxCommandEvent& event) { event.Skip(); }

private:
    /// Pops the menu up where the right mouse button was pressed on the background.
    void TvMainUrlFrameDefOnContextMenu(wxMouseEvent& event);
};

}  // namespace Tolvane
