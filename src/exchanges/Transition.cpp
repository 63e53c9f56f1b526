#include "exchanges/Transition.h"

#include "base/Settings.h"
#include "base/Trace.h"
#include "exchanges/ExchangeSteps.h"
#include "exchanges/TransitionHandOver.h"
#include "exchanges/TransitionPagesUtf8.h"
#include "exchanges/TypedAddress.h"
#include "platform/BrowserAddress.h"
#include "platform/Platform.h"
#include "platform/Seams.h"
#include "transport/CurlHolder.h"
#include "transport/JsonReply.h"
#include "transport/Messages.h"
#include "transport/ServiceRequest.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>

#include <ostream>
#include <streambuf>
#include <string>

namespace Tolvane {

const wchar_t* const kTransitionFailedMessage =
    L"M:接続先から認証システムのページを正しく受け取れませんでした。";

namespace {

/// The common transfer options of every request of the transition.
void SetTransferOptions(CURL* curl, const wxString& address)
{
    SetCurlUrl(curl, address);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, callbackProgress);
}

/// A stream that appends to a string the caller owns: the page is received
/// straight into its one buffer instead of a stream's own and then copied.
class AppendingStreamBuf : public std::streambuf {
public:
    explicit AppendingStreamBuf(std::string& target) : target_(target) {}

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        target_ += traits_type::to_char_type(c);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        target_.append(s, static_cast<size_t>(n));
        return n;
    }
    // tellp() asks here: the write callback bounds the body by what is held.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override
    {
        if (off != 0 || dir != std::ios_base::cur || !(which & std::ios_base::out)) return pos_type(off_type(-1));
        return pos_type(static_cast<off_type>(target_.size()));
    }

private:
    std::string& target_;
};

/// The first request. False when the transfer or the HTTP status was refused
/// (the message has been shown). A session without a handle yields an empty body.
bool FetchTargetPage(const wxString& url, std::string& body, wxString& redirectedUrl)
{
    CurlHolder session;
    if (session.curl == nullptr) {
        TV_TRACE("no HTTP session; the page counts as empty");
        redirectedUrl = url;
        return true;
    }
    body.clear();
    AppendingStreamBuf sink(body);
    std::ostream buffer(&sink);
    wxString headerText;
    lastLocation.clear();
    SetTransferOptions(session.curl, url);
    curl_easy_setopt(session.curl, CURLOPT_WRITEFUNCTION, callbackWrite2);
    curl_easy_setopt(session.curl, CURLOPT_WRITEDATA, static_cast<std::ostream*>(&buffer));
    curl_easy_setopt(session.curl, CURLOPT_HEADERFUNCTION, callbackWriteWithStoreLastLocation);
    curl_easy_setopt(session.curl, CURLOPT_HEADERDATA, &headerText);
    SetProxySettings(session.curl, url);
    const CURLcode res = MyCurlEasyPerformForRetry(session.curl);
    TV_TRACE("res = %d", static_cast<int>(res));
    if (!CheckCollectedTransferAndShowMessage(res, kPageTooLargeMessage)) return false;

    long responseCode = 0;
    long redirectCount = 0;
    char* effective = nullptr;
    curl_easy_getinfo(session.curl, CURLINFO_RESPONSE_CODE, &responseCode);
    curl_easy_getinfo(session.curl, CURLINFO_REDIRECT_COUNT, &redirectCount);
    curl_easy_getinfo(session.curl, CURLINFO_EFFECTIVE_URL, &effective);
    redirectedUrl = ResolveRedirectedUrl(url, redirectCount, headerText,
                                         effective ? Platform::FromAnsi(effective) : url);
    TV_TRACE("responseCode = %ld, redirectCount = %ld, redirectedUrl = %s", responseCode,
             redirectCount, redirectedUrl);
    return CheckHttpCodeAndShowMessage(responseCode);
}

/// The hand-over request on its own session: a post when `postBody` is given,
/// else a get. The answer is collected as text in the ANSI code page.
struct HandOverAnswer {
    CURLcode res = CURLE_FAILED_INIT;
    long responseCode = 0;
    wxString page;
};

