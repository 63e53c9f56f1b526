// Saves against real files by real processes: two writers at once, a writer
// that holds the file's lock too long, and file systems that refuse the write
// (a size limit, a full tmpfs, a read-only mount). Each case runs in child
// processes of its own, so the once-a-run notices of one case do not hide
// those of the next.
#include "base/Settings.h"
#include "base/SettingsSave.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Tolvane;
using Tolvane::Testing::ReadFile;
using Tolvane::Testing::ScopedAppData;

namespace {

// A failed check in a child: told on stderr, counted in the exit status.
int g_childFailures = 0;
// A googletest failure recorded in a forked child stays in the child's memory, so checks there are
// counted and handed to the parent through the exit status. The body goes on after a failed check,
// so one run can report several.
#define CHILD_CHECK(cond)                                                                  \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "%s:%d: child check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++g_childFailures;                                                             \
        }                                                                                  \
    } while (0)

// Lies above the 70 at which StartChild caps the failure count, so failed checks can't be taken
// for a skipped case.
constexpr int kSkipStatus = 77;

/// Starts `body` in a child process that ends with the number of its failed
/// checks (kSkipStatus when it could not set itself up).
pid_t StartChild(const std::function<void()>& body)
{
    // Text still buffered at the fork would be copied into the child and printed by both
    // processes.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        g_childFailures = 0;
        body();
        std::fflush(nullptr);
        // Leaves without running the parent's exit handlers and static destructors a second time.
        // The cap matters because only the low eight bits of a status reach the parent: 256
        // failures would read as 0.
        _exit(std::min(g_childFailures, 70));
    }
    return pid;
}

