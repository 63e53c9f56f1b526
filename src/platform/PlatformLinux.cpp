// Linux implementation of the platform layer.
#include "platform/Platform.h"

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/gdicmn.h>
#include <wx/stattext.h>
#include <wx/strconv.h>
#include <wx/utils.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtk/gtk.h>

namespace Tolvane {
namespace Platform {

namespace {

wxCSConv& AnsiConv()
{
    static wxCSConv conv(kAnsiCodePage);
    return conv;
}

wxString EnvValue(const char* name)
{
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return wxString();
    return wxString::FromUTF8(v);
}

}  // namespace

std::string ToAnsi(const wxString& text)
{
    if (text.empty()) return std::string();
    wxCharBuffer whole = text.mb_str(AnsiConv());
    if (whole.length() > 0 || text.empty()) return std::string(whole.data(), whole.length());
    // Some character has no form in the code page: convert one character at a
    // time and put "?" for the ones that fail, as the Windows conversion does.
    std::string out;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        wxString one(*it);
        wxCharBuffer b = one.mb_str(AnsiConv());
        if (b.length() == 0)
            out += '?';
        else
            out.append(b.data(), b.length());
    }
    return out;
}

wxString FromAnsi(const std::string& bytes)
{
    if (bytes.empty()) return wxString();
    wxString whole(bytes.data(), AnsiConv(), bytes.size());
    if (!whole.empty()) return whole;
    // Invalid sequences: decode what can be decoded, one or two bytes at a time.
    wxString out;
    size_t i = 0;
    while (i < bytes.size()) {
        wxString one(bytes.data() + i, AnsiConv(), 1);
        if (!one.empty()) {
            out += one;
            i += 1;
            continue;
        }
        if (i + 1 < bytes.size()) {
            wxString two(bytes.data() + i, AnsiConv(), 2);
            if (!two.empty()) {
                out += two;
                i += 2;
                continue;
            }
        }
        i += 1;
    }
    return out;
}

// ---- trace -----------------------------------------------------------------

std::string TraceSocketPath()
{
    std::string base;
    if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt != nullptr && *rt != '\0') {
        base = std::string(rt) + "/TolvaneStandaloneClient";
    } else {
        base = std::string(TempFolder().utf8_str()) + "/TolvaneStandaloneClient-" +
               std::to_string(static_cast<unsigned long>(getuid()));
    }
    return base + "/trace";
}

namespace {

// The folder must be ours and closed to others, or a record could reach a
// socket another user planted there.
bool PrepareTraceFolder(const std::string& socketPath)
{
    std::string folder = socketPath.substr(0, socketPath.rfind('/'));
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0077) == 0;
}

// The socket is opened once; its address follows the environment, so a test
// (or a user) that points XDG_RUNTIME_DIR elsewhere is honoured at once.
// It is connected to the viewer: a connected datagram socket can wait for room
// in the viewer's queue, so a viewer that reads a little slower than the
// client writes still receives every record.
struct TraceSocket {
    // How long one record may wait for a busy viewer. The queue holds only a
    // few datagrams, and a viewer on a loaded machine may not run for a good
    // part of a second, so a shorter wait lost records of a live viewer. A
    // viewer that stays behind longer is lagging: records are then dropped
    // without waiting until it has taken one again, so a stuck viewer costs
    // the client this one wait and no more.
    static constexpr int kWaitMs = 1000;

    int fd = -1;
    std::string path;
    bool usable = false;
    bool connected = false;
    bool lagging = false;
    sockaddr_un addr{};

    void Prepare(const std::string& p)
    {
        Close();
        path = p;
        usable = false;
        if (p.size() >= sizeof(addr.sun_path) || !PrepareTraceFolder(p)) return;
        addr = sockaddr_un{};
        addr.sun_family = AF_UNIX;
        p.copy(addr.sun_path, p.size());
        usable = true;
    }
    void Close()
    {
        if (fd >= 0) close(fd);
        fd = -1;
        connected = false;
        lagging = false;
    }
    // A failed connect leaves a datagram socket unconnected and reusable, so
    // with nobody listening a record costs one system call.
    bool Connect()
    {
        if (fd < 0) fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        connected = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
        lagging = false;
        return connected;
    }
    void Send(const std::string& datagram)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!connected && !Connect()) return;  // nobody listening: discarded
            if (send(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) {
                lagging = false;
                return;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (lagging) return;
                pollfd pf{fd, POLLOUT, 0};
                if (poll(&pf, 1, kWaitMs) > 0 && (pf.revents & POLLOUT) != 0 &&
                    send(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
                    return;
                lagging = true;
                return;
            }
            // The viewer went away or another took its place: connect anew once.
            Close();
        }
    }
    ~TraceSocket() { Close(); }
};

}  // namespace

