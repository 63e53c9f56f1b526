// The hand-over's address builder, post body, link finders and the redirect
// resolution on any addresses, pages and header texts.
#include "FuzzSupport.h"

#include "exchanges/TransitionHandOver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto p = FuzzSupport::Pieces(data, size, 5);
    const wxString url = FuzzSupport::Text(p[0]);
    const wxString target = FuzzSupport::Text(p[1]);
    const wxString headers = FuzzSupport::Text(p[2]);
    const wxString effective = FuzzSupport::Text(p[3]);
    const long redirects = p[4].empty() ? 0 : static_cast<unsigned char>(p[4][0]) % 8;

    wxString redirected = wxT("unchanged");
    const wxString handOver = Tolvane::BuildHandOverUrl(url, target, redirected);
    FUZZ_CHECK(handOver.EndsWith(target));
    FUZZ_CHECK(redirected == wxT("unchanged") || redirected == target);

    // The referrer travels as one form value: nothing in it may end or split it.
    const wxString post = Tolvane::BuildGatewayPostBody(url);
    wxString ref;
    FUZZ_CHECK(post.StartsWith(wxT("toid=gateway&ref="), &ref));
    FUZZ_CHECK(ref.find_first_of(wxT("&+=")) == wxString::npos);

    wxString found;
    if (Tolvane::FindGatewayAction(headers, found)) FUZZ_CHECK(found.length() <= headers.length());
    if (Tolvane::FindManagerLink(headers, found)) FUZZ_CHECK(found.length() <= headers.length());

    const wxString resolved = Tolvane::ResolveRedirectedUrl(url, redirects, headers, effective);
    if (redirects == 0) FUZZ_CHECK(resolved == url);
    return 0;
}
