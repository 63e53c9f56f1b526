// Saving the one settings record while other clients may save theirs: each
// save takes the file's lock, reads the file again, applies only this client's
// changes and writes the result. A save that cannot happen keeps the changes
// for the next one.
#pragma once

#include "base/Settings.h"

namespace Tolvane {

/// How long a save waits for another client to finish its own.
constexpr long kSettingsLockWaitMilliseconds = 3000;
/// How long the last save before the client ends waits: no later save
/// would keep the change.
constexpr long kSettingsLastLockWaitMilliseconds = 8000;

enum class SettingsSaveResult {
    Saved,
    NoFolder,   ///< there is no settings folder: nothing can be kept
    Protected,  ///< the file could not be read in this run and is left alone
    Busy,       ///< another client held the file's lock for the whole wait
    Failed,     ///< the file system refused the write (full, read-only, no access)
};

/// Saves the changes made to the one record (GetTvProgSettings(0)) since the
/// file was last read or saved, into the file as it is now, and sets the record
/// to the result, so addresses another client saved meanwhile appear too.
/// Busy or Failed: nothing was written and the changes stay pending for the
/// next save (and survive a re-read of the file). Waits at most
/// `lockWaitMilliseconds` for another client's lock.
SettingsSaveResult SaveTvProgSettings(long lockWaitMilliseconds = kSettingsLockWaitMilliseconds);

/// Reads the file into the one record (GetTvProgSettings with mode 1), keeping
/// the changes a failed save left pending.
void RereadTvProgSettings(TvProgSettings& record);

/// Called after the whole file was written from `written` in this process:
/// the file now holds exactly that, so later changes are measured from it.
void NoteTvProgSettingsWritten(const TvProgSettings& written);

/// Whether some change to the record has not reached the file yet.
bool HasUnsavedTvProgSettings();

enum class SettingsSaveNotice {
    None,
    Busy,        ///< another client kept the file locked
    Unwritable,  ///< the file system refused the write
};
/// The notice the last save calls for, each kind given once per run; None when
/// the last save succeeded or the user was already told.
SettingsSaveNotice TakeTvProgSettingsSaveNotice();

}  // namespace Tolvane
