// The per-request key chain: nine keys derived from the server session id and
// the password digest. The logon's last step and the terminal registration
// both wrap the values they hand the service with it, so the service, which
// knows the session and the digest, can derive the same keys and open them.
#pragma once

#include <wx/string.h>

namespace Tolvane {

/// key[0] is the session id; key[1] to key[8] are 16 characters each.
struct KeyChain {
    wxString key[9];
};

/// Derives the chain from the session id (empty when the endpoint has none)
/// and the 40-digit password digest (Sha1Hex of the password).
KeyChain BuildKeyChain(const wxString& jsessionid, const wxString& convertedPassword);

/// AES under a key pair of the chain (line breaks on), then RSA under the
/// service's public key. False, with `out` unusable, when either step fails.
bool WrapForService(const wxString& plain, const wxString& key, const wxString& iv,
                    const wxString& publicKey, wxString& out);

}  // namespace Tolvane
