// The desktop's proxy through GIO's proxy resolver.
#include "platform/DesktopProxy.h"

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace Tolvane {
namespace Platform {

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

bool IsSet(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    return value != nullptr && *value != '\0';
}

// The scheme of a URI in lower case ("" when it has none).
std::string SchemeOf(const std::string& uri)
{
    const size_t colon = uri.find("://");
    if (colon == std::string::npos || colon == 0) return std::string();
    return Lower(uri.substr(0, colon));
}

// What GIO's resolvers call a proxy kind, and the name the transfer knows it by.
const std::pair<const char*, const char*> kProxyKinds[] = {
    {"http", "http"},
    {"https", "https"},
    {"socks4", "socks4"},
    {"socks4a", "socks4a"},
    // GIO hands the host name to a SOCKS 5 proxy, and tries version 5 first
    // for an unversioned one: the proxy resolves names, as on the desktop.
    {"socks5", "socks5h"},
    {"socks", "socks5h"},
};

// One question to the resolver, shared by the asking thread and the thread
// that asks; whichever of them is last frees it.
struct Lookup {
    enum class Outcome { Answered, NoResolver, NoneSet, EnvironmentSet, Failed };

    Lookup() : cancellable(g_cancellable_new()) {}
    ~Lookup() { g_object_unref(cancellable); }
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;

    GCancellable* const cancellable;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool givenUp = false;
    Outcome outcome = Outcome::Failed;
    std::string resolver;
    std::vector<std::string> answer;
    std::string error;
};

// Questions the client stopped waiting for that the resolver still works on.
std::atomic<int> unanswered{0};
// Until when (steady clock, milliseconds) the desktop is not asked after it
// let a question go unanswered: a script server that hangs would otherwise
// cost every request of a logon the whole wait.
std::atomic<long long> restUntil{0};

long long NowMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The name under which the resolver's kind is registered with GIO ("gnome",
// "libproxy", "portal", or "dummy" for the stand-in that GIO falls back to
// when no real resolver is installed or supported).
std::string RegisteredName(GProxyResolver* resolver)
{
    GIOExtensionPoint* point = g_io_extension_point_lookup(G_PROXY_RESOLVER_EXTENSION_POINT_NAME);
    if (point != nullptr) {
        for (GList* item = g_io_extension_point_get_extensions(point); item != nullptr; item = item->next) {
            auto* extension = static_cast<GIOExtension*>(item->data);
            if (g_io_extension_get_type(extension) == G_OBJECT_TYPE(resolver))
                return g_io_extension_get_name(extension);
        }
    }
    return G_OBJECT_TYPE_NAME(resolver);
}

// Whether any of the proxy variables libcurl reads is set.
bool AnyProxyVariableSet()
{
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                             "NO_PROXY"})
        if (IsSet(name)) return true;
    return false;
}

// Whether GNOME's proxy settings say "no proxy". GNOME's resolver then
// answers "direct" for every address, which would shut out the proxy
// environment variables the client has always honoured.
bool GnomeSetsNoProxy()
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return false;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE);
    if (schema == nullptr) return false;
    bool none = false;
    if (g_settings_schema_has_key(schema, "mode")) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        gchar* mode = g_settings_get_string(settings, "mode");
        none = mode != nullptr && std::strcmp(mode, "none") == 0;
        g_free(mode);
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return none;
}

void Ask(const std::shared_ptr<Lookup>& lookup, const std::string& url)
{
    // Loading GIO's modules on the first call is part of what may take long.
    GProxyResolver* resolver = g_proxy_resolver_get_default();
    const std::string name = resolver != nullptr ? RegisteredName(resolver) : std::string("none");
    Lookup::Outcome outcome = Lookup::Outcome::Answered;
    std::vector<std::string> answer;
    std::string error;
    if (resolver == nullptr || name == "dummy") {
        outcome = Lookup::Outcome::NoResolver;
    } else if (name == "gnome" && GnomeSetsNoProxy()) {
        outcome = Lookup::Outcome::NoneSet;
    } else if (name == "libproxy" && AnyProxyVariableSet()) {
        // libproxy reads the same variables, but by its own rules (http_proxy
        // for https addresses too); where the user set them, libcurl keeps
        // reading them as it always has.
        outcome = Lookup::Outcome::EnvironmentSet;
    } else {
        GError* failure = nullptr;
        gchar** uris = g_proxy_resolver_lookup(resolver, url.c_str(), lookup->cancellable, &failure);
        if (uris == nullptr) {
            outcome = Lookup::Outcome::Failed;
            error = failure != nullptr && failure->message != nullptr ? failure->message : "no answer";
        } else {
            for (gchar** uri = uris; *uri != nullptr; ++uri) answer.emplace_back(*uri);
            g_strfreev(uris);
        }
        if (failure != nullptr) g_error_free(failure);
    }
    std::lock_guard<std::mutex> lock(lookup->mutex);
    lookup->outcome = outcome;
    lookup->resolver = name;
    lookup->answer = std::move(answer);
    lookup->error = std::move(error);
    lookup->done = true;
    if (lookup->givenUp) --unanswered;
    lookup->finished.notify_all();
}

