#include "base/SettingsMerge.h"

#include "base/SettingsFields.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <type_traits>
#include <variant>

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

}  // namespace

bool SameTvProgSettings(const TvProgSettings& a, const TvProgSettings& b)
{
    return std::all_of(std::begin(kTvProgSettingsFields), std::end(kTvProgSettingsFields),
                       [&](const TvProgSettingsField& field) {
                           return std::visit([&](auto member) { return a.*member == b.*member; }, field.member);
                       });
}

TvProgSettings MergeTvProgSettings(const TvProgSettings& known, const TvProgSettings& mine,
                                   const TvProgSettings& onDisk)
{
    TvProgSettings out;
    for (const TvProgSettingsField& field : kTvProgSettingsFields) {
        std::visit(
            [&](auto member) {
                auto& merged = out.*member;
                if constexpr (std::is_same_v<std::decay_t<decltype(merged)>, StringList>) {
                    if (field.merge == SettingMerge::ByItem) {
                        const bool added = MergeList(known.*member, mine.*member, onDisk.*member, merged);
                        if (added && field.mergeBound != 0 && merged.size() > field.mergeBound)
                            merged.resize(field.mergeBound);
                        return;
                    }
                }
                merged = (mine.*member != known.*member) ? mine.*member : onDisk.*member;
            },
            field.member);
    }
    return out;
}

}  // namespace Tolvane
