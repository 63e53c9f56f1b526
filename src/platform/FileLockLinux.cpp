/*
 * Locks a file with flock on a descriptor that Take opens and, on success, keeps in fd_ until
 * Release closes it. The lock belongs to the opened file, not to its name, so Take compares the
 * two after locking and starts over when they differ.
 */
#include "platform/FileLock.h"

#include <cerrno>
#include <chrono>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tolvane {
namespace Platform {

namespace {

// Device and inode together identify a file; a name that no longer resolves counts as different.
bool SameFile(int fd, const std::string& path)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void SleepBriefly()
{
    const timespec step{0, 10 * 1000 * 1000};
    nanosleep(&step, nullptr);
}

}  // namespace

FileLockResult FileLock::Take(const std::string& path, long waitMilliseconds, int& errorNumber)
{
    // A lock this object already holds is given up even if the new attempt fails.
    Release();
    errorNumber = 0;
    // Set once, so reopening after a rename does not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
        // Read access is enough for flock; non-blocking so that a FIFO planted
        // under the name cannot hang us, and it is refused below.
        int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0600);
        if (fd < 0) {
            errorNumber = errno;
            return FileLockResult::Failed;
        }
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            errorNumber = errno != 0 ? errno : EINVAL;
            close(fd);
            return FileLockResult::Failed;
        }
        for (;;) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
            if (errno != EWOULDBLOCK && errno != EINTR) {
                errorNumber = errno;
                close(fd);
                return FileLockResult::Failed;
            }
            // Tested after an attempt, so a wait of 0 still tries once; 25 ms gives tries near 0,
            // 10, 20 and 30 ms.
            if (std::chrono::steady_clock::now() >= deadline) {
                close(fd);
                errorNumber = EWOULDBLOCK;
                return FileLockResult::Busy;
            }
            SleepBriefly();
        }
        if (SameFile(fd, path)) {
            fd_ = fd;
            return FileLockResult::Locked;
        }
        close(fd);
        if (std::chrono::steady_clock::now() >= deadline) {
            errorNumber = EWOULDBLOCK;
            return FileLockResult::Busy;
        }
    }
}

void FileLock::Release()
{
    if (fd_ < 0) return;
    // Closing the last descriptor of the open file drops the lock.
    close(fd_);
    // Keeps a second Release from closing a reused descriptor number.
    fd_ = -1;
}

}  // namespace Platform
}  // namespace Tolvane
