/*
 * Saves the settings record by a three-way merge of the last known file contents, the record in
 * memory and the file as it stands under the lock. One process-wide state holds that baseline, and
 * a save or re-read that succeeds moves it forward. A save that finds the lock busy or fails
 * leaves the baseline alone, so the same changes are found again by the next save, and queues a
 * notice to be collected separately.
 */
#include "base/SettingsSave.h"

#include "base/SettingsFile.h"
#include "base/SettingsMerge.h"
#include "base/Trace.h"
#include "platform/FileLock.h"

namespace Tolvane {

namespace {

struct SaveState {
    /// The file as this client last read or wrote it: what the record's
    /// changes are measured against.
    TvProgSettings known;
    /// A save failed since the last successful one.
    bool pending = false;
    SettingsSaveNotice due = SettingsSaveNotice::None;
    bool toldBusy = false;
    bool toldUnwritable = false;
};

SaveState& State()
{
    static SaveState state;
    return state;
}

// Leaves `known` and the record untouched, so their difference still holds the change. A lock that
// could not be taken for any reason but Busy also counts as Unwritable.
SettingsSaveResult Keep(SettingsSaveResult result)
{
    SaveState& s = State();
    s.pending = true;
    s.due = result == SettingsSaveResult::Busy ? SettingsSaveNotice::Busy : SettingsSaveNotice::Unwritable;
    return result;
}

}  // namespace

SettingsSaveResult SaveTvProgSettings(long lockWaitMilliseconds)
{
    TvProgSettings& record = GetTvProgSettings(0);
    SaveState& state = State();
    const wxString path = GetTvProgSettingsFilePath();
    if (path.empty()) return SettingsSaveResult::NoFolder;
    if (IsTvProgSettingsFileProtected()) return SettingsSaveResult::Protected;

    // Links are resolved before locking, so clients that reach one file through different links
    // ask for the same lock.
    const std::string target = FollowSettingsLinks(std::string(path.utf8_str()));
    Platform::FileLock lock;
    int errorNumber = 0;
    switch (lock.Take(target, lockWaitMilliseconds, errorNumber)) {
        case Platform::FileLockResult::Locked:
            break;
        case Platform::FileLockResult::Busy:
            TV_TRACE("Error: the settings file stayed locked by another client; the change is kept.");
            return Keep(SettingsSaveResult::Busy);
        case Platform::FileLockResult::Failed:
            TV_TRACE("Error: the settings file cannot be locked (errno = %d); the change is kept.", errorNumber);
            return Keep(SettingsSaveResult::Failed);
    }

    // Read into a copy of what we knew, so the fields a read leaves alone stay
    // as they were known, not as this client has changed them.
    TvProgSettings onDisk = state.known;
    ReadTvProgSettings(onDisk);
    // Asked again because the read just above can change the answer.
    if (IsTvProgSettingsFileProtected()) return SettingsSaveResult::Protected;
    TvProgSettings merged = MergeTvProgSettings(state.known, record, onDisk);
    if (!WriteLockedTvProgSettings(merged)) {
        TV_TRACE("Error: settings could not be written; the change is kept.");
        return Keep(SettingsSaveResult::Failed);
    }
    // Must come before the note below, which compares the written values with this record and
    // clears `pending` only when they match.
    record = std::move(merged);
    NoteTvProgSettingsWritten(record);
    TV_TRACE("  favorites = %d, histories = %d", static_cast<int>(record.favorites.size()),
             static_cast<int>(record.histories.size()));
    return SettingsSaveResult::Saved;
}

void RereadTvProgSettings(TvProgSettings& record)
{
    SaveState& state = State();
    if (!state.pending) {
        if (ReadTvProgSettings(record)) state.known = record;
        return;
    }
    TvProgSettings onDisk = state.known;
    if (!ReadTvProgSettings(onDisk)) return;
    TV_TRACE("changes not yet saved are kept over the file read again");
    // Merged before `known` moves on. With known 5, record 5 and file 6 the result is 6; were
    // `known` already 6, the untouched 5 would pass for a change made here and undo the other
    // client's value.
    record = MergeTvProgSettings(state.known, record, onDisk);
    state.known = std::move(onDisk);
}

void NoteTvProgSettingsWritten(const TvProgSettings& written)
{
    SaveState& state = State();
    state.known = written;
    if (SameTvProgSettings(written, GetTvProgSettings(0))) {
        state.pending = false;
        state.due = SettingsSaveNotice::None;
    }
}

bool HasUnsavedTvProgSettings()
{
    const SaveState& state = State();
    // `pending` alone is not enough: the record may since have returned to the file's values.
    return state.pending && !SameTvProgSettings(state.known, GetTvProgSettings(0));
}

SettingsSaveNotice TakeTvProgSettingsSaveNotice()
{
    SaveState& state = State();
    const SettingsSaveNotice due = state.due;
    state.due = SettingsSaveNotice::None;
    // With None due this picks `toldUnwritable`, but the next test returns before it can be set.
    bool& told = due == SettingsSaveNotice::Busy ? state.toldBusy : state.toldUnwritable;
    if (due == SettingsSaveNotice::None || told) return SettingsSaveNotice::None;
    told = true;
    return due;
}

}  // namespace Tolvane
