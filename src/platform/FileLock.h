// An exclusive advisory lock on one file between cooperating processes, for
// files that are replaced whole by renaming a new file over the old one.
#pragma once

#include <string>

namespace Tolvane {
namespace Platform {

enum class FileLockResult {
    Locked,  ///< held until Release or destruction
    Busy,    ///< another process held it for the whole wait
    Failed,  ///< the file could neither be opened nor created (errorNumber says why)
};

class FileLock {
public:
    FileLock() = default;
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    /// Takes the lock on the file at path (no symbolic link), creating it empty
    /// with mode 0600 when missing, and waits at most waitMilliseconds while
    /// another process holds it. A rename that replaced the file while we
    /// waited leaves us holding a file nobody else will lock again: the lock
    /// is then taken anew on the file the name now leads to.
    FileLockResult Take(const std::string& path, long waitMilliseconds, int& errorNumber);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace Platform
}  // namespace Tolvane
