// What the password exchanges decipher from the service: the password policy
// "chk" (read, then a new password checked against it), the step keys "k1" and
// "k2", and the page's key version, each on any text.
#include "FuzzSupport.h"

#include "exchanges/ExchangeSteps.h"
#include "platform/Platform.h"
#include "security/Ciphers.h"

#include <picojson.h>

namespace {

const wxString kKey = wxT("Np6&Xr3*Bm8#Kt1=");
const wxString kIv = wxT("Ue2@Wq7!Ja4^Ls9+");

// What a text becomes on its way through the ANSI code page.
wxString ThroughAnsi(const wxString& text)
{
    return Tolvane::Platform::FromAnsi(Tolvane::Platform::ToAnsi(text));
}

void CheckPolicy(const wxString& chk, const wxString& password)
{
    Tolvane::PasswordPolicy policy;
    if (!Tolvane::ReadPasswordPolicy(chk, kKey, kIv, policy)) return;
    const wxString missed = Tolvane::CheckPasswordPolicy(policy, password);
    FUZZ_CHECK(missed.empty() || missed.StartsWith(wxT("M:")));
    // A policy that asks for nothing lets every password through.
    if (policy.minLength <= 0 && policy.maxLength <= 0 && policy.minLetters <= 0 && policy.minDigits <= 0 &&
        policy.minSymbols <= 0)
        FUZZ_CHECK(missed.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto p = FuzzSupport::Pieces(data, size, 4);
    const wxString plain = FuzzSupport::Text(p[0]);
    const wxString password = FuzzSupport::Text(p[1]);
    const wxString raw = FuzzSupport::Text(p[2]);

    // The policy as the service enciphers it, and any text as it arrives.
    CheckPolicy(Tolvane::GetEncStr(plain, kKey, kIv, false), password);
    CheckPolicy(raw, password);

    bool ok = true;
    const wxString deciphered = Tolvane::GetDecStr(raw, kKey, kIv, &ok);
    if (!ok) FUZZ_CHECK(deciphered.empty());
    const wxString roundTrip = Tolvane::GetDecStr(Tolvane::GetEncStr(plain, kKey, kIv, true), kKey, kIv, &ok);
    FUZZ_CHECK(ok && roundTrip == ThroughAnsi(plain));

    // Step keys: "k1" and "k2" enciphered under windows of the PC's digest,
    // and the raw piece in their place.
    const wxString pcid2 = Tolvane::Sha1Hex(FuzzSupport::Text(p[3]));
    for (bool enciphered : {true, false}) {
        picojson::object reply;
        const wxString k1 = enciphered ? Tolvane::GetEncStr(plain, pcid2.Mid(0, 16), pcid2.Mid(16, 16), false) : raw;
        const wxString k2 = enciphered ? Tolvane::GetEncStr(password, pcid2.Mid(8, 16), pcid2.Mid(24, 16), false) : plain;
        reply["k1"] = picojson::value(std::string(k1.utf8_str()));
        reply["k2"] = picojson::value(std::string(k2.utf8_str()));
        wxString key, iv, errMsg;
        const bool derived = Tolvane::DeriveStepKeys(picojson::value(reply), pcid2, key, iv, errMsg);
        FUZZ_CHECK(derived ? errMsg.empty() && !key.empty() && !iv.empty() : !errMsg.empty());
        if (enciphered && !ThroughAnsi(plain).empty() && !ThroughAnsi(password).empty())
            FUZZ_CHECK(derived && key == ThroughAnsi(plain) && iv == ThroughAnsi(password));
    }

    const wxString version = Tolvane::PrepareKeyVersion(raw);
    FUZZ_CHECK(version == wxT("1") || version == wxT("2") || version == wxT("3"));
    return 0;
}
