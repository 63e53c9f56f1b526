// The operations that differ between operating systems. Everything above this
// folder reaches the system only through these functions; a port to another
// system replaces PlatformLinux.cpp and nothing else.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

class wxStaticText;
class wxWindow;

namespace Tolvane {
namespace Platform {

/// Name of the code page the service expects for every narrow text (the
/// Japanese Windows "ANSI code page").
constexpr const char* kAnsiCodePage = "CP932";

/// Text -> bytes in the ANSI code page. A character without a form in the code
/// page becomes "?" (as the Windows conversion does).
std::string ToAnsi(const wxString& text);
/// Bytes in the ANSI code page -> text. Bytes that do not decode are dropped.
wxString FromAnsi(const std::string& bytes);

/// One trace record as it travels to the trace viewer.
struct TraceRecord {
    int level = 6;
    std::string file;
    int line = 0;
    std::string function;
    std::string component;
    std::int64_t time = 0;       // seconds since 1970-01-01 UTC
    std::uint64_t thread = 0;
    wxString message;
};

/// Path of the per-user trace socket (folder created with mode 0700).
std::string TraceSocketPath();
/// Whether a viewer listens on the trace socket. Cheap enough to ask before
/// every record: while nobody listens the socket is looked for at most every
/// quarter of a second (at once when its address changes).
bool TraceListening();
/// Sends one record to the trace socket; discarded when nobody listens.
void TraceSend(const TraceRecord& record);
/// Serialised form of a record (one datagram) and its inverse, shared with the viewer.
std::string EncodeTraceRecord(const TraceRecord& record);
bool DecodeTraceRecord(const std::string& datagram, TraceRecord& record);
/// Id of the calling thread as the trace records it.
std::uint64_t CurrentThreadId();

/// Application-data folder: APPDATA, else XDG_CONFIG_HOME, else $HOME/.config.
/// Empty when none of them is known.
wxString AppDataFolder();
/// The system's configuration folders, most important first: the entries of
/// XDG_CONFIG_DIRS (colon-separated; empty and relative entries are skipped),
/// or /etc/xdg when it is unset or empty. An administrator's files for every
/// user of the PC stand there; the client reads them and never writes them.
std::vector<wxString> SystemConfigFolders();
/// Separator between folder names in a path.
constexpr wxChar kPathSeparator = wxT('/');
/// Creates a folder and every missing parent. True when it exists afterwards.
bool MakeFolders(const wxString& path);
/// Temporary folder: TMPDIR, else /tmp.
wxString TempFolder();
/// Folder of the running executable (where wmic and the other tools live).
wxString ExecutableFolder();

/// The density the fixed pixel layouts must be scaled for: the toolkit's text
/// resolution, leaving out the integer window scale that GTK applies itself.
wxSize ScreenPPI();

/// Starts a browser at an address: the configured executable as an argument
/// vector [path, address], never through a shell; the system default browser
/// when path is empty. The browser gets the client's environment with the
/// user's own LANGUAGE (UseJapaneseLabels changes the client's alone); the
/// client's environment is left as it is. True when it could be started;
/// false, with nothing started, for an address IsBrowserAddress refuses.
bool RealStartBrowser(const wxString& browserPath, const wxString& address);

/// Folder where programs live (the browser file dialog starts there).
wxString ProgramFolder();
/// Whether this system's programs end in ".exe" (picks the browser file dialog's first filter).
constexpr bool kProgramsEndInExe = false;

/// Makes the toolkit's own labels (Yes/No, Cancel, the file dialog) Japanese,
/// whatever the desktop's language: wx's catalogue and the system toolkit's
/// messages (LANGUAGE, and under a C locale a Japanese locale's messages
/// part: the system's, else the one the package ships). Called once at
/// start-up, before any thread of the client's starts. With
/// catalogueAtFirstNeed, wx's catalogue is read by the first
/// UseToolkitCatalogue instead: the main window shows none of wx's labels,
/// and the catalogue holds about half a megabyte.
void UseJapaneseLabels(bool catalogueAtFirstNeed = false);

/// Reads wx's Japanese catalogue when UseJapaneseLabels left it for its first
/// need and it is not read yet. Called as each window that may show wx's own
/// texts (stock buttons, the progress and file dialogs, a validator's
/// message) is made; after the first call it costs nothing.
void UseToolkitCatalogue();

/// Starts reading the system's font configuration (fontconfig's files and
/// its cache of the installed fonts) on a thread of its own, to run while the
/// main window is built: the first text measured for its layout waits for it
/// otherwise. Call on the user-interface thread once the toolkit runs; not
/// while the environment or the locale may change.
void PrepareFontsAside();

/// Waits for the reading PrepareFontsAside started, if it has not ended;
/// call before the first text is measured. Returns at once when nothing was
/// started.
void AwaitFontsAside();

/// Lets a message box's label wrap between any two characters within `widest`
/// pixels (Japanese has no spaces to break at) and be selected for copying.
void PrepareMessageLabel(wxStaticText* label, int widest);

/// Gives `window` the name a screen reader announces (the desktop's
/// accessibility tree). For a control made of several widgets (a combo box, a
/// multi-line text field) the text widget the reader lands on is named too.
/// Nothing on the screen changes.
void SetAccessibleName(wxWindow* window, const wxString& name);

/// Gives the arrow button of a combo box, a Tab stop of its own, and the list
/// it pops up the name a screen reader announces for them. Nothing else of
/// the box changes; does nothing for a window that is no combo box.
void SetDropDownName(wxWindow* comboBox, const wxString& name);

/// Puts the keyboard focus where typing goes in `window`: for a combo box with
/// a text field that is the field, not its arrow button.
void FocusForTyping(wxWindow* window);

/// Ends the process with the given status (status -1 is seen as 255).
[[noreturn]] void RealEndProcess(int status);

/// Sleeps the calling thread.
void RealPause(long milliseconds);

}  // namespace Platform
}  // namespace Tolvane
