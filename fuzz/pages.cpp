// Page classification and the SAML relay form on any response body: the byte
// and the wide-text recognisers agree, and a form read from the page posts a
// body that carries exactly its two values.
#include "FuzzSupport.h"

#include "exchanges/TransitionHandOver.h"
#include "exchanges/TransitionPagesUtf8.h"
#include "transport/ServiceRequest.h"

// Drives one body through the byte, wide-text and Utf8Pages recognisers and stops at the first
// disagreement, so a new page class or recogniser has to behave alike in all of them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    const Tolvane::TargetPageClass kind = Tolvane::ClassifyTargetPage(body);
    FUZZ_CHECK(kind >= Tolvane::TargetPageTerminalRegistration && kind <= Tolvane::TargetPageOrdinary);

    const bool utf8 = Tolvane::IsValidUtf8(body);
    // A body that is not valid UTF-8 becomes an empty text, so the next check requires the byte
    // classifier to give it the same class as an empty page.
    const wxString page = utf8 ? Tolvane::Utf8BytesToText(body) : wxString();
    FUZZ_CHECK(Tolvane::ClassifyTargetPage(page) == kind);
    if (utf8) {
        FUZZ_CHECK(Tolvane::Utf8Pages::Classify(body) == kind);
        FUZZ_CHECK(Tolvane::IsTolvaneGatewaySite(page) == Tolvane::Utf8Pages::IsTolvaneGatewaySite(body));
        FUZZ_CHECK(Tolvane::IsTolvaneManagerSite(page) == Tolvane::Utf8Pages::IsTolvaneManagerSite(body));
        FUZZ_CHECK(Tolvane::IsLogonProcPage(page) == Tolvane::Utf8Pages::IsLogonProcPage(body));
        FUZZ_CHECK(Tolvane::IsAccountLogonPage(page) == Tolvane::Utf8Pages::IsAccountLogonPage(body));
        FUZZ_CHECK(Tolvane::IsSamlRelayPage(page) == Tolvane::Utf8Pages::IsSamlRelayPage(body));
    }

    Tolvane::SamlRelayForm form;
    if (Tolvane::ParseSamlRelayForm(body, form)) {
        const wxString post = Tolvane::BuildSamlPostBody(form);
        wxString relay, request;
        FUZZ_CHECK(post.StartsWith(wxT("RelayState="), &relay));
        const int amp = relay.Find(wxT("&SAMLRequest="));
        FUZZ_CHECK(amp != wxNOT_FOUND);
        // The 13 is the length of "&SAMLRequest=". The request takes everything up to the end, so
        // a third form field would show up as a further "&" in the check below.
        request = relay.Mid(amp + 13);
        relay = relay.Left(amp);
        FUZZ_CHECK(relay.Find(wxT('&')) == wxNOT_FOUND && request.Find(wxT('&')) == wxNOT_FOUND);
    }
    return 0;
}
