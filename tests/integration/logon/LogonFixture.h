// What the logon tests share: a PC whose identity the test chooses (a fake
// wmic earlier on PATH), the logon page as the service hands it out, and a
// scripted service whose answers the test writes step by step.
#pragma once

#include "support/HelperFolder.h"
#include "support/HttpFixtures.h"
#include "support/TestSupport.h"
#include "terminal/TerminalId.h"

#include <openssl/evp.h>
#include <picojson.h>
#include <wx/string.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tolvane {
namespace Testing {

/// Makes a fake wmic the client's own (helper folder, and first on PATH for
/// programs started by the tests) for its lifetime. Every property it is asked
/// for reads "<property>-<seed>", so two seeds are two different PCs.
class FakePc {
public:
    explicit FakePc(const std::string& seed);
    /// Turns this into another PC.
    void SetSeed(const std::string& seed);
    /// The PC's identifier record for a key version, as the client computes it
    /// (with the pause seam replaced by the caller, so nothing waits).
    WinIdRecord Identify(const wxString& keyVersion) const;
    const std::string& folder() const { return dir_.path(); }

private:
    TempDir dir_;
    std::unique_ptr<ScopedEnv> path_;
    ScopedHelperFolder helpers_{dir_.path()};
};

/// The parameters of one logon page.
struct LogonPage {
    wxString url;  ///< where it was fetched
    wxString urlSve;
    wxString urlSvh;
    wxString reqkey;
    wxString version;
    picojson::value json;
};

/// GETs `base + path` (a logon page) and reads its parameters; fails the test
/// when it is not a JSON object.
LogonPage FetchLogonPage(const std::string& base, const std::string& path = "/tolvane/svh?toid=login");

std::string Utf8(const wxString& s);

/// One form post, its values percent-decoded.
using Form = std::map<std::string, std::string>;
Form ParseForm(const std::string& body);

/// An RSA key pair (1024 bits) as a service hands out in step C.
class RsaKey {
public:
    RsaKey();
    ~RsaKey();
    RsaKey(const RsaKey&) = delete;
    RsaKey& operator=(const RsaKey&) = delete;
    /// Base64 of the DER SubjectPublicKeyInfo.
    std::string PublicBase64() const;
    /// The plain text of one wrapped value, or "<undecryptable>".
    std::string Decrypt(const std::string& base64) const;

private:
    EVP_PKEY* key_ = nullptr;
};

/// The step-B key pair the scripted service hands out.
extern const char kStepKey[];
extern const char kStepIv[];

/// A step-A answer as a real service gives it: the step-B key pair enciphered
/// under windows of the PC's second digest.
std::string StepAReply(const WinIdRecord& kv, const std::string& id = "LID-7");

/// A service on loopback that answers each "w.WSign" step by a script of the test.
class ScriptedService {
public:
    using Script = std::function<std::string(const Form&)>;
    ScriptedService();
    /// "http://127.0.0.1:PORT"; the endpoint is any path below "/t/sve".
    std::string Base() const { return server_.Url(""); }
    void On(const std::string& step, Script s);
    /// Every answer gets this HTTP status.
    void Status(int s) { status_ = s; }
    /// The forms posted for one step, in order.
    std::vector<Form> Steps(const std::string& step) const;
    size_t Posts() const;

private:
    HttpTestServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, Script> scripts_;
    std::vector<Form> forms_;
    int status_ = 200;
};

/// A whole logon with a page version newer than the one the service settles
/// on: "P" to version 1, then steps B, C and D all accepted.
struct FullLogonScript {
    explicit FullLogonScript(ScriptedService& service, const WinIdRecord& v1, const RsaKey& rsa);
};

}  // namespace Testing
}  // namespace Tolvane
