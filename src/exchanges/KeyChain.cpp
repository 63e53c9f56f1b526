#include "exchanges/KeyChain.h"

#include "security/Ciphers.h"

namespace Tolvane {

namespace {

// Pads each digest before its window is cut; the last window ends at index 19
// of the 40-digit digest, so the filler never reaches a key.
const wxString kKeyChainFiller(wxT("0000000000000000"));

}  // namespace

KeyChain BuildKeyChain(const wxString& jsessionid, const wxString& convertedPassword)
{
    const wxString enckey1 = convertedPassword.Mid(0, 20);
    const wxString enckey2 = convertedPassword.Mid(20, 20);
    KeyChain chain;
    wxString (&key)[9] = chain.key;
    key[0] = jsessionid;
    for (size_t i = 0; i < 4; ++i) {
        const wxString d1 = Sha1Hex(key[2 * i] + enckey1) + kKeyChainFiller;
        key[2 * i + 1] = d1.Mid(i, 16);
        const wxString d2 = Sha1Hex(key[2 * i + 1] + enckey2) + kKeyChainFiller;
        key[2 * i + 2] = d2.Mid(i + 1, 16);
    }
    return chain;
}

bool WrapForService(const wxString& plain, const wxString& key, const wxString& iv,
                    const wxString& publicKey, wxString& out)
{
    const wxString inner = GetEncStr(plain, key, iv, true);
    if (inner.empty()) return false;
    bool ok = false;
    out = GetRsaEncStr(inner, publicKey, &ok);
    return ok && !out.empty();
}

}  // namespace Tolvane