std::string EncodeTraceRecord(const TraceRecord& r)
{
    std::ostringstream os;
    os << r.level << '\n'
       << r.file << '\n'
       << r.line << '\n'
       << r.function << '\n'
       << r.component << '\n'
       << r.time << '\n'
       << r.thread << '\n';
    wxScopedCharBuffer msg = r.message.utf8_str();
    os.write(msg.data(), static_cast<std::streamsize>(msg.length()));
    return os.str();
}

bool DecodeTraceRecord(const std::string& d, TraceRecord& r)
{
    std::string fields[7];
    size_t pos = 0;
    for (auto& f : fields) {
        size_t nl = d.find('\n', pos);
        if (nl == std::string::npos) return false;
        f = d.substr(pos, nl - pos);
        pos = nl + 1;
    }
    try {
        r.level = std::stoi(fields[0]);
        r.file = fields[1];
        r.line = std::stoi(fields[2]);
        r.function = fields[3];
        r.component = fields[4];
        r.time = std::stoll(fields[5]);
        r.thread = std::stoull(fields[6]);
    } catch (...) {
        return false;
    }
    r.message = wxString::FromUTF8(d.data() + pos, d.size() - pos);
    return true;
}

namespace {

// How often an unheard trace asks again whether a viewer has come: a viewer
// started now sees the records from at most this long after it began listening.
constexpr long long kListenerCheckMs = 250;

long long MonotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct TraceChannel {
    // Records come from more than one thread (the settings file is first read
    // beside the toolkit's start-up).
    std::mutex lock;
    TraceSocket sock;
    std::string lastRuntime, lastTmp;
    bool prepared = false;
    long long nextCheckMs = 0;

    // The address is worked out again only when the variables it comes from
    // change, so a record costs no more than its encoding and one send; a
    // changed address is asked about at once.
    void FollowEnvironment()
    {
        const char* rt = std::getenv("XDG_RUNTIME_DIR");
        const char* tmp = std::getenv("TMPDIR");
        if (prepared && lastRuntime == (rt ? rt : "") && lastTmp == (tmp ? tmp : "")) return;
        lastRuntime = rt ? rt : "";
        lastTmp = tmp ? tmp : "";
        prepared = true;
        nextCheckMs = 0;
        sock.Prepare(TraceSocketPath());
    }
};

TraceChannel& Channel()
{
    static TraceChannel channel;
    return channel;
}

}  // namespace

bool TraceListening()
{
    TraceChannel& c = Channel();
    std::lock_guard<std::mutex> hold(c.lock);
    c.FollowEnvironment();
    if (!c.sock.usable) return false;
    if (c.sock.connected) return true;
    const long long now = MonotonicMs();
    if (now < c.nextCheckMs) return false;
    c.nextCheckMs = now + kListenerCheckMs;
    return c.sock.Connect();
}

void TraceSend(const TraceRecord& record)
{
    TraceChannel& c = Channel();
    std::lock_guard<std::mutex> hold(c.lock);
    c.FollowEnvironment();
    if (!c.sock.usable) return;
    std::string datagram = EncodeTraceRecord(record);
    // A datagram larger than the socket takes is cut rather than lost.
    constexpr size_t kMaxDatagram = 60 * 1024;
    if (datagram.size() > kMaxDatagram) datagram.resize(kMaxDatagram);
    c.sock.Send(datagram);
}

std::uint64_t CurrentThreadId() { return static_cast<std::uint64_t>(syscall(SYS_gettid)); }

// ---- folders ---------------------------------------------------------------

wxString AppDataFolder()
{
    wxString v = EnvValue("APPDATA");
    if (!v.empty()) return v;
    v = EnvValue("XDG_CONFIG_HOME");
    if (!v.empty()) return v;
    v = EnvValue("HOME");
    if (!v.empty()) return v + wxT("/.config");
    return wxString();
}

