// The account settings' first page: the sign-on hand-over recognition and the
// link it leads to, on any page.
#include "FuzzSupport.h"

#include "exchanges/AccountSetting.h"
#include "exchanges/ExchangeSteps.h"
#include "exchanges/TransitionHandOver.h"
#include "transport/ServiceRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string page(reinterpret_cast<const char*>(data), size);
    if (Tolvane::IsAccountSignOnPage(page)) FUZZ_CHECK(page.find("<title>Tolvane</title>") != std::string::npos);

    wxString link;
    if (!Tolvane::FindManagerLink(Tolvane::Utf8BytesToText(page), link)) return 0;
    // Joined to a host, the link names that host and no other.
    wxString address, errMsg;
    if (Tolvane::JoinServiceAddress(wxT("https://sso.example"), link, address, errMsg)) {
        FUZZ_CHECK(address.StartsWith(wxT("https://sso.example/")) && !address.StartsWith(wxT("https://sso.example//")));
        FUZZ_CHECK(errMsg.empty());
    } else {
        FUZZ_CHECK(!errMsg.empty());
    }
    return 0;
}
