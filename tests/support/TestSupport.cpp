/*
 * Gives tests a throwaway folder, a temporary environment and recorders in place of dialogs,
 * browser starts and process exit, along with small file helpers. The scoped classes change
 * process-wide state in their constructors and put it back in their destructors, so nested ones
 * must end in reverse order. SeamRecorder's hooks append to its public lists and return the
 * answers set in its public fields.
 */
#include "support/TestSupport.h"

#include <wx/defs.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace Tolvane {
namespace Testing {

TempDir::TempDir()
{
    const char* t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/tolvane-test-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer ending
    // in NUL.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// The folder member is declared before systemDirs_, so its path exists when this initialiser runs,
// and it is removed only after both variables have been restored.
ScopedAppData::ScopedAppData() : systemDirs_("XDG_CONFIG_DIRS", (dir_.path() + "/system").c_str())
{
    if (const char* o = std::getenv("APPDATA")) {
        hadOld_ = true;
        old_ = o;
    }
    setenv("APPDATA", dir_.path().c_str(), 1);
}

ScopedAppData::~ScopedAppData()
{
    if (hadOld_)
        setenv("APPDATA", old_.c_str(), 1);
    else
        unsetenv("APPDATA");
}

std::string ScopedAppData::settingsFile() const
{
    return dir_.path() + "/Tolvane/Standalone/TolvaneStandaloneClient.ini";
}

std::string ScopedAppData::systemSettingsFolder() const
{
    return dir_.path() + "/system/Tolvane/Standalone";
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name)
{
    // A variable that was unset is told apart from one set to empty text, so each comes back as it
    // was. The text is copied because setenv may invalidate the pointer from getenv.
    if (const char* o = std::getenv(name)) {
        hadOld_ = true;
        old_ = o;
    }
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (hadOld_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

SeamRecorder::SeamRecorder()
{
    Seams::Hooks& h = Seams::GetHooks();
    // The hooks hold this recorder's address and read the answer when called, so a test can change
    // messageAnswer between two boxes.
    h.messageBox = [this](const wxString& text, const wxString& title, long style, wxWindow*) {
        messages.push_back({text, title, style});
        return messageAnswer;
    };
    // Recorded as the one text a plain box would show.
    h.addressBox = [this](const wxString& lead, const wxString& address, const wxString& title, long style,
                          wxWindow*) {
        messages.push_back({lead + wxT("\n\n") + address, title, style});
        return messageAnswer;
    };
    h.endProcess = [this](int status) { endStatuses.push_back(status); };
    h.pause = [this](long ms) { pauses.push_back(ms); };
    h.startBrowser = [this](const wxString& path, const wxString& address) {
        browserStarts.emplace_back(path, address);
        return browserResult;
    };
    h.fileDialog = [this](const Seams::FileDialogRequest& r, wxString& path) {
        fileDialogs.push_back(r);
        // Cancel leaves the caller's path unchanged.
        if (fileDialogAnswer.empty()) return false;
        path = fileDialogAnswer;
        return true;
    };
}

SeamRecorder::~SeamRecorder() { Seams::ResetHooks(); }

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

void WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string TreeSnapshot(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link counts as an entry rather than
    // as nothing.
    if (!fs::exists(fs::symlink_status(path, error))) return "nothing";
    std::vector<std::string> entries;
    auto describe = [](const fs::path& p) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) return p.string() + " gone";
        return p.string() + " mode " + std::to_string(st.st_mode) + " size " + std::to_string(st.st_size) +
               " mtime " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    };
    entries.push_back(describe(path));
    if (fs::is_directory(fs::symlink_status(path, error)))
        for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error))
            entries.push_back(describe(it->path()));
    // Folder iteration has no fixed order; sorting makes snapshots of an unchanged tree equal.
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const std::string& e : entries) out += e + "\n";
    return out;
}

bool PutFileStandIn(const std::string& path, FileStandIn kind, const std::string& bytes)
{
    switch (kind) {
    case FileStandIn::Bytes:
        WriteFile(path, bytes);
        // WriteFile reports no error, so reading back is what shows a failed write.
        return ReadFile(path) == bytes;
    case FileStandIn::Folder:
        return mkdir(path.c_str(), 0755) == 0;
    case FileStandIn::Fifo:
        return mkfifo(path.c_str(), 0644) == 0;
    case FileStandIn::LinkLoop:
        // The target is the path's last part, resolved in the link's own folder: "/t/a.ini" links
        // to "a.ini", which is itself.
        return symlink(path.substr(path.rfind('/') + 1).c_str(), path.c_str()) == 0;
    }
    return false;
}

}  // namespace Testing
}  // namespace Tolvane
