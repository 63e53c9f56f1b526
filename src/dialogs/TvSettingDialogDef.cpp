/*
 * Builds the whole control tree of the settings dialog in its constructor and wires the buttons
 * and check boxes to virtual handlers. The outer sizer stacks the main panel, an empty row and the
 * button panel. The main panel holds the browser group and the proxy group, and the latter nests
 * the server grid and the exclusion box. Windows belong to their wx parents, and sizers to the
 * window or sizer they are given to, so nothing is deleted by hand. Creation order matters too,
 * because wx derives the default tab order from it.
 */
#include "dialogs/TvSettingDialogDef.h"

#include "base/Scaling.h"
#include "platform/Platform.h"
#include <wx/statbox.h>

namespace Tolvane {

// The member pointers have no initial values in the class, so a control added to the header must
// be created here before anything reads it.
TvSettingDialogDef::TvSettingDialogDef(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                       const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style)
{
    Platform::UseToolkitCatalogue();
    KeepContentWhole(this);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* outer = new wxFlexGridSizer(3, 1, 0, 0);
    outer->AddGrowableCol(0);
    // Row 1 is the empty row added further down, so spare height gathers there and keeps the
    // buttons at the bottom edge.
    outer->AddGrowableRow(1);
    outer->SetFlexibleDirection(wxBOTH);
    outer->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);

    m_pnlMain = new wxPanel(this, wxID_ANY);
    auto* groups = new wxBoxSizer(wxVERTICAL);

    // Browser to start.
    auto* browserBox = new wxStaticBoxSizer(new wxStaticBox(m_pnlMain, wxID_ANY, wxT("起動ブラウザ")), wxVERTICAL);
    // The group's controls are children of the box, not of the panel, as wx advises for static box
    // sizers.
    wxWindow* browserParent = browserBox->GetStaticBox();
    m_chkUseDefaultBrowser = new wxCheckBox(browserParent, wxID_ANY, wxT("デフォルトブラウザを利用する"));
    browserBox->Add(m_chkUseDefaultBrowser, 0, wxALL, 5);
    m_stBrowserPath = new wxStaticText(browserParent, wxID_ANY, wxT("起動するブラウザの実行ファイルパス"));
    browserBox->Add(m_stBrowserPath, 0, wxALL, 5);
    auto* pathRow = new wxFlexGridSizer(0, 3, 0, 0);
    // Only the path field's column grows; the two buttons keep their width when the dialog is
    // widened.
    pathRow->AddGrowableCol(0);
    pathRow->SetFlexibleDirection(wxBOTH);
    pathRow->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    m_txtBrowserPath = new wxTextCtrl(browserParent, wxID_ANY, wxEmptyString);
    pathRow->Add(m_txtBrowserPath, 0, wxALL | wxEXPAND, 5);
    m_btnReferBrowserPath = new wxButton(browserParent, wxID_ANY, wxT("参照"));
    pathRow->Add(m_btnReferBrowserPath, 0, wxALL, 5);
    m_btnClearBrowserPath = new wxButton(browserParent, wxID_ANY, wxT("クリア"));
    pathRow->Add(m_btnClearBrowserPath, 0, wxALL, 5);
    browserBox->Add(pathRow, 0, wxEXPAND, 5);
    groups->Add(browserBox, 0, wxALL | wxEXPAND, 5);

    // Proxy server.
    auto* proxyBox = new wxStaticBoxSizer(new wxStaticBox(m_pnlMain, wxID_ANY, wxT("プロキシ サーバー")), wxVERTICAL);
    wxWindow* proxyParent = proxyBox->GetStaticBox();
    m_chkUseProxy = new wxCheckBox(proxyParent, wxID_ANY, wxT("プロキシの設定を利用する"));
    proxyBox->Add(m_chkUseProxy, 0, wxALL, 5);
    // Its room is kept while it is hidden, so nothing below moves when the box is ticked.
    m_stDesktopProxy = new wxStaticText(proxyParent, wxID_ANY, wxT("利用しないときは、デスクトップのプロキシ設定に従います。"));
    proxyBox->Add(m_stDesktopProxy, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 5);

    auto* serverBox = new wxStaticBoxSizer(new wxStaticBox(proxyParent, wxID_ANY, wxT("サーバー")), wxVERTICAL);
    wxWindow* serverParent = serverBox->GetStaticBox();
    // Twelve cells: a heading row, then one row for each addRow call.
    auto* grid = new wxFlexGridSizer(3, 4, 0, 0);
    grid->AddGrowableCol(1);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    m_stKind = new wxStaticText(serverParent, wxID_ANY, wxT("種類"));
    grid->Add(m_stKind, 0, wxALL, 5);
    m_stProxyAddress = new wxStaticText(serverParent, wxID_ANY, wxT("使用するプロキシのアドレス"));
    grid->Add(m_stProxyAddress, 0, wxALL, 5);
    // Fills the heading cell above the "：" column. Without it "ポート" would slide into that column
    // and the cells of the rows below would shift by one.
    grid->Add(0, 0, 1, wxEXPAND, 5);
    m_stProxyPort = new wxStaticText(serverParent, wxID_ANY, wxT("ポート"));
    grid->Add(m_stProxyPort, 0, wxALL, 5);

