#include "base/SettingsFile.h"

#include "base/Trace.h"

#include <wx/string.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tolvane {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    /// Closes now and reports whether the close succeeded (a late write error shows here).
    bool Close()
    {
        int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Whether the name still leads to the file open at fd: another client's
// clean-up may have taken a fresh temporary for a stale one and removed it.
bool NameIsFile(int fd, const std::string& path)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t w = write(fd, data.data() + done, data.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

void SyncFolder(const std::string& folder)
{
    int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    fsync(dfd);
    close(dfd);
}

}  // namespace

SettingsFileRead ReadSettingsFile(const std::string& path, std::string& bytes, int& errorNumber)
{
    bytes.clear();
    errorNumber = 0;
    // Non-blocking, so that a FIFO planted under the name cannot hang the start.
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        errorNumber = errno;
        return errorNumber == ENOENT ? SettingsFileRead::Missing : SettingsFileRead::Failed;
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0) {
        errorNumber = errno;
        return SettingsFileRead::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        errorNumber = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return SettingsFileRead::Failed;
    }
    if (st.st_size > static_cast<off_t>(kMaxSettingsFileSize)) {
        errorNumber = EFBIG;
        return SettingsFileRead::Failed;
    }
    bytes.reserve(static_cast<size_t>(st.st_size));
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        ssize_t n = read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            errorNumber = errno;
            bytes.clear();
            return SettingsFileRead::Failed;
        }
        if (n == 0) break;
        bytes.append(buffer.data(), static_cast<size_t>(n));
        // The file may grow while it is read.
        if (bytes.size() > kMaxSettingsFileSize) {
            errorNumber = EFBIG;
            bytes.clear();
            return SettingsFileRead::Failed;
        }
    }
    return SettingsFileRead::Read;
}

std::string FollowSettingsLinks(const std::string& path)
{
    std::string at = path;
    // As many hops as the system follows; a loop ends here and its read fails.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::vector<char> target(4096);
        ssize_t n = readlink(at.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) return at;
        std::string next(target.data(), static_cast<size_t>(n));
        at = next[0] == '/' ? next : FolderOf(at) + "/" + next;
    }
    return at;
}

bool IsSettingsTemporaryName(const std::string& name)
{
    const std::string prefix = std::string(kSettingsFileName) + ".";
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

void RemoveStaleSettingsTemporaries(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsSettingsTemporaryName(name)) continue;
        const std::string path = folder + "/" + name;
        Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
        if (fd.get() < 0) continue;
        struct stat st;
        if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
        // A writer holds the lock until its rename: a file nobody locks was
        // left by a write that never finished.
        if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (NameIsFile(fd.get(), path) && unlink(path.c_str()) == 0)
            TV_TRACE("removed stale temporary %s", wxString::FromUTF8(name.c_str()));
    }
    closedir(dir);
}

bool ReplaceSettingsFile(const std::string& path, const std::string& data)
{
    const std::string folder = FolderOf(path);
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string name = folder + "/" + kSettingsFileName + ".XXXXXX";
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        // Created 0600: the file holds the remembered user ID.
        Fd fd(mkostemp(buffer.data(), O_CLOEXEC));
        if (fd.get() < 0) {
            TV_TRACE("  mkostemp failed: errno = %d", errno);
            return false;
        }
        name = buffer.data();
        if (flock(fd.get(), LOCK_EX) != 0) {
            TV_TRACE("  flock failed: errno = %d", errno);
            unlink(name.c_str());
            return false;
        }
        if (!NameIsFile(fd.get(), name)) {
            TV_TRACE("  temporary taken away, again");
            continue;
        }
        bool ok = WriteAll(fd.get(), data) && fsync(fd.get()) == 0;
        const int writeErrno = errno;
        // Renamed while still locked: a clean-up never sees it unlocked under its name.
        ok = ok && rename(name.c_str(), path.c_str()) == 0;
        const int renameErrno = errno;
        if (!ok) unlink(name.c_str());
        if (!fd.Close()) ok = false;
        if (!ok) {
            TV_TRACE("  write failed: errno = %d / %d", writeErrno, renameErrno);
            return false;
        }
        // Makes the rename itself durable.
        SyncFolder(folder);
        return true;
    }
    return false;
}

}  // namespace Tolvane
