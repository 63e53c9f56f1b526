// What a save makes of this client's changes and another client's: the
// three-way merge on its own, case by case.
#include "base/SettingsMerge.h"

#include <gtest/gtest.h>

using namespace Tolvane;

namespace {

// Builds a list from wide literals in the order given, duplicates and empty texts included, so
// that a table row can be read as a plain sequence.
StringList L(std::initializer_list<const wchar_t*> items)
{
    StringList out;
    for (const wchar_t* i : items) out.push_back(wxString(i));
    return out;
}

}  // namespace

// Each row gives the list as last read, this client's list, the file's list now and the merge of
// the three. Only the difference between the first two is carried over to the file's list: with
// known a,b and mine b, the change is "a removed", so a file holding y,a,b becomes y,b. Removal
// works by count, not by value: known a,m,m against mine a,m takes one m out of the file and
// leaves the other.
TEST(SettingsMerge, ListsKeepBothClientsChanges)
{
    struct Case {
        const char* what;
        StringList known, mine, onDisk, expected;
    } cases[] = {
        {"nothing changed here: the file as it is", L({L"a", L"b"}), L({L"a", L"b"}), L({L"c", L"b", L"a"}),
         L({L"c", L"b", L"a"})},
        {"both added a different address", L({L"a"}), L({L"x", L"a"}), L({L"y", L"a"}), L({L"x", L"y", L"a"})},
        {"both added the same address: once", L({L"a"}), L({L"x", L"a"}), L({L"x", L"a"}), L({L"x", L"a"})},
        {"removed here, added there", L({L"a", L"b"}), L({L"b"}), L({L"y", L"a", L"b"}), L({L"y", L"b"})},
        {"removed here and there", L({L"a", L"b"}), L({L"b"}), L({L"b"}), L({L"b"})},
        {"added here, the other cleared the list", L({L"a", L"b"}), L({L"x", L"a", L"b"}), L({}), L({L"x"})},
        {"cleared here: only what this client saw goes", L({L"a", L"b"}), L({}), L({L"y", L"a", L"b"}),
         L({L"y"})},
        {"two added here keep their order", L({L"a"}), L({L"x2", L"x1", L"a"}), L({L"a"}),
         L({L"x2", L"x1", L"a"})},
        {"the first of a file's duplicates goes", L({L"a", L"m", L"m"}), L({L"a", L"m"}),
         L({L"a", L"m", L"m"}), L({L"a", L"m"})},
        {"a file's duplicates are not multiplied", L({L"m", L"m"}), L({L"x", L"m", L"m"}),
         L({L"m", L"m", L"m"}), L({L"x", L"m", L"m", L"m"})},
        {"empty text is an address like any other", L({L""}), L({L"", L"x"}), L({L"", L"y"}),
         L({L"x", L"", L"y"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs the row once through the favourites and once through the histories. The other list
        // stays empty on all three sides, so the last check fails if the merge fills one list from
        // the other.
        for (bool history : {false, true}) {
            TvProgSettings known, mine, onDisk;
            (history ? known.histories : known.favorites) = c.known;
            (history ? mine.histories : mine.favorites) = c.mine;
            (history ? onDisk.histories : onDisk.favorites) = c.onDisk;
            const TvProgSettings merged = MergeTvProgSettings(known, mine, onDisk);
            EXPECT_EQ(history ? merged.histories : merged.favorites, c.expected) << (history ? "history" : "favourites");
            EXPECT_TRUE((history ? merged.favorites : merged.histories).empty());
        }
    }
}

// With nothing known, all of the file's entries count as the other client's. The file is already
// full with h0 up to h(kMaxHistories - 1); "new" goes to the front and pushes out just the last
// one, so the list ends at h(kMaxHistories - 2).
TEST(SettingsMerge, HistoryAddedHereStaysWithinItsBound)
{
    TvProgSettings known, mine, onDisk;
    for (size_t i = 0; i < kMaxHistories; ++i) onDisk.histories.push_back(wxString::Format(wxT("h%zu"), i));
    mine.histories = {wxT("new")};
    TvProgSettings merged = MergeTvProgSettings(known, mine, onDisk);
    ASSERT_EQ(merged.histories.size(), kMaxHistories);
    EXPECT_EQ(merged.histories.front(), wxT("new"));
    EXPECT_EQ(merged.histories.back(), wxString::Format(wxT("h%zu"), kMaxHistories - 2));

    // Nothing added here: a longer history written by someone else is not cut.
    onDisk.histories.push_back(wxT("beyond"));
    // Passing the same record as known and mine means no change here. The list is now one longer
    // than kMaxHistories and must come back in full.
    merged = MergeTvProgSettings(known, known, onDisk);
    EXPECT_EQ(merged.histories, onDisk.histories);
}

TEST(SettingsMerge, OtherSettingsTakeWhoeverChangedThem)
{
    TvProgSettings known;
    known.defaultBrowserPath = wxT("/usr/bin/a");
    known.httpProxyAddress = wxT("proxy");
    known.excludeAddress = {wxT("10."), wxT("192.")};

    // Changed here: this client's value, whatever the file says now.
    TvProgSettings mine = known;
    mine.useProxySettings = true;
    mine.httpProxyPort = wxT("8080");
    // The exclude list is taken as one value, not entry by entry as the favourites are: this
    // client's "10." replaces the file's three entries, and the added "172." is lost with them.
    mine.excludeAddress = {wxT("10.")};
    mine.saveUserInfo = true;
    mine.defaultUserId = wxT("taro");
    // Changed by the other client: kept where this one left the value alone.
    TvProgSettings onDisk = known;
    onDisk.defaultBrowserPath = wxT("/usr/bin/b");
    // Both clients changed the port, 8080 here and 3128 there; this client's value wins.
    onDisk.httpProxyPort = wxT("3128");
    onDisk.excludeAddress = {wxT("10."), wxT("192."), wxT("172.")};
    onDisk.useSameProxyAddress = true;

    const TvProgSettings merged = MergeTvProgSettings(known, mine, onDisk);
    EXPECT_EQ(merged.defaultBrowserPath, wxT("/usr/bin/b"));
    EXPECT_TRUE(merged.useProxySettings);
    EXPECT_EQ(merged.httpProxyAddress, wxT("proxy"));
    EXPECT_EQ(merged.httpProxyPort, wxT("8080"));
    EXPECT_TRUE(merged.useSameProxyAddress);
    EXPECT_EQ(merged.excludeAddress, (StringList{wxT("10.")}));
    EXPECT_TRUE(merged.saveUserInfo);
    EXPECT_EQ(merged.defaultUserId, wxT("taro"));

    // With no change here the file's record comes back whole.
    EXPECT_TRUE(SameTvProgSettings(MergeTvProgSettings(known, known, onDisk), onDisk));
}
