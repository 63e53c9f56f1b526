/*
 * Runs the last wizard page, which logs the user on, and the function that chains all three pages.
 * Parameters travel forward by copying: each page's PrepareDialog takes what the page before it
 * gathered. The wizard makes a following page inside the callback of the current one, then runs it
 * modally after the current modal loop has ended. A page that is closed or cannot be prepared
 * stops the chain.
 */
#include "dialogs/TvInitialSetting3Dialog.h"
#include "dialogs/HandBackEnd.h"

#include "base/Trace.h"
#include "dialogs/CloseGuard.h"
#include "dialogs/ExchangeGuard.h"
#include "dialogs/KeyboardAccess.h"
#include "exchanges/Logon.h"
#include "platform/Seams.h"
#include "transport/Messages.h"

#include <memory>

namespace Tolvane {

TvInitialSetting3Dialog::TvInitialSetting3Dialog(wxWindow* parent)
    : TvInitialSetting3DialogDef(parent, wxID_ANY, wxEmptyString)
{
    m_bbJP->Hide();
    m_bbEN->Hide();
    KeepOpenWhileRunning(this, exchangeRunning_);
    FitPage();
    NameForScreenReaders(this, wxT("初期設定（端末登録完了）"));
}

TvInitialSetting3Dialog::~TvInitialSetting3Dialog() = default;

// Copies the values one by one, so the logon works on this page's own strings. The public key and
// "u" are left behind, as ExecLogon takes neither.
bool TvInitialSetting3Dialog::PrepareDialog(const TvInitialSetting2DialogParam& is2dp)
{
    SetReturnCode(0);
    is3dp.url = is2dp.url;
    is3dp.urlSve = is2dp.urlSve;
    is3dp.urlSvh = is2dp.urlSvh;
    is3dp.reqkey = is2dp.reqkey;
    is3dp.keyVersion = is2dp.keyVersion;
    is3dp.userId = is2dp.userId;
    is3dp.password = is2dp.password;
    TV_TRACE("url = %s, keyVersion = %s, userId = %s", is3dp.url, is3dp.keyVersion, is3dp.userId);
    // The page's one button takes Enter.
    m_btnStart->SetDefault();
    m_btnStart->SetFocus();
    return true;
}

void TvInitialSetting3Dialog::m_bbJPOnButtonClick(wxCommandEvent&) {}

void TvInitialSetting3Dialog::m_bbENOnButtonClick(wxCommandEvent&) {}

void TvInitialSetting3Dialog::m_btnStartOnButtonClick(wxCommandEvent&)
{
    FocusKeeper focus;
    ExchangeGuard guard(exchangeRunning_, {m_btnStart});
    if (!guard) return;
    // An out value of ExecLogon that is used only for the trace after a failure.
    bool requestSent = false;
    wxString errMsg;
    if (ExecLogon(is3dp.url, is3dp.urlSve, is3dp.urlSvh, is3dp.userId, is3dp.password, is3dp.reqkey,
                  is3dp.keyVersion, requestSent, errMsg)) {
        SetReturnCode(kInitialSettingDone);
        // Without a browser the pages close as after any finished setting
        // and the login dialog stays.
        EndAfterHandBack(this, kInitialSettingDone);
        return;
    }
    TV_TRACE("logon failed, requestSent = %d", requestSent);
    if (!errMsg.empty()) ShowTolvaneMessage(errMsg);
    focus.Refused(errMsg);
}

namespace {

// Top-level windows are released with Destroy() rather than delete, since wxWidgets may still have
// events pending for them. This deleter lets unique_ptr do so on each return path.
struct PageDestroyer {
    void operator()(wxWindow* page) const { page->Destroy(); }
};
template <typename Page>
using PagePtr = std::unique_ptr<Page, PageDestroyer>;

}  // namespace

void RunInitialSettingWizard(wxWindow* parent, const TvLoginDialogParam& ldp)
{
    TV_TRACE("redirectedUrl = %s", ldp.redirectedUrl);
    // Declared in page order, so the pages are destroyed in reverse order.
    // Each page is made and shown by the one before it as that one ends
    // (NextPage), then run modally here.
    PagePtr<TvInitialSetting1Dialog> page1(new TvInitialSetting1Dialog(parent));
    // Empty until the callback of the page before fills it; an empty pointer after that page's
    // loop means there is nothing to go on to.
    PagePtr<TvInitialSetting2Dialog> page2;
    PagePtr<TvInitialSetting3Dialog> page3;
    // The callbacks capture these local pointers by reference. That holds because they are set and
    // the modal loops run inside this function.
    page1->SetNextPage([&] {
        const picojson::value& reply = page1->GetParam().json;
        // Without an object there is no reply to read the key values from. page2 then stays empty,
        // and the check after ShowModal ends the wizard.
        if (!reply.is<picojson::object>()) {
            TV_TRACE("Error: the number request left no object.");
            return;
        }
        page2.reset(new TvInitialSetting2Dialog(parent));
        if (page2->PrepareDialog(page1->GetParam(), reply))
            page2->Show();
        else
            page2.reset();
    });
    if (!page1->PrepareDialog(ldp)) return;
    // Both conditions are needed: the return code tells that the step succeeded, and page2 tells
    // that the next page could be made.
    if (page1->ShowModal() != kInitialSettingDone || !page2) return;

    // Can be set only now, because page2 does not exist until the first page's callback has run.
    page2->SetNextPage([&] {
        page3.reset(new TvInitialSetting3Dialog(parent));
        if (page3->PrepareDialog(page2->GetParam()))
            page3->Show();
        else
            page3.reset();
    });
    if (page2->ShowModal() != kInitialSettingDone || !page3) return;

    page3->ShowModal();
    TV_TRACE("wizard ended, code = %d", page3->GetReturnCode());
}

}  // namespace Tolvane
