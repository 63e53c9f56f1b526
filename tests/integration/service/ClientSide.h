// What the client does to talk to tolvane-service, written again here with OpenSSL so that the
// service's tests build every request themselves.
#pragma once

#include <httplib.h>
#include <picojson.h>

#include <map>
#include <string>
#include <vector>

namespace ServiceTests {

/// Base64 of AES-128-CBC under key and IV texts padded with spaces to 16 (or cut).
std::string EncText(const std::string& plain, const std::string& key, const std::string& iv,
                    bool lineBreaks = false);
/// The inverse; empty on failure.
std::string DecText(const std::string& base64, const std::string& key, const std::string& iv);
/// Base64 of RSAES-PKCS1-v1_5 under a Base64 X.509 public key; empty on failure.
std::string RsaEnc(const std::string& plain, const std::string& publicKeyBase64);
std::string Sha1Hex(const std::string& text);
/// Letters, digits and "-._~" stay; every other byte becomes %xx.
std::string UrlEncode(const std::string& text);
std::string UrlDecode(const std::string& text);
/// "k1=v1&k2=v2" with every value percent-encoded.
std::string Form(const std::vector<std::pair<std::string, std::string>>& fields);
/// The step-D / registration key chain from session id and password digest.
std::vector<std::string> KeyChain(const std::string& jsessionid, const std::string& digest);

inline const char* const kLogonKey = "Tn5^Rb8*Ck3=Yh6~";
inline const char* const kLogonIv = "Qw7+Lp2#Zx9!Mv4&";

/// The two digests of one PC for one key version.
struct Pc {
    std::string pcid1;
    std::string pcid2;
};
/// A made-up PC: its digests for key version kv.
Pc MakePc(const std::string& name, int kv);

/// A procedure page or reply as a JSON object; empty object when the text is not one.
picojson::object ParseObject(const std::string& text);
std::string Str(const picojson::object& o, const std::string& key);

/// One logon page as the client keeps it.
struct LogonPage {
    picojson::object json;
    std::string sve;  // "url/sve"
    std::string svh;
    std::string reqkey;
    std::string version;
    std::string jsessionid() const;
};
LogonPage ReadLogonPage(const std::string& text);

/// Talks to one service: posts forms, reads replies.
class Talker {
public:
    explicit Talker(const std::string& baseUrl);
    httplib::Client& http() { return client_; }
    /// GET of a path; status in *status.
    std::string get(const std::string& path, int* status = nullptr);
    /// POST of a form body to a path; status in *status.
    std::string post(const std::string& path, const std::string& body, int* status = nullptr);
    LogonPage logonPage();

    /// Step A for user and PC with key version p6; returns the reply.
    picojson::object stepA(const LogonPage& page, const std::string& user, const Pc& pc,
                           const std::string& p6);
    /// Step B with the reply of step A.
    picojson::object stepB(const LogonPage& page, const picojson::object& a, const Pc& pc,
                           const std::string& password, const std::string& p4);
    picojson::object stepC(const LogonPage& page, const std::string& user);
    /// Step D moving the PC from oldPc (version oldKv) to newPc (version newKv).
    picojson::object stepD(const LogonPage& page, const picojson::object& a,
                           const picojson::object& c, const std::string& user,
                           const std::string& password, const Pc& oldPc, const Pc& newPc,
                           const std::string& oldKv, const std::string& newKv);
    /// The registration form ("m.MSetpc") to the endpoint sve.
    picojson::object registration(const std::string& sve, const std::string& user,
                                  const std::string& password, const Pc& pc,
                                  const std::string& publicKey, const std::string& uparam,
                                  const std::string& kv, int* status = nullptr);

private:
    httplib::Client client_;
};

}  // namespace ServiceTests
