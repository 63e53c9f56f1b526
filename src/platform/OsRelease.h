// Which release of which system the client runs on, as the system's
// os-release file says (the packages of the download site are built per release).
#pragma once

#include <string>

namespace Tolvane {
namespace Platform {

/// The fields of an os-release file the client uses. A field the file does
/// not give, or gives with a control character in it, is empty.
struct OsRelease {
    std::string id;         ///< ID: "debian"
    std::string versionId;  ///< VERSION_ID: "12"
};

/// The largest os-release file read; a real one is a few hundred bytes.
constexpr size_t kMaxOsReleaseBytes = 16 * 1024;

/// The os-release file of this system: TOLVANE_OS_RELEASE when it is set and
/// not empty (tests point it at a file of theirs), else /etc/os-release, else
/// /usr/lib/os-release when the former does not exist.
std::string OsReleasePath();

/// Reads the os-release file at `path`: "NAME=value" lines, the value bare or
/// in double quotes (with the shell's escapes \" \\ \$ \`) or single quotes,
/// "#" comments; a line that is none of these is passed over, and of two
/// lines of the same name the later counts. False when the file cannot be
/// opened, is not a regular file (a pipe or a device is never read from) or
/// is longer than kMaxOsReleaseBytes.
bool ReadOsRelease(const std::string& path, OsRelease& release);

}  // namespace Platform
}  // namespace Tolvane
