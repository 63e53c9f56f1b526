// Saving the settings from a window, and telling the user when they could not
// be saved. Each kind of trouble is told once a run, so a full disk does not
// bring up a box at every click.
#pragma once

#include <wx/string.h>

namespace Tolvane {

/// Saves the changes made to the settings record (SaveTvProgSettings), then
/// shows the notice that is due, if any.
void SaveSettingsAndNotify();

/// Shows the notices that are due, if any: a system file for every user of
/// the PC could not be used (the built-in values stand in for it), the
/// settings file could not be read (and is left alone), another client kept
/// it locked, or the file system refused the write (the change is kept for
/// the next save).
void NotifySettingsTrouble();

/// The last save before the client ends (after a finished logon, registration
/// or reissue, and when the main window closes): waits longer for another
/// client's lock (kSettingsLastLockWaitMilliseconds), says nothing when the
/// save succeeds, and otherwise tells the user that the change could not be
/// saved, promising no later save. With `onlyUnsaved` nothing is written unless
/// an earlier save left a change behind (nothing else is saved at a close).
void SaveSettingsBeforeEnd(bool onlyUnsaved = false);

/// Takes a spent one-time address out of the recent addresses of the one
/// settings record without saving. False when it was not there.
bool DropSpentAddress(const wxString& url);

/// Takes a spent one-time address (a registration page, a mailed reissue link,
/// an account page) out of the recent addresses of the one settings record and
/// saves, so that no later save brings it back. False when it was not there.
bool ForgetSpentAddress(const wxString& url);

}  // namespace Tolvane
