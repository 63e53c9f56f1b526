// The two pages of the password reissue: the first asks for the user ID and
// has the service mail a one-time link; the second, opened from that link,
// sets the new password. Both end the client when they succeed.
#pragma once

#include "dialogs/TvDialogFrame.h"

#include <picojson.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace Tolvane {

/// What both reissue pages lay out alike: the frame and, at the top of the
/// input area, the breadcrumb of the reissue's three steps.
class TvReissuePasswordDialogDefBase : public TvDialogFrameDef {
public:
    TvReissuePasswordDialogDefBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                   const wxSize& size, long style);
    ~TvReissuePasswordDialogDefBase() override;

protected:
    wxPanel* m_pnlInfomation = nullptr;
    wxPanel* m_pnlBreadCrumb = nullptr;
    wxStaticText* m_stTermReissueStart = nullptr;
    wxStaticBitmap* m_bmpRightTriangle1 = nullptr;
    wxStaticText* m_stTermReissuePassword = nullptr;
    wxStaticBitmap* m_bmpRightTriangle2 = nullptr;
    wxStaticText* m_stTermReissueEnd = nullptr;

    /// Builds m_pnlInfomation with the breadcrumb (`current` the 0-based
    /// current step) into `input`; returns the panel's sizer for what follows.
    wxSizer* BuildReissueInformation(wxSizer* input, int current);
};

/// Layout of the first page; every handler only lets the event go on.
class TvReissuePassword1DialogDef : public TvReissuePasswordDialogDefBase {
public:
    TvReissuePassword1DialogDef(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(420, 280),
                                long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    ~TvReissuePassword1DialogDef() override;

protected:
    wxStaticText* m_stInfomation1 = nullptr;
    wxStaticText* m_stUserID = nullptr;
    wxTextCtrl* m_txtUserID = nullptr;
    wxButton* m_btnSendMail = nullptr;
    wxButton* m_btnClose = nullptr;

    virtual void m_btnSendMailOnButtonClick(wxCommandEvent& event) { event.Skip(); }
    virtual void m_btnCloseOnButtonClick(wxCommandEvent& event) { event.Skip(); }
};

/// Layout of the second page; every handler only lets the event go on.
class TvReissuePassword2DialogDef : public TvReissuePasswordDialogDefBase {
public:
    TvReissuePassword2DialogDef(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(420, 380),
                                long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    ~TvReissuePassword2DialogDef() override;

protected:
    wxStaticText* m_stUserID = nullptr;
    wxTextCtrl* m_txtUserID = nullptr;
    wxStaticText* m_stNewPassword = nullptr;
    wxTextCtrl* m_txtNewPassword = nullptr;
    wxStaticText* m_stNewPassword2 = nullptr;
    wxTextCtrl* m_txtNewPassword2 = nullptr;
    wxButton* m_btnReissue = nullptr;
    wxButton* m_btnClose = nullptr;

    virtual void m_btnReissueOnButtonClick(wxCommandEvent& event) { event.Skip(); }
    virtual void m_btnCloseOnButtonClick(wxCommandEvent& event) { event.Skip(); }
};

/// The first screen's parameters (`rp1dp`).
struct TvReissuePassword1DialogParam {
    wxString url;            ///< the address the user chose
    wxString redirectedUrl;  ///< the address finally reached
    wxString urlSvh;         ///< "url/svh"
    wxString urlSve;         ///< "url/sve", a path below redirectedUrl's scheme and host
    wxString keyVersion;     ///< "version"
};

/// The second screen's parameters (`rp2dp`).
struct TvReissuePassword2DialogParam {
    wxString url;            ///< the mailed address the user opened
    wxString redirectedUrl;  ///< the address finally reached
    wxString urlSvh;         ///< "url/svh"
    wxString urlSve;         ///< "url/sve", the full endpoint address
    wxString chk;            ///< "chk", the enciphered password policy
    wxString pparam;         ///< "p", the mailed link's parameter
    wxString keyVersion;     ///< "version"
};

class TvReissuePassword1Dialog : public TvReissuePassword1DialogDef {
public:
    explicit TvReissuePassword1Dialog(wxWindow* parent);
    ~TvReissuePassword1Dialog() override;

    /// Keeps the screen's parameters. Always true.
    bool PrepareDialog(const wxString& url, const wxString& redirectedUrl, const picojson::value& json);
    /// Fills `rp1dp` from the screen's JSON object; checks nothing.
    void PrepareStruct(const wxString& url, const wxString& redirectedUrl, const picojson::value& json);

    const TvReissuePassword1DialogParam& GetParam() const { return rp1dp; }

protected:
    void m_bbJPOnButtonClick(wxCommandEvent& event) override;
    void m_bbENOnButtonClick(wxCommandEvent& event) override;
    void m_btnSendMailOnButtonClick(wxCommandEvent& event) override;
    void m_btnCloseOnButtonClick(wxCommandEvent& event) override;

private:
    TvReissuePassword1DialogParam rp1dp;
    bool exchangeRunning_ = false;
};

class TvReissuePassword2Dialog : public TvReissuePassword2DialogDef {
public:
    explicit TvReissuePassword2Dialog(wxWindow* parent);
    ~TvReissuePassword2Dialog() override;

    /// Keeps the screen's parameters. Always true.
    bool PrepareDialog(const wxString& url, const wxString& redirectedUrl, const picojson::value& json);
    /// Fills `rp2dp` from the screen's JSON object; checks nothing.
    void PrepareStruct(const wxString& url, const wxString& redirectedUrl, const picojson::value& json);

    const TvReissuePassword2DialogParam& GetParam() const { return rp2dp; }

protected:
    void m_bbJPOnButtonClick(wxCommandEvent& event) override;
    void m_bbENOnButtonClick(wxCommandEvent& event) override;
    void m_btnReissueOnButtonClick(wxCommandEvent& event) override;
    void m_btnCloseOnButtonClick(wxCommandEvent& event) override;

private:
    TvReissuePassword2DialogParam rp2dp;
    bool exchangeRunning_ = false;
};

/// Removes the first history entry equal to `url` from the settings record and
/// saves it, so no later save brings the spent link back. True when an entry
/// was removed.
bool ForgetUsedReissueAddress(const wxString& url);

}  // namespace Tolvane
