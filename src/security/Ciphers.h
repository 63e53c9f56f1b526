// The string ciphers the service relies on: AES-128-CBC with PKCS #7 padding
// and Base64 output, RSAES-PKCS1-v1_5 under an X.509 public key, the SHA-1
// digest in hexadecimal, and the normalised key version.
//
// Every text crosses into bytes through the ANSI code page (Platform::ToAnsi),
// never UTF-8, because that is what the service decodes. Key and IV texts are
// padded with blanks (or cut) to 16 characters before they become bytes.
//
// Nothing here throws, shows a message or traces its inputs or outputs. A
// failure gives the empty text and, when `ok` is given, *ok = false; since a
// non-empty input never enciphers to an empty text, callers may also treat an
// empty result for a non-empty input as failure.
#pragma once

#include <wx/string.h>

namespace Tolvane {

/// Base64 of AES-128-CBC (PKCS #7) over the ANSI bytes of data. With
/// insertLineBreaks the Base64 is cut into lines of 76 characters, every line
/// (the last included) ending with "\n"; without it, one line and no "\n".
/// Empty data gives the empty text.
wxString GetEncStr(const wxString& data, const wxString& key, const wxString& vec,
                   bool insertLineBreaks);

/// Inverse of GetEncStr: Base64 decoding (characters outside the alphabet,
/// such as line feeds, are skipped), AES-128-CBC decryption, padding removed,
/// bytes back to text through the ANSI code page. Empty data gives the empty
/// text (*ok = true). Ciphertext that is not whole blocks or carries bad
/// padding fails: empty text, *ok = false.
wxString GetDecStr(const wxString& data, const wxString& key, const wxString& vec,
                   bool* ok = nullptr);

/// Base64 (no line breaks) of RSAES-PKCS1-v1_5 encryption of the ANSI bytes of
/// source under publicKey, the Base64 of a DER X.509 SubjectPublicKeyInfo. The
/// random padding comes from a pool seeded afresh for every call, so two calls
/// give different texts. An unusable key or a source longer than the modulus
/// length minus 11 bytes fails: empty text, *ok = false.
wxString GetRsaEncStr(const wxString& source, const wxString& publicKey, bool* ok = nullptr);

/// SHA-1 of the ANSI bytes of text as 40 lower-case hexadecimal digits.
wxString Sha1Hex(const wxString& text);

/// The key version "1", "2" or "3" from a page's value: a whole decimal number
/// as it stands, a decimal fraction rounded half up; anything else, and any
/// number outside 1..3, gives "1".
wxString PrepareKeyVersion(const wxString& paramKeyVersion);

}  // namespace Tolvane
