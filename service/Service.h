// What every part of tolvane-service shares: its settings, its state, the table of exchanges
// and the helpers that build its answers.
#pragma once

#include "Store.h"

#include <httplib.h>

#include <atomic>
#include <functional>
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
    std::string pwchangeKey;
    std::string pwchangeIv;
    std::string reissueKey;
    std::string reissueIv;
    /// Reads name=value lines; unknown names are refused (false, with the line in error).
    bool load(const std::string& path, std::string& error);
};

/// The running service: its store, master key, shared texts and where it listens.
struct Context {
    Context(Store& s, std::string key) : store(s), masterKey(std::move(key)) {}
    Store& store;
    std::string masterKey;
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
inline const char* const kFaultStatus = "fault_status";
inline const char* const kFaultStatusPath = "fault_status_path";
inline const char* const kFaultDelay = "fault_delay_ms";
inline const char* const kFaultDelayPath = "fault_delay_path";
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

/// Registers every route (sites, procedure pages, endpoint, hand-back, download site).
void AddRoutes(httplib::Server& server, Context& ctx);

/// Minimal JSON object writer (keys in insertion order).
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
inline const char* const kNumberInvalid = "初期設定番号が正しくないか、有効期限が切れています。";
}  // namespace Msg

/// Lifetimes (seconds).
inline constexpr int64_t kRequestKeyLifetime = 30 * 60;
inline constexpr int64_t kLogonLifetime = 10 * 60;
inline constexpr int64_t kNumberLifetime = 7 * 24 * 60 * 60;

/// Issues a request key and server session for a procedure page.
RequestKey IssueRequestKey(Context& ctx, const std::string& kind, const std::string& target);
/// A request key that may still be used with this session id (not used, not expired).
std::optional<RequestKey> UsableRequestKey(Context& ctx, const std::string& reqkey,
                                           const std::string& jsessionid);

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
