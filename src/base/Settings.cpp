#include "base/Settings.h"

#include "base/Trace.h"
#include "platform/Platform.h"

#include <wx/strconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tolvane {

namespace {

const char* const kFileName = "TolvaneStandaloneClient.ini";

bool FileExists(const wxString& path)
{
    struct stat st;
    return !path.empty() && stat(path.utf8_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Decodes the file's bytes: a byte-order mark names the encoding, otherwise
// UTF-8, and bytes that are not UTF-8 are read in the ANSI code page.
wxString DecodeText(const std::string& b)
{
    auto starts = [&b](const char* bom, size_t n) { return b.size() >= n && std::memcmp(b.data(), bom, n) == 0; };
    if (starts("\xFF\xFE\x00\x00", 4)) {
        wxMBConvUTF32LE c;
        return wxString(b.data() + 4, c, b.size() - 4);
    }
    if (starts("\x00\x00\xFE\xFF", 4)) {
        wxMBConvUTF32BE c;
        return wxString(b.data() + 4, c, b.size() - 4);
    }
    if (starts("\xEF\xBB\xBF", 3)) return wxString::FromUTF8(b.data() + 3, b.size() - 3);
    if (starts("\xFF\xFE", 2)) {
        wxMBConvUTF16LE c;
        return wxString(b.data() + 2, c, b.size() - 2);
    }
    if (starts("\xFE\xFF", 2)) {
        wxMBConvUTF16BE c;
        return wxString(b.data() + 2, c, b.size() - 2);
    }
    wxString s = wxString::FromUTF8(b.data(), b.size());
    if (s.empty() && !b.empty()) s = Platform::FromAnsi(b);
    return s;
}

bool ReadWholeFile(const wxString& path, std::string& out)
{
    std::ifstream in(std::string(path.utf8_str()), std::ios::binary);
    if (!in) return false;
    std::ostringstream os;
    os << in.rdbuf();
    out = os.str();
    return true;
}

bool ParseBool(const wxString& value) { return value.Lower() == wxT("true"); }

const char* BoolText(bool b) { return b ? "true" : "false"; }

}  // namespace

wxString GetLocalAppDataPath()
{
    wxString appData = Platform::AppDataFolder();
    TV_TRACE("appData = %s", appData);
    if (appData.empty()) return wxString();
    wxString path = wxString::Format(wxT("%s/Tolvane/Standalone"), appData);
    if (!Platform::MakeFolders(path)) {
        TV_TRACE("  cannot create %s", path);
        return wxString();
    }
    TV_TRACE("appDataPath = %s", path);
    return path;
}

wxString GetTvProgSettingsFilePath()
{
    wxString folder = GetLocalAppDataPath();
    if (folder.empty()) return wxString();
    return folder + Platform::kPathSeparator + kFileName;
}

TvProgSettings& GetTvProgSettings(int mode)
{
    static TvProgSettings settings;
    TV_TRACE("mode = %d", mode);
    if (mode == 1) ReadTvProgSettings(settings);
    return settings;
}

void ParseTvProgSettings(const std::string& bytes, TvProgSettings& s)
{
    wxString text = DecodeText(bytes);
    size_t start = 0;
    const size_t n = text.length();
    while (start < n) {
        size_t end = start;
        while (end < n && text[end] != wxT('\r') && text[end] != wxT('\n')) ++end;
        wxString line = text.Mid(start, end - start);
        if (end < n && text[end] == wxT('\r') && end + 1 < n && text[end + 1] == wxT('\n'))
            start = end + 2;
        else
            start = end + 1;

        wxString v;
        if (line.StartsWith(wxT("Favorites="), &v)) {
            SplitString(v, wxT("|"), s.favorites);
        } else if (line.StartsWith(wxT("Histories="), &v)) {
            SplitString(v, wxT("|"), s.histories);
        } else if (line.StartsWith(wxT("DefaultBrowserPath="), &v)) {
            if (FileExists(v)) s.defaultBrowserPath = v;
        } else if (line.StartsWith(wxT("SaveUserInfo="), &v)) {
            s.saveUserInfo = ParseBool(v);
        } else if (line.StartsWith(wxT("DefaultUserId="), &v)) {
            if (!v.empty()) s.defaultUserId = v;
        } else if (line.StartsWith(wxT("UseProxySettings="), &v)) {
            s.useProxySettings = ParseBool(v);
        } else if (line.StartsWith(wxT("HttpProxyAddress="), &v)) {
            if (!v.empty()) s.httpProxyAddress = v;
        } else if (line.StartsWith(wxT("HttpProxyPort="), &v)) {
            if (!v.empty()) s.httpProxyPort = v;
        } else if (line.StartsWith(wxT("HttpsProxyAddress="), &v)) {
            if (!v.empty()) s.httpsProxyAddress = v;
        } else if (line.StartsWith(wxT("HttpsProxyPort="), &v)) {
            if (!v.empty()) s.httpsProxyPort = v;
        } else if (line.StartsWith(wxT("UseSameProxyAddress="), &v)) {
            s.useSameProxyAddress = ParseBool(v);
        } else if (line.StartsWith(wxT("ExcludeAddress="), &v)) {
            SplitString(v, wxT(";"), s.excludeAddress);
        }
    }
}

bool ReadTvProgSettings(TvProgSettings& s)
{
    wxString folder = GetLocalAppDataPath();
    if (folder.empty()) return false;

    s.favorites.clear();
    s.histories.clear();
    s.excludeAddress.clear();
    s.defaultBrowserPath.clear();
    s.defaultUserId.clear();
    s.saveUserInfo = false;

    wxString path = folder + Platform::kPathSeparator + kFileName;
    TV_TRACE("path = %s", path);
    std::string bytes;
    if (!FileExists(path) || !ReadWholeFile(path, bytes)) return true;
    ParseTvProgSettings(bytes, s);
    TV_TRACE("  settings.favorites = %d", static_cast<int>(s.favorites.size()));
    TV_TRACE("  settings.histories = %d", static_cast<int>(s.histories.size()));
    TV_TRACE("  settings.defaultBrowserPath = %s", s.defaultBrowserPath);
    TV_TRACE("  settings.useProxySettings = %d", s.useProxySettings ? 1 : 0);
    TV_TRACE("  settings.httpProxyAddress = %s", s.httpProxyAddress);
    TV_TRACE("  settings.httpsProxyAddress = %s", s.httpsProxyAddress);
    return true;
}

std::string FormatTvProgSettings(const TvProgSettings& s)
{
    wxString t;
    t << wxString::Format(wxT("Favorites=%s\r\n"), JoinString(s.favorites, wxT("|")));
    t << wxString::Format(wxT("Histories=%s\r\n"), JoinString(s.histories, wxT("|")));
    t << wxString::Format(wxT("DefaultBrowserPath=%s\r\n"), s.defaultBrowserPath);
    t << wxString::Format(wxT("SaveUserInfo=%s\r\n"), BoolText(s.saveUserInfo));
    t << wxT("DefaultUserId=") << (s.saveUserInfo ? s.defaultUserId : wxString()) << wxT("\r\n");
    t << wxString::Format(wxT("UseProxySettings=%s\r\n"), BoolText(s.useProxySettings));
    t << wxString::Format(wxT("HttpProxyAddress=%s\r\n"), s.httpProxyAddress);
    t << wxString::Format(wxT("HttpProxyPort=%s\r\n"), s.httpProxyPort);
    t << wxString::Format(wxT("HttpsProxyAddress=%s\r\n"), s.httpsProxyAddress);
    t << wxString::Format(wxT("HttpsProxyPort=%s\r\n"), s.httpsProxyPort);
    t << wxString::Format(wxT("UseSameProxyAddress=%s\r\n"), BoolText(s.useSameProxyAddress));
    t << wxString::Format(wxT("ExcludeAddress=%s\r\n"), JoinString(s.excludeAddress, wxT(";")));
    wxScopedCharBuffer u = t.utf8_str();
    return std::string(u.data(), u.length());
}

bool WriteTvProgSettings(const TvProgSettings& s)
{
    wxString folder = GetLocalAppDataPath();
    if (folder.empty()) return false;
    std::string path(wxString(folder + Platform::kPathSeparator + kFileName).utf8_str());
    TV_TRACE("path = %s", wxString::FromUTF8(path.c_str()));
    std::string data = FormatTvProgSettings(s);

    // Write beside the old file and rename over it only once the new content is
    // on disk: a crash, a full disk or a kill leaves either the old file or the
    // new one, never a torn or missing one.
    std::string tmp = path + ".XXXXXX";
    std::vector<char> tmpName(tmp.begin(), tmp.end());
    tmpName.push_back('\0');
    int fd = mkstemp(tmpName.data());
    if (fd < 0) {
        TV_TRACE("  mkstemp failed: errno = %d", errno);
        return false;
    }
    fchmod(fd, 0644);
    bool ok = true;
    size_t done = 0;
    while (ok && done < data.size()) {
        ssize_t w = write(fd, data.data() + done, data.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) ok = false;
        else done += static_cast<size_t>(w);
    }
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && rename(tmpName.data(), path.c_str()) != 0) ok = false;
    if (!ok) {
        TV_TRACE("  write failed: errno = %d", errno);
        unlink(tmpName.data());
        return false;
    }
    // Make the rename itself durable.
    std::string dir = path.substr(0, path.rfind('/'));
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    TV_TRACE("  ...OK");
    return true;
}

int SplitString(const wxString& text, const wxString& delimiters, StringList& list)
{
    if (text.empty()) return 0;
    int count = 0;
    size_t pieceStart = 0;
    bool met = false;
    for (size_t i = 0; i < text.length(); ++i) {
        if (delimiters.Find(text[i]) != wxNOT_FOUND) {
            list.push_back(text.Mid(pieceStart, i - pieceStart));
            ++count;
            pieceStart = i + 1;
            met = true;
        }
    }
    list.push_back(met ? text.Mid(pieceStart) : text);
    return count + 1;
}

wxString JoinString(const StringList& list, const wxString& separator)
{
    wxString out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += separator;
        out += list[i];
    }
    return out;
}

}  // namespace Tolvane
