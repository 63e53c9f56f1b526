// The settings file on disk: a bounded read that tells "missing" from
// "unreadable", and a replacement that is atomic, follows symbolic links and
// leaves no temporary files behind.
#pragma once

#include <string>

namespace Tolvane {

/// Name of the settings file in the settings folder.
constexpr const char* kSettingsFileName = "TolvaneStandaloneClient.ini";

/// Largest settings file the client reads (many thousands of addresses fit).
constexpr size_t kMaxSettingsFileSize = 32 * 1024 * 1024;

enum class SettingsFileRead {
    Missing,   ///< no file (a link that points nowhere counts as none)
    Read,      ///< the whole file is in the buffer
    Failed,    ///< it exists but could not be read whole: no access, an I/O error,
               ///< not a regular file, a link loop, or larger than the limit
};

/// Reads the whole file; on Failed, errorNumber says why (errno or EFBIG).
SettingsFileRead ReadSettingsFile(const std::string& path, std::string& bytes, int& errorNumber);

/// The file a chain of symbolic links at path ends at (path itself when it is
/// no link), so that a write replaces the link's target and keeps the link.
std::string FollowSettingsLinks(const std::string& path);

/// Replaces the file at path (no link) with data: written under a temporary
/// name of our own pattern beside it with mode 0600, flushed, then renamed
/// over it. A crash or kill leaves the old or the new file, never a torn one.
bool ReplaceSettingsFile(const std::string& path, const std::string& data);

/// Removes the temporary files that killed writes left in a folder: only our
/// own name pattern, only files of this user, and only while no living
/// writer holds them.
void RemoveStaleSettingsTemporaries(const std::string& folder);

/// Whether a file name is one of our temporaries ("<settings file name>." and
/// six letters or digits).
bool IsSettingsTemporaryName(const std::string& name);

}  // namespace Tolvane
