#include "app/TvMainUrlFrameDef.h"

#include "app/Pictures.h"
#include "base/Scaling.h"
#include "platform/Platform.h"

namespace Tolvane {

namespace {

// The address box stretches with the window, so its wanted width must not
// follow its rows: wx measures every row's text for it (hundreds of
// addresses, time that grows with the list) and one long favourite would make
// the window wider than the screen. Its height is GTK's own, as before.
class AddressBox : public wxBitmapComboBox {
public:
    using wxBitmapComboBox::wxBitmapComboBox;

protected:
    wxSize DoGetBestSize() const override
    {
        // What wx gives a box without rows: 80 pixels of text.
        wxSize best = GetSizeFromTextSize(80);
        const int taller = GetBitmapSize().y - GetCharHeight();
        if (taller > 0) best.y += taller;
        return best;
    }
};

}  // namespace

TvMainUrlFrameDef::TvMainUrlFrameDef(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                     const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style)
{
    // The font configuration read beside the frame's theme, before the first text.
    Platform::AwaitFontsAside();
    KeepContentWhole(this);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* grid = new wxFlexGridSizer(0, 4, 0, 0);
    grid->AddGrowableCol(0);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);

    m_bcbUrl = new AddressBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                              wxTE_PROCESS_ENTER);
    grid->Add(m_bcbUrl, 0, wxBOTTOM | wxEXPAND | wxLEFT | wxTOP, 5);

    m_btnFavorite = new wxBitmapButton(this, wxID_ANY, GetPicture(Picture::StarOutline));
    grid->Add(m_btnFavorite, 0, wxBOTTOM | wxLEFT | wxTOP, 5);

    m_btnGo = new wxBitmapButton(this, wxID_ANY, GetPicture(Picture::Go));
    grid->Add(m_btnGo, 0, wxBOTTOM | wxRIGHT | wxTOP, 5);

    m_btnMenu = new wxBitmapButton(this, wxID_ANY, GetPicture(Picture::Menu));
    grid->Add(m_btnMenu, 0, wxALL, 5);

    m_mnuMenu = new wxMenu();
    m_mniClearHistory = m_mnuMenu->Append(wxID_ANY, wxT("履歴をクリア"));
    m_mniConfig = m_mnuMenu->Append(wxID_ANY, wxT("設定..."));
    m_mniVersionCheck = m_mnuMenu->Append(wxID_ANY, wxT("バージョン確認..."));
    m_mniAbout = m_mnuMenu->Append(wxID_ANY, wxT("About..."));

    SetSizer(grid);
    // The design size is the client area's: the decorations come on top of it.
    SetClientSize(size);
    Layout();
    Centre(wxBOTH);

    m_bcbUrl->Bind(wxEVT_COMBOBOX, &TvMainUrlFrameDef::m_bcbUrlOnCombobox, this);
    m_bcbUrl->Bind(wxEVT_TEXT, &TvMainUrlFrameDef::m_bcbUrlOnText, this);
    m_bcbUrl->Bind(wxEVT_TEXT_ENTER, &TvMainUrlFrameDef::m_bcbUrlOnTextEnter, this);
    m_btnFavorite->Bind(wxEVT_BUTTON, &TvMainUrlFrameDef::m_btnFavoriteOnButtonClick, this);
    m_btnGo->Bind(wxEVT_BUTTON, &TvMainUrlFrameDef::m_btnGoOnButtonClick, this);
    m_btnMenu->Bind(wxEVT_BUTTON, &TvMainUrlFrameDef::m_btnMenuOnButtonClick, this);
    // Menu events of a pop-up reach the window that popped it up.
    Bind(wxEVT_MENU, &TvMainUrlFrameDef::m_mniClearHistoryOnMenuSelection, this, m_mniClearHistory->GetId());
    Bind(wxEVT_MENU, &TvMainUrlFrameDef::m_mniConfigOnMenuSelection, this, m_mniConfig->GetId());
    Bind(wxEVT_MENU, &TvMainUrlFrameDef::m_mniVersionCheckOnMenuSelection, this, m_mniVersionCheck->GetId());
    Bind(wxEVT_MENU, &TvMainUrlFrameDef::m_mniAboutOnMenuSelection, this, m_mniAbout->GetId());
    Bind(wxEVT_RIGHT_DOWN, &TvMainUrlFrameDef::TvMainUrlFrameDefOnContextMenu, this);
}

TvMainUrlFrameDef::~TvMainUrlFrameDef() { delete m_mnuMenu; }

void TvMainUrlFrameDef::TvMainUrlFrameDefOnContextMenu(wxMouseEvent& event)
{
    PopupMenu(m_mnuMenu, event.GetPosition());
}

}  // namespace Tolvane
