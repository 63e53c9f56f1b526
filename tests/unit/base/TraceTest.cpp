/*
 * Sends trace statements through the real local socket and checks what arrives. Listener plays the
 * viewer: it moves the runtime folder to a scratch place, binds the socket the client looks for
 * and decodes one record per call of Next. It has to exist before the TV_TRACE under test, since a
 * record without a listener is dropped. The remaining tests cover slow, idle and absent viewers,
 * the skipping of needless formatting, and the shortening of function names.
 */
#include "base/Trace.h"

#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Tolvane;

namespace {

// Listens where the client sends its records, as tolvane-trace does.
class Listener {
public:
    // The environment is already changed when the body asks for the socket path, so the path lies
    // in the scratch folder and a viewer running on the same machine is not disturbed.
    Listener() : env_("XDG_RUNTIME_DIR", dir_.path().c_str())
    {
        std::string path = Platform::TraceSocketPath();
        std::string folder = path.substr(0, path.rfind('/'));
        // bind creates the socket file but not the folder that holds it.
        mkdir(folder.c_str(), 0700);
        fd_ = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // copy adds no closing NUL; the zeroed structure supplies it, provided the path is shorter
        // than sun_path.
        path.copy(a.sun_path, path.size());
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        // After two seconds without a record recv fails and Next returns false, so a lost record
        // fails a test instead of hanging it.
        timeval tv{2, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    }
    ~Listener() { close(fd_); }
    bool Next(Platform::TraceRecord& r)
    {
        std::string buf(70000, '\0');
        // A datagram socket hands over one whole record per call. The buffer is then cut to the
        // received length, so that the decoder sees no padding.
        ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
        if (n < 0) return false;
        buf.resize(static_cast<size_t>(n));
        return Platform::DecodeTraceRecord(buf, r);
    }

private:
    // Declared before env_, because members are built in this order and env_ needs the folder's
    // path.
    Testing::TempDir dir_;
    Testing::ScopedEnv env_;
    int fd_ = -1;
};

// A named function in an unnamed namespace, so that the record's function field has a known value
// to compare.
void TracedFunction(const wxString& url)
{
    TV_TRACE("url = %s", url);
}

}  // namespace

TEST(Trace, RecordCarriesTheFieldsOfTheStatement)
{
    Listener l;
    TracedFunction(wxT("http://x/"));
    Platform::TraceRecord r;
    ASSERT_TRUE(l.Next(r));
    EXPECT_EQ(r.level, 6);
    EXPECT_EQ(r.function, "{anonymous}::TracedFunction");
    EXPECT_EQ(r.file, "tests/unit/base/TraceTest.cpp");
    EXPECT_GT(r.line, 0);
    EXPECT_EQ(r.component, "");
    EXPECT_NEAR(static_cast<double>(r.time), static_cast<double>(time(nullptr)), 5.0);
    // The record carries the thread that ran the statement, which is the test's own.
    EXPECT_EQ(r.thread, Platform::CurrentThreadId());
    EXPECT_EQ(r.message, wxT("url = http://x/\r\n"));
}

TEST(Trace, LineFeedsStayInOneRecordAsCrLfAndTabsWiden)
{
    Listener l;
    TV_TRACE("a\nb\tc");
    Platform::TraceRecord r;
    ASSERT_TRUE(l.Next(r));
    EXPECT_EQ(r.message, wxT("a\r\nb        c\r\n"));
}

TEST(Trace, RecordsShowNoUserIdNorOneTimeParameter)
{
    Listener l;
    TV_TRACE("hand-back = %s, userId = %s", wxT("http://h/svh?reqkey=RK-77&toid=w.WRtnResult"), wxT("taro"));
    Platform::TraceRecord r;
    ASSERT_TRUE(l.Next(r));
    // The secrets come in as arguments, so the masking must work on the finished message and not
    // on the format text. The ID ends at the message's end, and the closing CR LF remains.
    EXPECT_EQ(r.message, wxT("hand-back = http://h/svh?reqkey=***&toid=w.WRtnResult, userId = ***\r\n"));
}

TEST(Trace, NullTextNeverFails)
{
    Listener l;
    const char* none = nullptr;
    TV_TRACE("value = %s", TraceText(none));
    Platform::TraceRecord r;
    ASSERT_TRUE(l.Next(r));
    EXPECT_EQ(r.message, wxT("value = (null)\r\n"));
}

TEST(Trace, NobodyListeningDiscardsSilently)
{
    Testing::TempDir dir;
    Testing::ScopedEnv env("XDG_RUNTIME_DIR", dir.path().c_str());
    for (int i = 0; i < 1000; ++i) TV_TRACE("i = %d", i);  // must neither block nor fail
    SUCCEED();
}

TEST(Trace, AViewerReadingSlowerThanTheClientWritesMissesNothing)
{
    Listener l;
    std::atomic<int> received{0};
    std::thread reader([&] {
        Platform::TraceRecord r;
        // Ends two seconds after the last record. The 200 microsecond pauses stay far below that
        // time-out.
        while (l.Next(r)) {
            ++received;
            usleep(200);  // slower than the sender: the queue fills up
        }
    });
    const int kRecords = 500;
    for (int i = 0; i < kRecords; ++i) TV_TRACE("i = %d", i);
    reader.join();  // Next() gives up once nothing arrives for its time-out
    // A full queue must make the sender wait for a viewer that still reads, not drop records.
    EXPECT_EQ(received.load(), kRecords);
}

TEST(Trace, AViewerThatNeverReadsDoesNotStallTheClient)
{
    Listener l;  // bound, never read
    for (int i = 0; i < 2000; ++i) TV_TRACE("i = %d", i);  // finishes: records are dropped
    Platform::TraceRecord r;
    EXPECT_TRUE(l.Next(r));  // what fitted in the queue is there
}

TEST(Trace, DisabledLoggingSkipsFormatting)
{
    Listener l;
    int formatted = 0;
    // Counts how often the argument is evaluated; a skipped statement must not even call it.
    auto counted = [&formatted]() {
        ++formatted;
        return wxString(wxT("x"));
    };
    wxLogNull off;  // logging disabled, as the toolkit's flag allows
    TV_TRACE("v = %s", counted());
    EXPECT_EQ(formatted, 0);
}

TEST(Trace, UnheardRecordsAreNotFormatted)
{
    int formatted = 0;
    auto counted = [&formatted]() {
        ++formatted;
        return wxString(wxT("x"));
    };
    {
        // The inner block restores the environment at its end, before Listener sets its own
        // folder.
        Testing::TempDir dir;
        Testing::ScopedEnv env("XDG_RUNTIME_DIR", dir.path().c_str());
        for (int i = 0; i < 100; ++i) TV_TRACE("v = %s", counted());
        EXPECT_EQ(formatted, 0);
    }
    Listener l;  // a viewer at a new address is asked about at once
    TV_TRACE("v = %s", counted());
    EXPECT_EQ(formatted, 1);
    Platform::TraceRecord r;
    ASSERT_TRUE(l.Next(r));
    EXPECT_EQ(r.message, wxT("v = x\r\n"));
}

TEST(Trace, QualifiedFunctionNames)
{
    // Return type, "virtual" and parameter list go, while scope and template arguments stay. The
    // last case has blanks and commas inside angle brackets, so cutting at the last blank before
    // the parameters would give a wrong name.
    const std::pair<const char*, const char*> cases[] = {
        {"bool Tolvane::ReadTvProgSettings(Tolvane::TvProgSettings&)", "Tolvane::ReadTvProgSettings"},
        {"Tolvane::CurlHolder::CurlHolder()", "Tolvane::CurlHolder::CurlHolder"},
        {"virtual void Tolvane::TvMainUrlFrame::m_bcbUrlOnCombobox(wxCommandEvent&)",
         "Tolvane::TvMainUrlFrame::m_bcbUrlOnCombobox"},
        {"std::vector<int> Tolvane::Foo<std::pair<int, int> >(int)", "Tolvane::Foo<std::pair<int, int> >"},
    };
    for (const auto& c : cases) EXPECT_EQ(QualifiedFunctionName(c.first), c.second);
}
