// Fixtures shared by the tests.
#pragma once

#include "platform/Seams.h"

#include <wx/string.h>

#include <string>
#include <vector>

namespace Tolvane {
namespace Testing {

/// A fresh temporary folder, removed (with its content) on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

/// Sets an environment variable for its lifetime (unset when value is null).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();

private:
    std::string name_;
    bool hadOld_ = false;
    std::string old_;
};

/// Points APPDATA at a temporary folder for its lifetime (restores the old
/// value), and XDG_CONFIG_DIRS at a folder "system" inside it, so that no file
/// an administrator put in /etc/xdg reaches a test.
class ScopedAppData {
public:
    ScopedAppData();
    ~ScopedAppData();
    const std::string& path() const { return dir_.path(); }
    /// Path of the settings file inside it.
    std::string settingsFile() const;
    /// The system settings folder the client looks in ("<path>/system/Tolvane/Standalone",
    /// not created).
    std::string systemSettingsFolder() const;

private:
    TempDir dir_;
    bool hadOld_ = false;
    std::string old_;
    ScopedEnv systemDirs_;
};

struct RecordedMessage {
    wxString text;
    wxString title;
    long style = 0;
};

/// Replaces every seam with a recorder for its lifetime; puts the real ones back after.
class SeamRecorder {
public:
    SeamRecorder();
    ~SeamRecorder();
    std::vector<RecordedMessage> messages;
    std::vector<int> endStatuses;
    std::vector<long> pauses;
    std::vector<std::pair<wxString, wxString>> browserStarts;  // (browser path, address)
    std::vector<Seams::FileDialogRequest> fileDialogs;
    /// Answer of the message box (wxOK, wxYES, wxNO ...).
    int messageAnswer = 0x0004;  // wxOK
    /// Answer of the file dialog: a path, or empty for cancel.
    wxString fileDialogAnswer;
    bool browserResult = true;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
/// Every entry at and below `path` with its type, size and modification time,
/// one a line ("nothing" when there is none): equal snapshots mean nothing
/// was written there.
std::string TreeSnapshot(const std::string& path);

/// What may stand under a file's name where a readable text is expected.
enum class FileStandIn { Bytes, Folder, Fifo, LinkLoop };
/// Puts it at `path` (`bytes` as the content of Bytes; a link pointing to
/// itself for LinkLoop); false when that failed.
bool PutFileStandIn(const std::string& path, FileStandIn kind, const std::string& bytes = std::string());

}  // namespace Testing
}  // namespace Tolvane
