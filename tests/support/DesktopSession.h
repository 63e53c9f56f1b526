// A desktop's proxy settings for a test, set the way a user sets them, and a
// real proxy that logs what passes through it.
#pragma once

#include "support/TestSupport.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace Tolvane {
namespace Testing {

/// A GNOME session of the test's own for every program started meanwhile: a
/// private D-Bus session bus (GNOME's settings service and GLib's PAC runner
/// are started on it when first asked for), a private settings database
/// (XDG_CONFIG_HOME) and XDG_CURRENT_DESKTOP=GNOME. The machine's own
/// settings are neither read nor changed.
class ScopedGnomeSession {
public:
    ScopedGnomeSession();
    ~ScopedGnomeSession();
    ScopedGnomeSession(const ScopedGnomeSession&) = delete;
    ScopedGnomeSession& operator=(const ScopedGnomeSession&) = delete;

    /// Whether the bus came up.
    bool ready() const { return daemon_ > 0; }
    /// "gsettings set SCHEMA KEY VALUE" on the session; fails the test when it fails.
    void Set(const std::string& schema, const std::string& key, const std::string& value);
    /// GNOME's network settings, "Manual": one proxy for http and https, no exceptions.
    void UseManualProxy(const std::string& host, int port);
    /// "Automatic" with the configuration script at `url`, no exceptions.
    void UseProxyScript(const std::string& url);
    /// "Disabled", GNOME's default.
    void UseNoProxy();

private:
    TempDir dir_;
    std::unique_ptr<ScopedEnv> configHome_;
    std::unique_ptr<ScopedEnv> desktop_;
    std::unique_ptr<ScopedEnv> bus_;
    std::unique_ptr<ScopedEnv> resolver_;
    pid_t daemon_ = -1;
};

/// tinyproxy on a free loopback port, logging every request it forwards.
class TinyProxy {
public:
    TinyProxy();
    ~TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    int port() const { return port_; }
    /// "http://127.0.0.1:PORT".
    std::string Url() const;
    /// The request lines of its log so far ("GET http://127.0.0.1:8080/x HTTP/1.1").
    std::vector<std::string> RequestLines() const;

private:
    TempDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace Testing
}  // namespace Tolvane