HandOverAnswer SendHandOver(const wxString& address, const wxString* postBody)
{
    HandOverAnswer answer;
    CurlHolder session;
    if (session.curl == nullptr) {
        TV_TRACE("no HTTP session for the hand-over");
        return answer;
    }
    // libcurl does not copy the body; it must outlive the transfer.
    const std::string body = postBody ? Platform::ToAnsi(*postBody) : std::string();
    SetTransferOptions(session.curl, address);
    if (postBody) curl_easy_setopt(session.curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(session.curl, CURLOPT_WRITEFUNCTION, callbackWrite);
    curl_easy_setopt(session.curl, CURLOPT_WRITEDATA, &answer.page);
    SetProxySettings(session.curl, address);
    answer.res = MyCurlEasyPerformForRetry(session.curl);
    curl_easy_getinfo(session.curl, CURLINFO_RESPONSE_CODE, &answer.responseCode);
    TV_TRACE("loginPerformed = true, res = %d, responseCode = %ld", static_cast<int>(answer.res),
             answer.responseCode);
    return answer;
}

/// Reads a service page's JSON (with the version gate); `onSuccess` when it is usable.
TransitionResult ReadServicePage(wxWindow* parent, const wxString& page, picojson::value& json,
                                 wxString& messageId, wxString& message, TransitionResult onSuccess)
{
    if (ParseJsonAndSendErrorMessage(parent, page, json, messageId, message, true)) return onSuccess;
    TV_TRACE("messageId = %s", messageId);
    return TransitionFailed;
}

/// The same for the first response, read from its bytes: a wide copy of a
/// large page would take four bytes a character before the parse even starts.
TransitionResult ReadServicePage(wxWindow* parent, const std::string& body, picojson::value& json,
                                 wxString& messageId, wxString& message, TransitionResult onSuccess)
{
    if (ParseUtf8JsonAndSendErrorMessage(parent, body, json, messageId, message, true)) return onSuccess;
    TV_TRACE("messageId = %s", messageId);
    return TransitionFailed;
}

TransitionResult EvaluateHandOver(wxWindow* parent, const HandOverAnswer& answer, picojson::value& json,
                                  wxString& messageId, wxString& message, int& pageKind)
{
    if (!CheckCollectedTransferAndShowMessage(answer.res, kPageTooLargeMessage)) return TransitionFailed;
    if (!CheckHttpCodeAndShowMessage(answer.responseCode)) return TransitionFailed;
    if (!IsLogonProcPage(answer.page)) {
        TV_TRACE("the hand-over was not answered by the logon page");
        return TransitionFailed;
    }
    pageKind = PageKindLogin;
    return ReadServicePage(parent, answer.page, json, messageId, message, TransitionOpenDialog);
}

TransitionResult RunTransition(wxWindow* parent, const wxString& url, picojson::value& json,
                               wxString& messageId, wxString& message, int& pageKind,
                               wxString& redirectedUrl)
{
    std::string body;
    if (!FetchTargetPage(url, body, redirectedUrl)) return TransitionFailed;
    if (!IsValidUtf8(body)) {
        TV_TRACE("the page is not UTF-8; it counts as empty");
        body.clear();
    }
    const TargetPageClass kind = Utf8Pages::Classify(body);
    TV_TRACE("page class = %d", static_cast<int>(kind));
    if (kind == TargetPageOrdinary) {
        OpenBrowserForNextTransition(url);
        return TransitionOpenedInBrowser;
    }

    switch (kind) {
        case TargetPageTerminalRegistration:
            pageKind = PageKindTerminalRegistration;
            return ReadServicePage(parent, body, json, messageId, message, TransitionOpenDialog);
        case TargetPageReissuePassword:
            pageKind = PageKindReissuePassword2;
            return ReadServicePage(parent, body, json, messageId, message, TransitionOpenDialog);
        case TargetPageAccountLogon:
            return ReadServicePage(parent, body, json, messageId, message, TransitionOpenAccountSetting);
        case TargetPageLogon:
            pageKind = PageKindLogin;
            return ReadServicePage(parent, body, json, messageId, message, TransitionOpenDialog);
        default:
            break;
    }

    const wxString page = Utf8BytesToText(body);

    HandOverAnswer answer;
    if (kind == TargetPageGateway) {
        wxString action;
        if (!FindGatewayAction(page, action)) return TransitionNothingDone;
        const wxString newUrl = BuildHandOverUrl(url, action, redirectedUrl);
        const wxString postopt = BuildGatewayPostBody(url);
        answer = SendHandOver(newUrl, &postopt);
    } else if (kind == TargetPageManagerSite) {
        wxString link;
        if (!FindManagerLink(page, link)) return TransitionNothingDone;
        const wxString newUrl = BuildHandOverUrl(url, link, redirectedUrl);
        answer = SendHandOver(newUrl, nullptr);
    } else {
        SamlRelayForm form;
        if (!ParseSamlRelayForm(body, form)) return TransitionFailed;
        const wxString postParam = BuildSamlPostBody(form);
        answer = SendHandOver(form.action, &postParam);
        redirectedUrl = form.action;
    }
    return EvaluateHandOver(parent, answer, json, messageId, message, pageKind);
}

}  // namespace

