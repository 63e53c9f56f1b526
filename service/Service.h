// What every part of tolvane-service shares: its settings, its state, the table of exchanges
// and the helpers that build its answers.
#pragma once

#include "Store.h"

#include <httplib.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>

namespace TolvaneService {

/// A request the service cannot read (missing or broken fields): answered with HTTP 400.
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Texts the service shares with the client, from the settings file or their defaults.
struct SharedTexts {
    std::string logonKey = "Tn5^Rb8*Ck3=Yh6~";
    std::string logonIv = "Qw7+Lp2#Zx9!Mv4&";
    std::string pwchangeKey = "Np6&Xr3*Bm8#Kt1=";
    std::string pwchangeIv = "Ue2@Wq7!Ja4^Ls9+";
    std::string reissueKey = "Gf1#Vk6+Ot3&Ea8*";
    std::string reissueIv = "Hc4~Dz9^Sj2!Pw7@";
    /// Reads name=value lines; unknown names are refused (false, with the line in error).
    bool load(const std::string& path, std::string& error);
};

/// The running service: its store, master key, shared texts and where it listens.
struct Context {
    Context(Store& s, std::string key) : store(s), masterKey(std::move(key)) {}
    Store& store;
    std::string masterKey;
    /// The download site's Ed25519 signing key (32 bytes), from DIR/download-signing.key.
    std::string downloadKey;
    SharedTexts texts;
    std::string host = "127.0.0.1";
    std::atomic<int> httpPort{0};
    std::atomic<int> tlsPort{0};