    // One row per protocol: kind label, address (grows), "：", port 60 pixels wide.
    auto addRow = [&](const wxString& kind, wxStaticText*& label, wxTextCtrl*& address, wxTextCtrl*& port) {
        // The parameters are references to the member pointers, so these assignments fill the
        // members themselves.
        label = new wxStaticText(serverParent, wxID_ANY, kind);
        grid->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        address = new wxTextCtrl(serverParent, wxID_ANY, wxEmptyString);
        grid->Add(address, 0, wxALL | wxEXPAND, 5);
        grid->Add(new wxStaticText(serverParent, wxID_ANY, wxT("：")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        // The -1 leaves the height to the control's default.
        port = new wxTextCtrl(serverParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(60, -1));
        grid->Add(port, 0, wxALL, 5);
    };
    addRow(wxT("HTTP"), m_stHttp, m_txtHttpProxyAddress, m_txtHttpProxyPort);
    addRow(wxT("Secure"), m_stSecure, m_txtHttpsProxyAddress, m_txtHttpsProxyPort);
    serverBox->Add(grid, 1, wxEXPAND, 5);

    m_chkUseSameProxy = new wxCheckBox(serverParent, wxID_ANY, wxT("すべてのプロトコルに同じプロキシ サーバーを使用する"));
    serverBox->Add(m_chkUseSameProxy, 0, wxALL, 5);
    proxyBox->Add(serverBox, 0, wxALL | wxEXPAND, 5);

    auto* excludeBox = new wxStaticBoxSizer(new wxStaticBox(proxyParent, wxID_ANY, wxT("例外")), wxVERTICAL);
    wxWindow* excludeParent = excludeBox->GetStaticBox();
    m_stExclude = new wxStaticText(excludeParent, wxID_ANY, wxT("次で始まるアドレスにはプロキシは使用しない"));
    excludeBox->Add(m_stExclude, 0, wxALL, 5);
    m_txtExcludeAddress = new wxTextCtrl(excludeParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                         wxTE_MULTILINE);
    excludeBox->Add(m_txtExcludeAddress, 1, wxALL | wxEXPAND, 5);
    m_stExcludeNote = new wxStaticText(excludeParent, wxID_ANY, wxT("セミコロン(;)を使用してエントリを分けてください。"));
    excludeBox->Add(m_stExcludeNote, 0, wxALL, 5);
    proxyBox->Add(excludeBox, 1, wxALL | wxEXPAND, 5);

    groups->Add(proxyBox, 1, wxALL | wxEXPAND, 5);
    m_pnlMain->SetSizer(groups);
    outer->Add(m_pnlMain, 1, wxEXPAND | wxALL, 5);

    outer->Add(0, 0, 1, wxEXPAND, 5);

    m_pnlButton = new wxPanel(this, wxID_ANY);
    auto* buttons = new wxFlexGridSizer(0, 4, 0, 0);
    // DUMP sits in the growing column but is not expanded, so it stays at the left while the spare
    // width pushes OK and "キャンセル" to the right.
    buttons->AddGrowableCol(0);
    buttons->SetFlexibleDirection(wxBOTH);
    buttons->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    m_btnDump = new wxButton(m_pnlButton, wxID_ANY, wxT("DUMP"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_btnDump->SetToolTip(wxT("メンテナンス用ダンプファイルを出力する"));
    buttons->Add(m_btnDump, 0, wxALL, 5);
    buttons->Add(0, 0, 1, wxEXPAND, 5);
    // Neither this button nor "キャンセル" has a stock ID such as wxID_OK, so wxDialog's built-in
    // handling of those IDs does not apply; closing is left to the bound handlers.
    m_btnOK = new wxButton(m_pnlButton, wxID_ANY, wxT("OK"));
    buttons->Add(m_btnOK, 0, wxALL, 5);
    m_btnCancel = new wxButton(m_pnlButton, wxID_ANY, wxT("キャンセル"));
    buttons->Add(m_btnCancel, 0, wxALL, 5);
    m_pnlButton->SetSizer(buttons);
    outer->Add(m_pnlButton, 1, wxEXPAND | wxALL, 5);

    SetSizer(outer);
    // The design size is the client area's: the decorations come on top of it.
    SetClientSize(size);
    Layout();
    // Centring follows the sizing, as the position is worked out from the size just set.
    Centre(wxBOTH);

    // A pointer to a virtual member calls the override of the object's real class, so these
    // bindings reach TvSettingDialog although they are made in the base constructor.
    m_chkUseDefaultBrowser->Bind(wxEVT_CHECKBOX, &TvSettingDialogDef::m_chkUseDefaultBrowserOnCheckBox, this);
    m_btnReferBrowserPath->Bind(wxEVT_BUTTON, &TvSettingDialogDef::m_btnReferBrowserPathOnButtonClick, this);
    m_btnClearBrowserPath->Bind(wxEVT_BUTTON, &TvSettingDialogDef::m_btnClearBrowserPathOnButtonClick, this);
    m_chkUseProxy->Bind(wxEVT_CHECKBOX, &TvSettingDialogDef::m_chkUseProxyOnCheckBox, this);
    m_chkUseSameProxy->Bind(wxEVT_CHECKBOX, &TvSettingDialogDef::m_chkUseSameProxyOnCheckBox, this);
    m_btnDump->Bind(wxEVT_BUTTON, &TvSettingDialogDef::m_btnDumpOnButtonClick, this);
    m_btnOK->Bind(wxEVT_BUTTON, &TvSettingDialogDef::m_btnOKOnButtonClick, this);
    m_btnCancel->Bind(wxEVT_BUTTON, &TvSettingDialogDef::m_btnCancelOnButtonClick, this);
}

}  // namespace Tolvane