TransitionResult TransitionByTargetSite(wxWindow* parent, const wxString& url, picojson::value& json,
                                        wxString& messageId, wxString& message, int& pageKind,
                                        wxString& redirectedUrl)
{
    TV_TRACE("url = %s", url);
    pageKind = PageKindNone;
    // Nothing is fetched from an address that is not the one the user sees.
    const wxString refusal = CheckTypedAddress(url);
    if (!refusal.empty()) {
        message = refusal;
        return TransitionFailed;
    }
    // A hand-over the service did not answer with its page, or a page the client cannot
    // read, would otherwise leave the user looking at an unchanged window.
    FailureNotice notice(message, kTransitionFailedMessage);
    TransitionResult result = TransitionNothingDone;
    try {
        // Typed without a scheme, the address is fetched as http, and so it is
        // handed over, joined with the service's paths and opened.
        result = RunTransition(parent, TypedAddressWithScheme(url), json, messageId, message, pageKind,
                               redirectedUrl);
        if (result != TransitionFailed) notice.Succeed();
    } catch (...) {
        TV_TRACE("catch(...)");
        Seams::MessageBox(wxT("catch(...)"), wxT("Message"), wxOK | wxCENTRE, parent);
        result = TransitionNothingDone;
    }
    TV_TRACE("result = %d, pageKind = %d, redirectedUrl = %s", static_cast<int>(result), pageKind,
             redirectedUrl);
    return result;
}

namespace {
// Set when nothing could open the last hand-back address; read by the dialogs
// that would otherwise end the program and take the address away with it.
bool g_browserStartFailed = false;

// Nothing opened the address: it is shown whole, where it can be copied, so
// the user can open it by hand.
void ShowNoBrowserMessage(const wxString& url)
{
    g_browserStartFailed = true;
    TV_TRACE("no browser: the address is shown");
    Seams::AddressBox(wxT("ブラウザを起動できませんでした。\n次のアドレスをブラウザで開いて下さい。"), url,
                      wxT("メッセージ"), wxOK | wxICON_EXCLAMATION | wxCENTRE, nullptr);
}

}  // namespace

bool LastBrowserStartFailed()
{
    return g_browserStartFailed;
}

bool OpenBrowserForNextTransition(const wxString& url)
{
    TV_TRACE("url = %s", url);
    g_browserStartFailed = false;
    if (!IsBrowserAddress(url)) {
        // An option, another scheme or a relative text would reach a browser's
        // command line or the desktop's opener: neither is asked.
        TV_TRACE("refused: not an absolute http or https address with a host");
        ShowNoBrowserMessage(url);
        return false;
    }
    const wxString browser = GetTvProgSettings(0).defaultBrowserPath;
    if (!browser.empty() && wxFileName::Exists(browser, wxFILE_EXISTS_REGULAR)) {
        if (Seams::StartBrowser(browser, url)) {
            TV_TRACE("started %s", browser);
            return true;
        }
        // A configured browser that cannot be started must not leave the user
        // with nothing: the system's browser opens the address instead.
        TV_TRACE("could not start %s", browser);
    }
    if (!Seams::StartBrowser(wxEmptyString, url)) {
        // Nothing could open the address: show it, so the user can open it by hand.
        TV_TRACE("no browser could be started");
        ShowNoBrowserMessage(url);
    }
    return false;
}

}  // namespace Tolvane