std::vector<wxString> SystemConfigFolders()
{
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    if (dirs == nullptr || *dirs == '\0') return {wxT("/etc/xdg")};
    std::vector<wxString> folders;
    std::istringstream list(dirs);
    std::string entry;
    while (std::getline(list, entry, ':')) {
        // Only absolute paths count; a relative one would depend on where the client was started.
        if (entry.empty() || entry[0] != '/') continue;
        const wxString folder = wxString::FromUTF8(entry.c_str());
        if (!folder.empty()) folders.push_back(folder);
    }
    return folders;
}

bool MakeFolders(const wxString& path)
{
    if (path.empty()) return false;
    std::string p(path.utf8_str());
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            std::string part = p.substr(0, i);
            // The user's umask decides who else may look in.
            if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

wxString TempFolder()
{
    wxString v = EnvValue("TMPDIR");
    return v.empty() ? wxString(wxT("/tmp")) : v;
}

wxString ExecutableFolder()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return wxString();
    std::string p(buf, static_cast<size_t>(n));
    return wxString::FromUTF8(p.substr(0, p.rfind('/')).c_str());
}

// ---- screen, browser, process ----------------------------------------------

wxSize ScreenPPI()
{
    // GTK lays windows out in logical pixels that it has already multiplied by
    // its integer scale (GDK_SCALE, or the one the desktop chose); wxGetDisplayPPI
    // reports 96 times that scale, and scaling by it would enlarge every window
    // a second time. What GTK does not follow is the text resolution (Xft/DPI,
    // GDK_DPI_SCALE): fonts grow while window sizes given in pixels do not, so
    // that resolution is the density the fixed layouts must be scaled for.
    // (The X server's own -dpi figure changes neither.)
    if (GdkScreen* screen = gdk_screen_get_default()) {
        const double dpi = gdk_screen_get_resolution(screen);
        if (dpi > 0) {
            const int ppi = static_cast<int>(std::lround(dpi));
            return wxSize(ppi, ppi);
        }
        return wxSize(96, 96);  // GTK's default when nothing sets a resolution
    }
    wxSize ppi = wxGetDisplayPPI();
    double scale = wxDisplay().GetScaleFactor();
    if (scale > 1.0) ppi = wxSize(static_cast<int>(ppi.x / scale), static_cast<int>(ppi.y / scale));
    return ppi;
}

wxString ProgramFolder() { return wxT("/usr/bin"); }

void PrepareMessageLabel(wxStaticText* label, int widest)
{
    void* handle = label->GetHandle();
    const wxSize unwrapped = label->GetBestSize();
    if (handle == nullptr || !GTK_IS_LABEL(handle)) {
        label->Wrap(widest);
        return;
    }
    GtkLabel* gtkLabel = GTK_LABEL(handle);
    gtk_label_set_selectable(gtkLabel, TRUE);
    gtk_label_set_line_wrap(gtkLabel, TRUE);
    // Words where it can, characters where it must.
    gtk_label_set_line_wrap_mode(gtkLabel, PANGO_WRAP_WORD_CHAR);
    const int width = std::min(unwrapped.x, widest);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height_for_width(GTK_WIDGET(gtkLabel), width, &minimum, &natural);
    // Before the dialog is shown GTK may measure a long unbroken line (an
    // address) as one line, and the rest of it would be cut off: count the
    // lines a wrap at any character needs as well, with one to spare for each
    // wrapped line (a word wrap leaves room at line ends), and take the larger.
    wxClientDC dc(label);
    dc.SetFont(label->GetFont());
    int lines = 0;
    int lineHeight = label->GetCharHeight();
    for (const wxString& line : wxSplit(label->GetLabelText(), wxT('\n'), wxT('\0'))) {
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(line.empty() ? wxString(wxT(" ")) : line, &w, &h);
        lineHeight = std::max(lineHeight, static_cast<int>(h));
        const int needed = width > 0 ? static_cast<int>((w + width - 1) / width) : 1;
        lines += needed > 1 ? needed + 1 : 1;
    }
    label->SetMinSize(wxSize(width, std::max({natural, unwrapped.y, lines * lineHeight})));
}

void RealEndProcess(int status) { std::exit(status); }

void RealPause(long milliseconds)
{
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace Platform
}  // namespace Tolvane
