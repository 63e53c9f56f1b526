#include "base/SettingsMerge.h"

#include <algorithm>
#include <map>

namespace Tolvane {

namespace {

using Counts = std::map<wxString, long>;

Counts Count(const StringList& list)
{
    Counts counts;
    for (const wxString& item : list) ++counts[item];
    return counts;
}

long CountOf(const Counts& counts, const wxString& item)
{
    auto it = counts.find(item);
    return it == counts.end() ? 0 : it->second;
}

// Counted per address, so that a file's duplicate entries are neither
// multiplied nor lost. Returns whether anything was added.
bool MergeList(const StringList& known, const StringList& mine, const StringList& onDisk, StringList& out)
{
    const Counts k = Count(known);
    const Counts m = Count(mine);
    const Counts d = Count(onDisk);

    // Removed here: as many of the first entries as this client took away.
    Counts toRemove;
    for (const auto& [item, n] : k) {
        const long gone = n - CountOf(m, item);
        if (gone > 0) toRemove[item] = gone;
    }
    // Added here, unless the other client added the same address too.
    Counts toAdd;
    for (const auto& [item, n] : m) {
        const long known_n = CountOf(k, item);
        const long added = (n - known_n) - std::max(0L, CountOf(d, item) - known_n);
        if (added > 0) toAdd[item] = added;
    }

    StringList merged;
    merged.reserve(mine.size() + onDisk.size());
    // Taken from the end of mine: an address added here stands at the front,
    // and of two copies the later one is the older.
    StringList added;
    for (auto it = mine.rbegin(); it != mine.rend(); ++it) {
        auto want = toAdd.find(*it);
        if (want == toAdd.end() || want->second == 0) continue;
        --want->second;
        added.push_back(*it);
    }
    merged.assign(added.rbegin(), added.rend());
    for (const wxString& item : onDisk) {
        auto drop = toRemove.find(item);
        if (drop != toRemove.end() && drop->second > 0) {
            --drop->second;
            continue;
        }
        merged.push_back(item);
    }
    out.swap(merged);
    return !added.empty();
}

template <typename T>
void MergeValue(const T& known, const T& mine, const T& onDisk, T& out)
{
    out = (mine != known) ? mine : onDisk;
}

}  // namespace

bool SameTvProgSettings(const TvProgSettings& a, const TvProgSettings& b)
{
    return a.favorites == b.favorites && a.histories == b.histories &&
           a.defaultBrowserPath == b.defaultBrowserPath && a.saveUserInfo == b.saveUserInfo &&
           a.defaultUserId == b.defaultUserId && a.useProxySettings == b.useProxySettings &&
           a.httpProxyAddress == b.httpProxyAddress && a.httpProxyPort == b.httpProxyPort &&
           a.httpsProxyAddress == b.httpsProxyAddress && a.httpsProxyPort == b.httpsProxyPort &&
           a.useSameProxyAddress == b.useSameProxyAddress && a.excludeAddress == b.excludeAddress;
}

TvProgSettings MergeTvProgSettings(const TvProgSettings& known, const TvProgSettings& mine,
                                   const TvProgSettings& onDisk)
{
    TvProgSettings out;
    MergeList(known.favorites, mine.favorites, onDisk.favorites, out.favorites);
    if (MergeList(known.histories, mine.histories, onDisk.histories, out.histories) &&
        out.histories.size() > kMaxHistories)
        out.histories.resize(kMaxHistories);
    MergeValue(known.defaultBrowserPath, mine.defaultBrowserPath, onDisk.defaultBrowserPath,
               out.defaultBrowserPath);
    MergeValue(known.saveUserInfo, mine.saveUserInfo, onDisk.saveUserInfo, out.saveUserInfo);
    MergeValue(known.defaultUserId, mine.defaultUserId, onDisk.defaultUserId, out.defaultUserId);
    MergeValue(known.useProxySettings, mine.useProxySettings, onDisk.useProxySettings, out.useProxySettings);
    MergeValue(known.httpProxyAddress, mine.httpProxyAddress, onDisk.httpProxyAddress, out.httpProxyAddress);
    MergeValue(known.httpProxyPort, mine.httpProxyPort, onDisk.httpProxyPort, out.httpProxyPort);
    MergeValue(known.httpsProxyAddress, mine.httpsProxyAddress, onDisk.httpsProxyAddress,
               out.httpsProxyAddress);
    MergeValue(known.httpsProxyPort, mine.httpsProxyPort, onDisk.httpsProxyPort, out.httpsProxyPort);
    MergeValue(known.useSameProxyAddress, mine.useSameProxyAddress, onDisk.useSameProxyAddress,
               out.useSameProxyAddress);
    // The exclusions are edited as one text: this client's whole list or the file's.
    MergeValue(known.excludeAddress, mine.excludeAddress, onDisk.excludeAddress, out.excludeAddress);
    return out;
}

}  // namespace Tolvane
