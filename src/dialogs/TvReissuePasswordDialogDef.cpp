/*
 * Lays out the two reissue pages on a shared base that puts a three-step breadcrumb at the top of
 * the input area. Each page's constructor creates the input sizer, has the base add the breadcrumb
 * panel, appends its own fields and only then gives the sizer to the input panel. The button row
 * and its bindings follow, and the frame's layout step comes last.
 */
#include "dialogs/TvPasswordFields.h"
#include "dialogs/TvReissuePasswordDialog.h"

namespace Tolvane {

TvReissuePasswordDialogDefBase::TvReissuePasswordDialogDefBase(wxWindow* parent, wxWindowID id,
                                                               const wxString& title, const wxPoint& pos,
                                                               const wxSize& size, long style)
    : TvDialogFrameDef(parent, id, title, pos, size, style)
{
}

TvReissuePasswordDialogDefBase::~TvReissuePasswordDialogDefBase() = default;

// Fills the base's breadcrumb members, which are null until this call. The last label is looked up
// recursively because it may sit in a nested sizer, and SetFlag replaces its flags as a whole, so
// wxALL is the only one left.
wxSizer* TvReissuePasswordDialogDefBase::BuildReissueInformation(wxSizer* input, int current)
{
    m_pnlInfomation = new wxPanel(m_pnlInput, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Three titles give three labels and the two arrows between them, so the indexes below run to
    // 2 for labels and 1 for arrows. A change in the number of steps must change these assignments
    // too.
    const TvBreadCrumb crumb = BuildBreadCrumb(
        m_pnlInfomation, sizer, {wxT("再発行メール送信"), wxT("パスワード再発行"), wxT("再発行完了")}, current);
    m_pnlBreadCrumb = crumb.m_pnlBreadCrumb;
    m_stTermReissueStart = crumb.labels[0];
    m_bmpRightTriangle1 = crumb.arrows[0];
    m_stTermReissuePassword = crumb.labels[1];
    m_bmpRightTriangle2 = crumb.arrows[1];
    m_stTermReissueEnd = crumb.labels[2];
    // The last step keeps its natural width inside its cell.
    m_pnlBreadCrumb->GetSizer()->GetItem(m_stTermReissueEnd, true)->SetFlag(wxALL);
    m_pnlInfomation->SetSizer(sizer);
    // The panel enters `input` before the method returns, so fields the caller adds later stand
    // below the breadcrumb.
    input->Add(m_pnlInfomation, 0, wxEXPAND, 0);
    // The panel already owns this sizer. The caller may add to it but must not delete it.
    return sizer;
}

TvReissuePassword1DialogDef::TvReissuePassword1DialogDef(wxWindow* parent, wxWindowID id, const wxString& title,
                                                         const wxPoint& pos, const wxSize& size, long style)
    : TvReissuePasswordDialogDefBase(parent, id, title, pos, size, style)
{
    auto* input = new wxBoxSizer(wxVERTICAL);
    // Step 0 marks the mail request as current. The call must come before the text below is
    // created, because it creates the panel that is the text's parent.
    wxSizer* information = BuildReissueInformation(input, 0);
    m_stInfomation1 = new wxStaticText(m_pnlInfomation, wxID_ANY,
                                       wxT("登録した端末からのみパスワードの再発行が可能です。 "), wxDefaultPosition,
                                       wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    // Goes into the information panel's sizer, not `input`, so the note sits directly under the
    // breadcrumb.
    information->Add(m_stInfomation1, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    AddLabelledField(m_pnlInput, input, wxT("ユーザID："), 0, m_stUserID, m_txtUserID);
    m_pnlInput->SetSizer(input);

    AddActionButtons(m_pnlButton, wxT("再発行メール送信"), m_btnSendMail, m_btnClose);
    m_btnSendMail->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_btnSendMailOnButtonClick(e); });
    m_btnClose->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_btnCloseOnButtonClick(e); });

    FinishFrameLayout();
}

TvReissuePassword1DialogDef::~TvReissuePassword1DialogDef() = default;

TvReissuePassword2DialogDef::TvReissuePassword2DialogDef(wxWindow* parent, wxWindowID id, const wxString& title,
                                                         const wxPoint& pos, const wxSize& size, long style)
    : TvReissuePasswordDialogDefBase(parent, id, title, pos, size, style)
{
    auto* input = new wxBoxSizer(wxVERTICAL);
    // Step 1 marks the password entry as current. The returned sizer is not needed, as this page
    // adds no note.
    BuildReissueInformation(input, 1);
    AddLabelledField(m_pnlInput, input, wxT("ユーザID："), 0, m_stUserID, m_txtUserID);
    // The label border of 5 adds to the 5 below the field before it, so 10 separate the user ID
    // field from this label, while 5 separate the label from its own field.
    AddLabelledField(m_pnlInput, input, wxT("新パスワード："), wxTE_PASSWORD, m_stNewPassword, m_txtNewPassword, 5);
    AddLabelledField(m_pnlInput, input, wxT("新パスワード(確認)："), wxTE_PASSWORD, m_stNewPassword2,
                     m_txtNewPassword2, 5);
    m_pnlInput->SetSizer(input);

    AddActionButtons(m_pnlButton, wxT("パスワード再発行"), m_btnReissue, m_btnClose);
    m_btnReissue->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_btnReissueOnButtonClick(e); });
    m_btnClose->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_btnCloseOnButtonClick(e); });

    // Both panels are filled and the buttons bound by now, so the frame lays out the finished
    // page.
    FinishFrameLayout();
}

TvReissuePassword2DialogDef::~TvReissuePassword2DialogDef() = default;

}  // namespace Tolvane
