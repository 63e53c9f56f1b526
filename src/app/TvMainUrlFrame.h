// The main window: address box with favourite and recently used addresses,
// the favourite star, go, and the menu (clear history, settings, version check, About).
#pragma once

#include "app/TvMainUrlFrameDef.h"

#include <picojson.h>
#include <wx/weakref.h>

namespace Tolvane {

class TvMainUrlFrame : public TvMainUrlFrameDef {
public:
    /// Builds and scales the window, sets its icon, reads the settings file and
    /// puts the first favourite (else the latest address) into the box. The
    /// drop-down list is filled once the event loop runs, after the window shows.
    explicit TvMainUrlFrame(wxWindow* parent);

    /// Rebuilds the drop-down list from the settings record (favourites, then
    /// history) keeping the box text; returns the number of items.
    int UpdateUrlList();

    /// Runs the transition for one address and acts on its result: records the
    /// address in the history and opens the dialog the service asks for, or
    /// shows the message of a failed transition.
    void OpenTargetUrl(const wxString& url);

    /// Puts an address into the box and sends it as the go button does (the
    /// address given on the command line). One longer than the box takes is
    /// refused with a notice, never cut.
    void SendAddress(const wxString& url);

    /// Whether the text now in the address box is one of the favourites.
    bool IsFavorite() const { return m_isFavorite; }

protected:
    void m_bcbUrlOnCombobox(wxCommandEvent& event) override;
    void m_bcbUrlOnText(wxCommandEvent& event) override;
    void m_bcbUrlOnTextEnter(wxCommandEvent& event) override;
    void m_btnFavoriteOnButtonClick(wxCommandEvent& event) override;
    void m_btnGoOnButtonClick(wxCommandEvent& event) override;
    void m_btnMenuOnButtonClick(wxCommandEvent& event) override;
    void m_mniClearHistoryOnMenuSelection(wxCommandEvent& event) override;
    void m_mniConfigOnMenuSelection(wxCommandEvent& event) override;
    void m_mniVersionCheckOnMenuSelection(wxCommandEvent& event) override;
    void m_mniAboutOnMenuSelection(wxCommandEvent& event) override;

    /// Opens the service dialog for a page kind of the transition (1 login,
    /// 2 terminal registration, 3 second password reissue page, kAccountPage
    /// the account settings) with the page's JSON object; any other kind opens nothing.
    virtual void OpenServiceDialog(int pageKind, const wxString& url, const wxString& redirectedUrl,
                                   const picojson::value& json);

    /// Page kind the frame uses for the account setting dialog (transition result 4).
    static constexpr int kAccountPage = 4;

private:
    /// Adds the address at the front of the history unless it is there, writes
    /// the settings file and refreshes the list.
    void RecordHistory(const wxString& url);
    /// Writes the settings record, then tells the user if it cannot be saved.
    void SaveSettings();
    /// Tells the user once that the settings file could not be read and is
    /// therefore left alone: changes of this run are not saved.
    void NoticeUnsavedSettings();
    /// The start's list, unless a change has filled it already; the first item
    /// is chosen as long as the box still shows it.
    void FillListAtStart();
    /// Shows the filled or outline star for m_isFavorite.
    void UpdateFavoriteButton();
    /// Opens the menu under the menu button, where a keyboard user looks for it.
    void PopupMenuUnderButton();
    /// Shift+F10 and the Menu key open the menu from anywhere in the window.
    void OnMenuKey(wxKeyEvent& event);
    /// The box refused a paste or a key past its limit: the user is told the
    /// address is too long (nothing of it was taken, nothing is opened).
    void OnAddressTooLong(wxCommandEvent& event);
    /// Closing the window ends the client: a change an earlier save had to
    /// keep back is saved once more, or the user is told it is lost.
    void OnClose(wxCloseEvent& event);

    bool m_isFavorite = false;
    /// The drop-down list has been filled from the settings record.
    bool listFilled_ = false;
    /// A transition started by go or Enter is running.
    bool goRunning_ = false;
    /// The too-long notice is on its way (OnAddressTooLong).
    bool tooLongNoticeDue_ = false;
    /// The menu button was last pressed with the mouse (not from the keyboard).
    bool menuByMouse_ = false;
    /// Where the focus was when the menu opened: its items' dialogs return it there.
    wxWeakRef<wxWindow> focusBeforeMenu_;
};

}  // namespace Tolvane
