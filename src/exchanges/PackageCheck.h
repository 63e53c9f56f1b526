// Reading what a download is checked against: the site's signed list of sums
// and the control data of the package itself.
#pragma once

#include <string>

namespace Tolvane {

/// Largest list of sums the client reads (a version folder lists a few packages).
constexpr size_t kMaxPackageSumsBytes = 64 * 1024;

/// The sum the list gives `fileName` ("<64 hex digits>  <name>" or
/// "<sum> *<name>" lines, as sha256sum writes them), in lower case; false
/// when the list does not name the file exactly once. `lines` (when given)
/// receives how many lines name it.
bool FindPackageSum(const std::string& sums, const std::string& fileName, std::string& sum,
                    int* lines = nullptr);

/// The version the list is of: its line "# Version: <version>" (a comment to
/// sha256sum, which skips lines beginning with "#"). False when the list has
/// no such line or more than one.
bool FindListedVersion(const std::string& sums, std::string& version);

/// What a Debian package says it is.
struct PackageControl {
    std::string package;
    std::string version;
    std::string architecture;
};

/// Reads the fields of `output`, the "Name: value" lines dpkg-deb --field
/// prints; false when one of the three is missing or named twice.
bool ReadPackageControlFields(const std::string& output, PackageControl& control);

/// The control data of the package file at `path` (absolute), read by the
/// system's dpkg-deb (an argument vector, no shell). False when it cannot be read.
bool ReadPackageControl(const std::string& path, PackageControl& control);

}  // namespace Tolvane