    /// The base address ("http://127.0.0.1:N") of the listener that received the request.
    std::string baseAddress(const httplib::Request& req) const;
    int currentKeyVersion() const;
    std::string exeVer() const;
};

/// The service's settings in the store, with their defaults.
namespace Setting {
inline const char* const kKeyVersion = "key_version";      // default "2"
inline const char* const kExeVer = "exe_ver";              // default "1.0.0"
inline const char* const kVersionText = "version_text";    // default "1.4.2"
inline const char* const kDownloadReleases = "download_releases";  // default "deb12u1,deb13u1"
inline const char* const kPasswordPolicy = "password_policy";  // default "8,32,1,1,0"
inline const char* const kFaultStatus = "fault_status";
inline const char* const kFaultStatusPath = "fault_status_path";
inline const char* const kFaultDelay = "fault_delay_ms";
inline const char* const kFaultDelayPath = "fault_delay_path";
inline const char* const kFaultTourl = "fault_tourl";  // the change screen's "tourl", as it stands
inline const char* const kFaultSvh = "fault_svh";      // the procedure pages' "url/svh", as it stands
inline const char* const kProxyScript = "proxy_script";  // served at /proxy.pac when set
inline const char* const kFaultSumsSignature = "fault_sums_signature";  // Base64 of the served SHA256SUMS.sig
inline const char* const kFaultRefuse = "fault_refuse";      // a toid every post of which is refused
inline const char* const kFaultOversize = "fault_oversize";  // bytes every endpoint answer is padded to
}  // namespace Setting

/// One exchange posted to the endpoint; the session id is the one in the posted path.
struct ExchangeRequest {
    const httplib::Request& http;
    std::string jsessionid;
    /// The form fields of the body (and of the query).
    httplib::Params fields;
    /// The value of a form field; throws BadRequest when it is missing.
    std::string field(const std::string& name) const;
};
using ExchangeHandler = std::function<std::string(Context&, const ExchangeRequest&)>;
/// The exchanges keyed by "toid"; each answers the JSON text of its reply.
using ExchangeTable = std::map<std::string, ExchangeHandler>;
void AddLogonExchanges(ExchangeTable& table);
void AddAccountExchanges(ExchangeTable& table);
void AddPasswordExchanges(ExchangeTable& table);

/// The installation's master key from DIR/master.key (0600), created at the
/// first start. Throws when the file is damaged or cannot be created.
std::string MasterKey(const std::string& dataDir);
/// A 32-byte secret of the installation from DIR/NAME (0600), created at the
/// first start, as the master key is.
std::string SecretKeyFile(const std::string& dataDir, const std::string& name);

/// Limits that keep one client from taking the service away from the others:
/// request bodies of at most kMaxRequestBody bytes, short read time-outs and
/// enough workers that a few slow clients leave the rest free.
constexpr size_t kMaxRequestBody = 1024 * 1024;
void ApplyLimits(httplib::Server& server);
/// Answers a request whose body would pass the limit (413) or whose length is
/// not given up front (411) before a byte of the body is read, and closes the
/// connection; false when the request may go on.
bool RefuseOversizedBody(const httplib::Request& req, httplib::Response& res);

/// Registers every route (sites, procedure pages, endpoint, hand-back, download site).
void AddRoutes(httplib::Server& server, Context& ctx);

/// Minimal JSON object writer (keys in insertion order). It writes ASCII only:
/// a byte of a value from 0x80 up is written percent-encoded ("%e2").
class JsonObject {
public:
    JsonObject& add(const std::string& key, const std::string& value);
    JsonObject& add(const std::string& key, const char* value) { return add(key, std::string(value)); }
    JsonObject& add(const std::string& key, bool value);
    JsonObject& add(const std::string& key, int value);
    std::string str() const { return "{" + body_ + "}"; }

private:
    void key(const std::string& k);
    std::string body_;
};

/// Percent-encodes bytes: letters, digits and "-._~" stay, the rest become %xx (lower case).
std::string PercentEncode(const std::string& bytes);
/// Escapes text for HTML.
std::string HtmlEscape(const std::string& text);
/// The refusal reply of an exchange: "r" (default "E") and the message, percent-encoded.
std::string Refusal(const std::string& messageUtf8, const std::string& result = "E");

/// Messages of refusals (UTF-8).
namespace Msg {
inline const char* const kBadUserOrPassword = "ユーザIDまたはパスワードが正しくありません。";
inline const char* const kTerminalUnknown =
    "この端末は登録されていません。<br />初期設定（端末登録）を行ってください。";
inline const char* const kRequestInvalid =
    "リクエストが無効です。<br />もう一度ログイン画面から操作してください。";
inline const char* const kCannotProceed = "処理を続行できません。";
inline const char* const kSameAsOld = "新パスワードには旧パスワードと同じ値は指定できません。";
inline const char* const kReissueMailSent =
    "パスワード再発行のご案内を登録メールアドレスに送信しました。<br />メールに記載のアドレスから再発行を行ってください。";
inline const char* const kReissueInvalid =
    "このパスワード再発行のご案内は無効か、有効期限が切れています。";
inline const char* const kNumberInvalid = "初期設定番号が正しくないか、有効期限が切れています。";
inline const char* const kNotAccepted = "この操作は現在受け付けていません。";
}  // namespace Msg

/// Lifetimes (seconds).
inline constexpr int64_t kRequestKeyLifetime = 30 * 60;
inline constexpr int64_t kLogonLifetime = 10 * 60;
inline constexpr int64_t kNumberLifetime = 7 * 24 * 60 * 60;

/// Pages served under the hand-back path besides the procedure pages, keyed by "toid":
/// each fills the response.
using PageHandler = std::function<void(Context&, const httplib::Request&, httplib::Response&)>;
using PageTable = std::map<std::string, PageHandler>;
void AddPasswordPages(PageTable& pages);
/// A complete HTML page.
std::string HtmlPage(const std::string& title, const std::string& body);
inline const char* const kHtmlType = "text/html; charset=UTF-8";
inline const char* const kJsonType = "application/json; charset=UTF-8";

/// Issues a request key and server session for a procedure page.
RequestKey IssueRequestKey(Context& ctx, const std::string& kind, const std::string& target);
/// A request key of one of the given kinds that may still be used with this session id
/// (not used, not expired).
std::optional<RequestKey> UsableRequestKey(Context& ctx, const std::string& reqkey,
                                           const std::string& jsessionid,
                                           std::initializer_list<const char*> kinds);

/// What the client sends to identify user and PC (enciphered user ID and first digest, the two
/// markers, the key version).
struct PcClaim {
    std::string user;
    std::string pcid1;
    std::string marker1;
    std::string marker2;
    std::string keyVersion;
};
/// Checks user and PC under the given cipher texts; answers "S" with a new logon (id and the
/// step key pair under the PC's second digest, bound to binding), "P" with another key version
/// the user has a PC under, or a refusal.
struct Identified {
    enum Outcome { kKnown, kRetry, kRefused } outcome = kRefused;
    std::string reply;
    Logon logon;  // with kKnown
};
Identified IdentifyPc(Context& ctx, const PcClaim& claim, const std::string& key,
                      const std::string& iv, const std::string& binding);
/// A logon at the given stage that has not expired.
std::optional<Logon> LiveLogon(Context& ctx, const std::string& logonId, int stage);
/// The step key and IV texts of a logon.
bool StepKeys(Context& ctx, const Logon& logon, std::string& key, std::string& iv);
/// A key version as the client sends it: "1", "2" or "3"; 0 for anything else.
int KeyVersionOf(const std::string& text);

/// Starts a registration: a fresh RSA key pair and user parameter for the session. Returns the
/// user parameter ("u"); publicKey receives the Base64 public key.
std::string IssueEnrolment(Context& ctx, const std::string& userId, const std::string& number,
                           const std::string& jsessionid, std::string& publicKey);

/// Opens a value wrapped the way the client wraps step-D and registration values: RSA over the
/// Base64 of AES under key and IV texts.
bool OpenWrapped(const std::string& privateKeyPem, const std::string& value,
                 const std::string& key, const std::string& iv, std::string& plain);
/// 40 lower-case hexadecimal digits.
bool IsDigest(const std::string& text);

/// The per-request key chain both sides derive from the session id and the password digest.
std::vector<std::string> DeriveKeyChain(const std::string& jsessionid, const std::string& digest);

/// User ID as the client sent it (CP932 bytes) to the stored form (UTF-8); false if unreadable.
bool ClientTextToUtf8(const std::string& bytes, std::string& utf8);
/// The password digest the client computes: SHA-1 hex of the password's CP932 bytes.
bool PasswordDigest(const std::string& passwordUtf8, std::string& digest);
/// Compares two secrets without an early exit.
bool SameSecret(const std::string& a, const std::string& b);
/// The user's stored password digest (unsealed); false for an unknown user.
bool UserDigest(Context& ctx, const std::string& userId, std::string& digest);

}  // namespace TolvaneService
