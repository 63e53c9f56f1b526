#include "platform/OsRelease.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tolvane {
namespace Platform {

namespace {

bool IsNameChar(char c, bool first)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (!first && c >= '0' && c <= '9');
}

bool HasControlCharacter(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// The value of one assignment as the shell would read it; false for a line
// the shell would read otherwise (an unclosed quote, words after the value).
bool ReadValue(const std::string& text, std::string& value)
{
    value.clear();
    size_t i = 0;
    if (!text.empty() && (text[0] == '"' || text[0] == '\'')) {
        const char quote = text[0];
        for (i = 1; i < text.size() && text[i] != quote; ++i) {
            if (quote == '"' && text[i] == '\\' && i + 1 < text.size() &&
                std::string("\"\\$`").find(text[i + 1]) != std::string::npos)
                ++i;
            value += text[i];
        }
        if (i == text.size()) return false;
        ++i;
    } else {
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') value += text[i++];
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return i == text.size();
}

}  // namespace

std::string OsReleasePath()
{
    const char* chosen = std::getenv("TOLVANE_OS_RELEASE");
    if (chosen != nullptr && *chosen != '\0') return chosen;
    // os-release(5): /etc/os-release first, /usr/lib/os-release where it is missing.
    if (::access("/etc/os-release", F_OK) != 0 && errno == ENOENT) return "/usr/lib/os-release";
    return "/etc/os-release";
}

bool ReadOsRelease(const std::string& path, OsRelease& release)
{
    // Without O_NONBLOCK a pipe put in the file's place would hold the caller
    // until someone writes to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    std::string text;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[4096];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
        ok = text.size() <= kMaxOsReleaseBytes;
    }
    ::close(fd);
    if (!ok) return false;

    OsRelease read;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        size_t equals = start;
        while (equals < line.size() && IsNameChar(line[equals], equals == start)) ++equals;
        if (equals == start || equals == line.size() || line[equals] != '=') continue;
        std::string value;
        if (!ReadValue(line.substr(equals + 1), value)) continue;
        // A field that cannot be shown as it stands counts as not given.
        if (HasControlCharacter(value)) value.clear();
        const std::string name = line.substr(start, equals - start);
        if (name == "ID") read.id = value;
        else if (name == "VERSION_ID") read.versionId = value;
    }
    release = read;
    return true;
}

}  // namespace Platform
}  // namespace Tolvane
