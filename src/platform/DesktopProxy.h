// The desktop's own proxy for an address, for the transfers made while the
// client's proxy setting is off: what the desktop's resolver (GIO's, which
// follows GNOME's manual or automatic proxy settings, or libproxy's sources)
// answers for that address, or the proxy environment variables when the
// desktop has nothing to say.
#pragma once

#include <string>
#include <vector>

namespace Tolvane {
namespace Platform {

/// Longest wait for the desktop's answer. A script the desktop fetches and
/// evaluates can hang; past this the environment decides.
constexpr long kDesktopProxyWaitMilliseconds = 3000;
/// After a question went unanswered, how long later ones go straight to the
/// environment (and for as long as that question is still pending).
constexpr long kDesktopProxyRestMilliseconds = 60000;

enum class ProxySource {
    Desktop,      ///< the desktop's resolver answered: use `proxy` exactly
    Environment,  ///< leave the transfer's own default: the proxy environment variables
};

struct ProxyChoice {
    ProxySource source = ProxySource::Environment;
    /// With Desktop: the proxy the transfer goes through ("scheme://host:port"),
    /// empty for a direct connection.
    std::string proxy;
    /// What chose and why, for the trace; never holds a proxy's password.
    std::string account;
};

/// Asks the desktop which proxy serves `url` (UTF-8). Falls back to the
/// environment when there is no real resolver (GIO's stand-in answers "direct"
/// for everything), when GNOME's proxy mode is "none", outside GNOME while a
/// proxy variable is set (libproxy reads them by rules of its own), when the
/// resolver fails or names no proxy kind a transfer can use, and when it has not
/// answered within kDesktopProxyWaitMilliseconds; after such a question,
/// later ones go to the environment at once (kDesktopProxyRestMilliseconds,
/// and while it is still pending).
/// Safe to call from any thread.
ProxyChoice ChooseDesktopProxy(const std::string& url);

/// The proxy for a transfer from the resolver's answer, a list of URIs in the
/// order of preference: the first "direct://" (empty proxy) or proxy of a
/// kind the transfer speaks (http, https, socks4, socks4a, socks5; a SOCKS 5
/// or unversioned SOCKS proxy resolves host names itself, as GIO's does).
/// False when the list holds none.
bool ProxyForTransfer(const std::vector<std::string>& answer, std::string& proxy);

/// The proxy URI without its user name and password.
std::string ProxyWithoutCredentials(const std::string& uri);

/// The proxy environment variable the transfer library reads for `url`
/// (http_proxy for http; <scheme>_proxy or its upper-case form for others;
/// then all_proxy or ALL_PROXY), or empty when none of them is set.
std::string EnvironmentProxyVariable(const std::string& url);

}  // namespace Platform
}  // namespace Tolvane
