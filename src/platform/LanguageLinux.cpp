// The client's own language and the user's: the toolkit's labels are Japanese
// whatever the desktop's language, and a browser the client starts speaks the
// language the user chose.
#include "platform/Platform.h"

#include "platform/BrowserAddress.h"
#include "platform/Process.h"

#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/translation.h>
#include <wx/utils.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include <libintl.h>

#include <gtk/gtk.h>

namespace Tolvane {
namespace Platform {

namespace {

// The catalogues' language the client speaks in.
constexpr const char* kOwnLanguage = "ja";
// A locale whose messages are Japanese: glibc's name for it, as the system
// compiles it and as the package ships its messages part.
constexpr const char* kJapaneseLocale = "ja_JP.UTF-8";

// An environment variable the client set for itself, with the value the user
// had, which is what a program the client starts gets.
struct UserValue {
    explicit UserValue(const char* n) : name(n) {}
    const char* name;
    bool saved = false;
    bool had = false;
    std::string value;
};

UserValue& UserLanguage()
{
    static UserValue language("LANGUAGE");
    return language;
}

// ---- the toolkit's labels --------------------------------------------------

// Set when the catalogue waits for the first window that shows wx's texts;
// only the user-interface thread reads or changes it.
bool g_catalogueAtFirstNeed = false;

// wx's own labels come from its catalogue, chosen here without touching the C
// locale (a Japanese locale need not be installed).
void UseJapaneseCatalogue()
{
    auto* translations = new wxTranslations;
    translations->SetLanguage(wxLANGUAGE_JAPANESE);
    if (!translations->AddStdCatalog()) wxLogDebug("the toolkit's Japanese catalogue is not installed");
    wxTranslations::Set(translations);
}

// The C locale and glibc's C.UTF-8 (also spelt C.utf8) are the ones under
// which gettext translates nothing, whatever LANGUAGE asks for.
bool TranslatesNothing(const char* messagesLocale)
{
    if (messagesLocale == nullptr) return true;
    return std::strcmp(messagesLocale, "C") == 0 || std::strcmp(messagesLocale, "POSIX") == 0 ||
           std::strncmp(messagesLocale, "C.", 2) == 0;
}

// The folder of the locale the package ships: ../lib/<package>/locale beside
// the executable's folder (build/lib/... in the tree, for the client and the
// tests alike). Empty when it is not there.
std::string ShippedLocaleFolder()
{
    const std::string folder = std::string(ExecutableFolder().utf8_str()) + "/../lib/" + kPackageName + "/locale";
    char real[PATH_MAX];
    return ::realpath(folder.c_str(), real) != nullptr ? std::string(real) : std::string();
}

// GTK's labels come from gettext, which follows LANGUAGE under any locale
// but the C ones. A desktop in English or German keeps its locale; under a C
// locale the messages part becomes a Japanese locale's: the system's when it
// compiled one, else the one the package ships (a minimal system compiles
// none). glibc finds a locale outside its own folder only through LOCPATH,
// so LOCPATH is set for that one call and put back at once: no program the
// client starts ever sees it.
void UseMessagesLocaleThatTranslates()
{
    if (!TranslatesNothing(std::setlocale(LC_MESSAGES, nullptr))) return;
    if (std::setlocale(LC_MESSAGES, kJapaneseLocale) != nullptr) return;
    const std::string shipped = ShippedLocaleFolder();
    if (shipped.empty()) {
        wxLogDebug("no Japanese locale: the system's own labels stay English");
        return;
    }
    const char* before = std::getenv("LOCPATH");
    const bool had = before != nullptr;
    const std::string userPath = had ? before : "";
    setenv("LOCPATH", shipped.c_str(), 1);
    const bool chosen = std::setlocale(LC_MESSAGES, kJapaneseLocale) != nullptr;
    if (had)
        setenv("LOCPATH", userPath.c_str(), 1);
    else
        unsetenv("LOCPATH");
    if (!chosen) wxLogDebug("the shipped Japanese locale could not be loaded");
}

// ---- programs the client starts --------------------------------------------

// Starts a program with the client's environment but for the user's values
// of what the client changed for itself.
bool StartWithUserEnvironment(const wxString& program, const wxString& address)
{
    wxExecuteEnv env;
    wxGetEnvMap(&env.env);
    const UserValue& language = UserLanguage();
    if (language.saved) {
        if (language.had)
            env.env[language.name] = wxString::FromUTF8(language.value.c_str());
        else
            env.env.erase(language.name);
    }
    const wxString argv[] = {program, address};
    const wxChar* args[] = {argv[0].wc_str(), argv[1].wc_str(), nullptr};
    wxLogNull quiet;
    return wxExecute(args, wxEXEC_ASYNC, nullptr, &env) > 0;
}

// The desktop's handler of web addresses, as GTK opens an address: GIO's
// choice, then xdg-open.
bool StartDesktopBrowser(const wxString& address)
{
    GdkDisplay* display = gdk_display_get_default();
    GAppLaunchContext* context = display != nullptr ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display))
                                                    : g_app_launch_context_new();
    const UserValue& language = UserLanguage();
    if (language.saved) {
        if (language.had)
            g_app_launch_context_setenv(context, language.name, language.value.c_str());
        else
            g_app_launch_context_unsetenv(context, language.name);
    }
    GError* error = nullptr;
    const bool started = g_app_info_launch_default_for_uri(address.utf8_str(), context, &error) != FALSE;
    if (error != nullptr) {
        wxLogDebug("no handler of web addresses: %s", wxString::FromUTF8(error->message));
        g_error_free(error);
    }
    g_object_unref(context);
    if (started) return true;
    wxString path, xdgOpen;
    if (!wxGetEnv(wxT("PATH"), &path) || !wxFindFileInPath(&xdgOpen, path, wxT("xdg-open"))) return false;
    return StartWithUserEnvironment(xdgOpen, address);
}

}  // namespace

void UseToolkitCatalogue()
{
    if (!g_catalogueAtFirstNeed) return;
    g_catalogueAtFirstNeed = false;
    UseJapaneseCatalogue();
}

void UseJapaneseLabels(bool catalogueAtFirstNeed)
{
    g_catalogueAtFirstNeed = catalogueAtFirstNeed;
    if (!catalogueAtFirstNeed) UseJapaneseCatalogue();

    UserValue& user = UserLanguage();
    const char* v = std::getenv(user.name);
    if (!user.saved || v == nullptr || std::strcmp(v, kOwnLanguage) != 0) {
        user.had = v != nullptr;
        user.value = v ? v : "";
        user.saved = true;
    }
    setenv(user.name, kOwnLanguage, 1);
    UseMessagesLocaleThatTranslates();
    // GTK translates the names and descriptions of its widgets' properties
    // (for interface designers, never shown to a user) as each kind of widget
    // is first made: the Japanese catalogue of them would be read into memory
    // for nothing. Pointed at a folder without catalogues, they stay English.
    bindtextdomain("gtk30-properties", "/nonexistent");
}

bool RealStartBrowser(const wxString& browserPath, const wxString& address)
{
    // Whatever reaches this point becomes one argument of a command line.
    if (!IsBrowserAddress(address)) return false;
    // Failures are the caller's to tell, in Japanese.
    if (browserPath.empty()) return StartDesktopBrowser(address);
    return StartWithUserEnvironment(browserPath, address);
}

}  // namespace Platform
}  // namespace Tolvane
