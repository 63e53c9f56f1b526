// Folding this client's changes to the settings into what another client may
// have saved meanwhile, so that two clients open at once lose neither's work.
#pragma once

#include "base/Settings.h"

namespace Tolvane {

/// Whether two records hold the same values (lists in the same order).
bool SameTvProgSettings(const TvProgSettings& a, const TvProgSettings& b);

/// The record to save: `onDisk` (the file as it is now) with the changes that
/// lead from `known` (the file as this client last read or wrote it) to `mine`
/// (the record in memory). In the favourites and the history an address added
/// here goes to the front, one removed here leaves, and everything else keeps
/// the file's order; any other setting changed here takes this client's value,
/// one left alone keeps the file's. With no change here the result is `onDisk`.
TvProgSettings MergeTvProgSettings(const TvProgSettings& known, const TvProgSettings& mine,
                                   const TvProgSettings& onDisk);

}  // namespace Tolvane