/// The child's exit status; -1 when it crashed or could not be started.
int WaitChild(pid_t pid)
{
    int status = 0;
    // A failed fork gives a negative pid, which waitpid would take as "any child" or a process
    // group, so it is turned away first.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int InChild(const std::function<void()>& body) { return WaitChild(StartChild(body)); }

std::string Settings() { return ReadFile(std::string(GetTvProgSettingsFilePath().utf8_str())); }

// Puts the address at the front of the record in memory and saves nothing. The expected lists in
// these tests therefore run from newest to oldest.
void AddFavorite(const wxString& url)
{
    StringList& f = GetTvProgSettings(0).favorites;
    f.insert(f.begin(), url);
}

// A pipe used as a gate: Open lets every waiter through at once.
struct Gate {
    // -1 marks an end that is closed already, so that the destructor doesn't close a descriptor
    // number that may since have been given to something else.
    int fds[2] = {-1, -1};
    Gate() { EXPECT_EQ(pipe(fds), 0); }
    ~Gate()
    {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    // No byte is ever written: read returns 0 at end of file, which comes once every process has
    // closed its copy of the write end. The waiter has to close its own copy first or it would
    // wait for itself. A process that inherited the gate holds the others back until it calls Wait
    // or Open, or ends.
    void Wait()
    {
        close(fds[1]);
        fds[1] = -1;
        char c;
        while (read(fds[0], &c, 1) < 0 && errno == EINTR) {
        }
    }
    void Open()
    {
        close(fds[1]);
        fds[1] = -1;
    }
};

// Writes the text in a single call and counts a short write as failure, since a user namespace's
// id map can be set only once and can't be completed by a second write.
bool WriteMap(const char* file, const std::string& text)
{
    const int fd = open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// A mount namespace of this child's own, where it may mount as the user it is.
bool OwnMountNamespace()
{
    // The ids have to be read before unshare; inside the new user namespace they show as the
    // overflow id until the maps are written.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // An unprivileged process may write gid_map only after setgroups is denied. The result isn't
    // checked here, because a refusal that matters makes the gid_map write below fail.
    WriteMap("/proc/self/setgroups", "deny");
    if (!WriteMap("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n")) return false;
    if (!WriteMap("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) return false;
    // Makes every mount private, so that what the child mounts later doesn't propagate to other
    // namespaces.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace

TEST(SettingsTwoWriters, TwoProcessesSavingAtOnceKeepEveryAddress)
{
    ScopedAppData appData;
    constexpr int kRounds = 60;
    Gate start;
    auto writer = [&](const char* name) {
        // The gate is shared by reference, but the name is copied: the outer lambda's parameter is
        // gone by the time the body runs.
        return [&start, name] {
            // Reads before waiting at the gate, so both writers start from the same state of the
            // file. From then on each learns of the other's addresses only through its saves.
            GetTvProgSettings(1);
            start.Wait();
            for (int i = 0; i < kRounds; ++i) {
                AddFavorite(wxString::Format(wxT("http://%s.example/%d"), name, i));
                AddToHistory(GetTvProgSettings(0), wxString::Format(wxT("http://%s.example/h%d"), name, i));
                // Contention alone must not make a save fail: each writer has to get the lock
                // within its wait in all of the 60 rounds.
                CHILD_CHECK(SaveTvProgSettings() == SettingsSaveResult::Saved);
            }
        };
    };
    const pid_t a = StartChild(writer("a"));
    const pid_t b = StartChild(writer("b"));
    start.Open();
    const int statusA = WaitChild(a);
    const int statusB = WaitChild(b);
    EXPECT_EQ(statusA, 0);
    EXPECT_EQ(statusB, 0);

    TvProgSettings after;
    ASSERT_TRUE(ReadTvProgSettings(after));
    // 60 rounds by two writers make 120 different addresses. The exact size together with the
    // search for each one below shows that none is lost and none is doubled. The histories are cut
    // to their bound instead.
    EXPECT_EQ(after.favorites.size(), 2u * kRounds);
    EXPECT_EQ(after.histories.size(), std::min<size_t>(2u * kRounds, kMaxHistories));
    for (const char* name : {"a", "b"})
        for (int i = 0; i < kRounds; ++i) {
            const wxString url = wxString::Format(wxT("http://%s.example/%d"), name, i);
            EXPECT_NE(std::find(after.favorites.begin(), after.favorites.end(), url), after.favorites.end()) << url;
        }
}

TEST(SettingsTwoWriters, ALockHeldTooLongKeepsTheChangeForTheNextSave)
{
    ScopedAppData appData;
    const int status = InChild([] {
        GetTvProgSettings(1);
        AddFavorite(wxT("http://first/"));
        // This save also creates the file, which the holder needs for its open and flock.
        CHILD_CHECK(SaveTvProgSettings() == SettingsSaveResult::Saved);
        const std::string before = Settings();

        // Another client holds the lock past the wait.
        Gate release;
        Gate locked;
        const std::string path(GetTvProgSettingsFilePath().utf8_str());
        const pid_t holder = fork();
        if (holder == 0) {
            const int fd = open(path.c_str(), O_RDONLY);
            // flock belongs to this open of the file, so a save that opens the file for itself,
            // even in a related process, has to wait for it.
            flock(fd, LOCK_EX);
            locked.Open();
            release.Wait();
            // Then it saves a favourite of its own, measured from what it read.
            flock(fd, LOCK_UN);
            GetTvProgSettings(1);
            AddFavorite(wxT("http://other/"));
            _exit(SaveTvProgSettings() == SettingsSaveResult::Saved ? 0 : 1);
        }
        // Returns only after the holder has the lock; without it the save below could get in first
        // and succeed.
        locked.Wait();
        AddFavorite(wxT("http://mine/"));
        CHILD_CHECK(SaveTvProgSettings() == SettingsSaveResult::Busy);
        CHILD_CHECK(Settings() == before);
        CHILD_CHECK(HasUnsavedTvProgSettings());
        CHILD_CHECK(TakeTvProgSettingsSaveNotice() == SettingsSaveNotice::Busy);
        // A second change while the lock is still held: it has to be kept beside the first, though
        // the notice isn't given again.
        AddFavorite(wxT("http://mine-again/"));
        CHILD_CHECK(SaveTvProgSettings() == SettingsSaveResult::Busy);
        CHILD_CHECK(TakeTvProgSettingsSaveNotice() == SettingsSaveNotice::None);  // told once a run

        release.Open();
        int st = -1;
        waitpid(holder, &st, 0);
        CHILD_CHECK(WIFEXITED(st) && WEXITSTATUS(st) == 0);
        // Reading the file again (the login dialog does) keeps what is not saved yet.
        const StringList read = GetTvProgSettings(1).favorites;
        // The file now holds other, first. The two additions still waiting here go in front of
        // them in their own order, and the save that follows writes just this list.
        CHILD_CHECK((read == StringList{wxT("http://mine-again/"), wxT("http://mine/"), wxT("http://other/"),
                                        wxT("http://first/")}));
        CHILD_CHECK(SaveTvProgSettings() == SettingsSaveResult::Saved);
        CHILD_CHECK(!HasUnsavedTvProgSettings());
        TvProgSettings onDisk;
        ReadTvProgSettings(onDisk);
        CHILD_CHECK(onDisk.favorites == read);
    });
    EXPECT_EQ(status, 0);
}

TEST(SettingsTwoWriters, RefusedWritesAreToldOnceAndLandAtTheNextSave)
{
    struct Case {
        const char* what;
        bool needsMount;
        std::function<bool(const std::string& folder)> refuse;  // false: could not set up
        std::function<void(const std::string& folder)> allow;
    } cases[] = {
        {"file size limit", false,
         [](const std::string&) {
             // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets
             // the write fail with an error that the save can report.
             signal(SIGXFSZ, SIG_IGN);
             rlimit limit;
             getrlimit(RLIMIT_FSIZE, &limit);
             // Only the soft limit is lowered; the hard one stays, so the process can raise the
             // limit again in the next step without privileges.
             limit.rlim_cur = 0;
             return setrlimit(RLIMIT_FSIZE, &limit) == 0;
         },
         [](const std::string&) {
             rlimit limit;
             getrlimit(RLIMIT_FSIZE, &limit);
             limit.rlim_cur = limit.rlim_max;
             setrlimit(RLIMIT_FSIZE, &limit);
         }},
        {"full tmpfs", true,
         [](const std::string& folder) {
             const std::string filler = folder + "/filler";
             const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
             if (fd < 0) return false;
             const std::string block(4096, 'x');
             while (write(fd, block.data(), block.size()) > 0) {
             }
             // The loop ends on any failed write, so the case counts as set up only if the reason
             // was a full file system.
             const bool full = errno == ENOSPC;
             close(fd);
             return full;
         },
         [](const std::string& folder) { unlink((folder + "/filler").c_str()); }},
        {"read-only mount", true,
         [](const std::string& folder) {
             return mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
         },
         [](const std::string& folder) { mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedAppData appData;
        const std::string root = appData.path();
        const int status = InChild([&] {
            if (c.needsMount) {
                // The tmpfs covers the case's folder for this child alone and goes away with its
                // namespace. Its small size lets the filler use it up quickly. It must be mounted
                // before the settings are first read and saved, or that file would lie hidden
                // beneath it.
                if (!OwnMountNamespace() ||
                    mount("tmpfs", root.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0)
                    _exit(kSkipStatus);
            }
            GetTvProgSettings(1);
            AddFavorite(wxT("http://kept/"));
            CHILD_CHECK(SaveTvProgSettings() == SettingsSaveResult::Saved);
            const std::string before = Settings();
            if (!c.refuse(root)) _exit(kSkipStatus);

            AddFavorite(wxT("http://refused/"));
            CHILD_CHECK(SaveTvProgSettings() == SettingsSaveResult::Failed);
            CHILD_CHECK(Settings() == before);  // the old file stays whole
            CHILD_CHECK(GetTvProgSettings(0).favorites.front() == wxT("http://refused/"));
            CHILD_CHECK(TakeTvProgSettingsSaveNotice() == SettingsSaveNotice::Unwritable);
            AddFavorite(wxT("http://refused-again/"));
            CHILD_CHECK(SaveTvProgSettings() == SettingsSaveResult::Failed);
            CHILD_CHECK(TakeTvProgSettingsSaveNotice() == SettingsSaveNotice::None);

            c.allow(root);
            // One save with no further change brings both refused addresses to the file, which
            // shows that a failed save leaves them marked as unsaved.
            CHILD_CHECK(SaveTvProgSettings() == SettingsSaveResult::Saved);
            TvProgSettings onDisk;
            ReadTvProgSettings(onDisk);
            CHILD_CHECK((onDisk.favorites ==
                         StringList{wxT("http://refused-again/"), wxT("http://refused/"), wxT("http://kept/")}));
        });
        // Skips this row only, so the rows that need no mount still count on a system that forbids
        // mounting.
        if (status == kSkipStatus) {
            std::printf("[ SKIPPED  ] %s: this system lets no test mount a file system\n", c.what);
            continue;
        }
        EXPECT_EQ(status, 0);
    }
}