ProxyChoice FromEnvironment(const std::string& url, const std::string& why)
{
    ProxyChoice choice;
    choice.source = ProxySource::Environment;
    const std::string variable = EnvironmentProxyVariable(url);
    if (variable.empty()) {
        choice.account = "none (no proxy variable in the environment; " + why + ")";
    } else {
        choice.account = "environment (" + variable;
        if (IsSet("no_proxy") || IsSet("NO_PROXY")) choice.account += ", no_proxy may exempt the address";
        choice.account += "; " + why + ")";
    }
    return choice;
}

}  // namespace

bool ProxyForTransfer(const std::vector<std::string>& answer, std::string& proxy)
{
    for (const std::string& uri : answer) {
        const std::string scheme = SchemeOf(uri);
        if (scheme == "direct") {
            proxy.clear();
            return true;
        }
        for (const auto& kind : kProxyKinds) {
            if (scheme != kind.first) continue;
            // Nothing but the scheme: no host to connect to.
            const std::string rest = uri.substr(scheme.size() + 3);
            if (rest.empty() || rest[0] == '/' || rest[0] == ':') break;
            proxy = std::string(kind.second) + "://" + rest;
            return true;
        }
    }
    return false;
}

std::string ProxyWithoutCredentials(const std::string& uri)
{
    const size_t start = uri.find("://");
    const size_t hostStart = start == std::string::npos ? 0 : start + 3;
    // The last "@": a password may hold "/" or "@" when its writer did not
    // escape them, and a proxy's address has no path that could.
    const size_t at = uri.rfind('@');
    if (at == std::string::npos || at < hostStart) return uri;
    return uri.substr(0, hostStart) + uri.substr(at + 1);
}

std::string EnvironmentProxyVariable(const std::string& url)
{
    const std::string scheme = SchemeOf(url);
    std::vector<std::string> names;
    if (!scheme.empty()) {
        names.push_back(scheme + "_proxy");
        // The upper-case HTTP_PROXY is left out on purpose: a CGI program
        // receives a request's "Proxy:" header under that name.
        if (scheme != "http") names.push_back(Upper(scheme) + "_PROXY");
    }
    names.push_back("all_proxy");
    names.push_back("ALL_PROXY");
    for (const std::string& name : names)
        if (IsSet(name)) return name;
    return std::string();
}

ProxyChoice ChooseDesktopProxy(const std::string& url)
{
    if (unanswered.load() > 0 || NowMilliseconds() < restUntil.load())
        return FromEnvironment(url, "an earlier question to the desktop went unanswered");

    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread(Ask, lookup, url).detach();
    } catch (const std::system_error&) {
        return FromEnvironment(url, "no thread to ask the desktop on");
    }

    std::unique_lock<std::mutex> lock(lookup->mutex);
    if (!lookup->finished.wait_for(lock, std::chrono::milliseconds(kDesktopProxyWaitMilliseconds),
                                   [&] { return lookup->done; })) {
        lookup->givenUp = true;
        ++unanswered;
        restUntil = NowMilliseconds() + kDesktopProxyRestMilliseconds;
        lock.unlock();
        // Whatever the resolver waits on is told to stop; the answer, should
        // it still come, is dropped.
        g_cancellable_cancel(lookup->cancellable);
        return FromEnvironment(url, "the desktop's resolver did not answer within " +
                                        std::to_string(kDesktopProxyWaitMilliseconds / 1000) + " s");
    }

    const std::string who = "desktop (" + lookup->resolver + ")";
    switch (lookup->outcome) {
    case Lookup::Outcome::NoResolver:
        return FromEnvironment(url, "the desktop has no proxy resolver");
    case Lookup::Outcome::EnvironmentSet:
        return FromEnvironment(url, "the environment names a proxy and no desktop setting does");
    case Lookup::Outcome::NoneSet:
        return FromEnvironment(url, "GNOME's proxy settings set none");
    case Lookup::Outcome::Failed:
        return FromEnvironment(url, who + " failed: " + lookup->error);
    case Lookup::Outcome::Answered:
        break;
    }
    ProxyChoice choice;
    if (!ProxyForTransfer(lookup->answer, choice.proxy)) {
        std::string named;
        for (const std::string& uri : lookup->answer) named += (named.empty() ? "" : " ") + ProxyWithoutCredentials(uri);
        return FromEnvironment(url, who + " named no usable proxy: " + named);
    }
    choice.source = ProxySource::Desktop;
    choice.account = who + ": " + (choice.proxy.empty() ? std::string("direct") : ProxyWithoutCredentials(choice.proxy));
    return choice;
}

}  // namespace Platform
}  // namespace Tolvane
