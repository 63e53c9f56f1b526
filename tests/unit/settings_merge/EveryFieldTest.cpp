// Every field of the settings record, one at a time, through everything that
// handles the record whole: a save of a change made here or by another client
// (merged, written, read back), the comparison, and the reading's rules. The
// table is this test's own, not the code's list of fields, so a field that one
// of them leaves out or treats by another field's rule shows here.
#include "base/Settings.h"
#include "base/SettingsMerge.h"
#include "base/SettingsSave.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Tolvane;
using Tolvane::Testing::ScopedAppData;
using Tolvane::Testing::WriteFile;

namespace {

std::string Show(bool b) { return b ? "true" : "false"; }
std::string Show(const wxString& s) { return std::string(s.utf8_str()); }
std::string Show(const StringList& list)
{
    std::string out = "[";
    for (const wxString& item : list) out += (out.size() > 1 ? ", " : "") + Show(item);
    return out + "]";
}

/// What a read does to a field for which the file has no line.
enum class WithoutLine { Resets, Keeps };
/// What a line with no value does after one with a value.
enum class EmptyValue { Clears, Keeps };

struct FieldCase {
    const char* key;
    std::function<void(TvProgSettings&)> change;  // to a value the base record does not hold
    std::function<std::string(const TvProgSettings&)> show;
    WithoutLine withoutLine;
    EmptyValue emptyValue;
};

template <typename T>
FieldCase Field(const char* key, T TvProgSettings::*member, T changed, WithoutLine withoutLine, EmptyValue emptyValue)
{
    return {key, [member, changed](TvProgSettings& s) { s.*member = changed; },
            [member](const TvProgSettings& s) { return Show(s.*member); }, withoutLine, emptyValue};
}

const std::vector<FieldCase>& Fields()
{
    static const std::vector<FieldCase> fields = {
        Field(
            "Favorites", &TvProgSettings::favorites, StringList{wxT("http://f1.example/"), wxT("http://f2.example/")},
            WithoutLine::Resets, EmptyValue::Keeps),
        Field("Histories", &TvProgSettings::histories, StringList{wxT("http://h1.example/")}, WithoutLine::Resets,
              EmptyValue::Keeps),
        Field("DefaultBrowserPath", &TvProgSettings::defaultBrowserPath, wxString(wxT("/bin/sh")),
              WithoutLine::Resets, EmptyValue::Keeps),
        Field("SaveUserInfo", &TvProgSettings::saveUserInfo, false, WithoutLine::Resets, EmptyValue::Clears),
        Field("DefaultUserId", &TvProgSettings::defaultUserId, wxString(wxT("taro")), WithoutLine::Resets,
              EmptyValue::Keeps),
        Field("UseProxySettings", &TvProgSettings::useProxySettings, true, WithoutLine::Keeps, EmptyValue::Clears),
        Field("HttpProxyAddress", &TvProgSettings::httpProxyAddress, wxString(wxT("proxy.example")),
              WithoutLine::Keeps, EmptyValue::Keeps),
        Field("HttpProxyPort", &TvProgSettings::httpProxyPort, wxString(wxT("8080")), WithoutLine::Keeps,
              EmptyValue::Keeps),
        Field("HttpsProxyAddress", &TvProgSettings::httpsProxyAddress, wxString(wxT("sproxy.example")),
              WithoutLine::Keeps, EmptyValue::Keeps),
        Field("HttpsProxyPort", &TvProgSettings::httpsProxyPort, wxString(wxT("8443")), WithoutLine::Keeps,
              EmptyValue::Keeps),
        Field("UseSameProxyAddress", &TvProgSettings::useSameProxyAddress, true, WithoutLine::Keeps,
              EmptyValue::Clears),
        Field("ExcludeAddress", &TvProgSettings::excludeAddress, StringList{wxT("10."), wxT("192.168.")},
              WithoutLine::Resets, EmptyValue::Keeps),
    };
    return fields;
}

// The built-in values, but with the user ID kept, so that it is written.
TvProgSettings Base()
{
    TvProgSettings s;
    s.saveUserInfo = true;
    return s;
}

TvProgSettings Changed(const FieldCase& c)
{
    TvProgSettings s = Base();
    c.change(s);
    return s;
}

// Every field of `actual` as `expected` has it, named by the table.
void ExpectFields(const TvProgSettings& actual, const TvProgSettings& expected, const char* what)
{
    for (const FieldCase& f : Fields()) EXPECT_EQ(f.show(actual), f.show(expected)) << what << ": " << f.key;
}

TvProgSettings ReadBack()
{
    TvProgSettings s;
    EXPECT_TRUE(ReadTvProgSettings(s));
    return s;
}

// The one record as a client has it right after reading a file holding `base`.
void StartFrom(const ScopedAppData& app, const TvProgSettings& base)
{
    ASSERT_FALSE(GetLocalAppDataPath().empty());
    WriteFile(app.settingsFile(), FormatTvProgSettings(base));
    GetTvProgSettings(0) = TvProgSettings();
    GetTvProgSettings(1);
}

}  // namespace

TEST(SettingsEveryField, TheTableNamesEveryLineOfTheFile)
{
    const std::string text = FormatTvProgSettings(Base());
    std::string keys;
    for (size_t at = 0; at < text.size(); at = text.find("\r\n", at) + 2)
        keys += text.substr(at, text.find('=', at) - at) + " ";
    std::string table;
    for (const FieldCase& f : Fields()) table += std::string(f.key) + " ";
    EXPECT_EQ(table, keys);
}

TEST(SettingsEveryField, AChangeToOneFieldIsMergedSavedAndReadBack)
{
    const std::vector<FieldCase>& fields = Fields();
    const TvProgSettings base = Base();
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldCase& c = fields[i];
        SCOPED_TRACE(c.key);
        const TvProgSettings changed = Changed(c);
        ASSERT_NE(c.show(changed), c.show(base)) << "the case changes nothing";

        ExpectFields(MergeTvProgSettings(base, changed, base), changed, "changed here alone");
        ExpectFields(MergeTvProgSettings(base, base, changed), changed, "changed by another client alone");

        // Here this field; meanwhile another client saved a change to the next one.
        const FieldCase& next = fields[(i + 1) % fields.size()];
        ScopedAppData app;
        StartFrom(app, base);
        WriteFile(app.settingsFile(), FormatTvProgSettings(Changed(next)));
        c.change(GetTvProgSettings(0));
        ASSERT_EQ(SaveTvProgSettings(), SettingsSaveResult::Saved);
        EXPECT_FALSE(HasUnsavedTvProgSettings());
        TvProgSettings both = changed;
        next.change(both);
        ExpectFields(GetTvProgSettings(0), both, "the record after the save");
        // The user ID is written only while it is kept.
        if (!both.saveUserInfo) both.defaultUserId.clear();
        ExpectFields(ReadBack(), both, "the file after the save");
        GetTvProgSettings(0) = TvProgSettings();
    }
}

TEST(SettingsEveryField, OneFieldAloneMakesTheRecordsDiffer)
{
    for (const FieldCase& c : Fields()) {
        SCOPED_TRACE(c.key);
        const TvProgSettings changed = Changed(c);
        EXPECT_FALSE(SameTvProgSettings(Base(), changed));
        EXPECT_FALSE(SameTvProgSettings(changed, Base()));
        EXPECT_TRUE(SameTvProgSettings(changed, Changed(c)));
    }
}

TEST(SettingsEveryField, EachFieldFollowsItsReadingRule)
{
    for (const FieldCase& c : Fields()) {
        SCOPED_TRACE(c.key);
        ScopedAppData app;
        const TvProgSettings changed = Changed(c);
        const TvProgSettings defaults;
        ASSERT_FALSE(GetLocalAppDataPath().empty());

        // A file without the field's line, read over a record that has it.
        WriteFile(app.settingsFile(), "Unknown=1\r\n");
        TvProgSettings record = changed;
        ASSERT_TRUE(ReadTvProgSettings(record));
        EXPECT_EQ(c.show(record), c.show(c.withoutLine == WithoutLine::Resets ? defaults : changed))
            << "a file without the line";

        // The line with the value, then the line again with none.
        WriteFile(app.settingsFile(), FormatTvProgSettings(changed) + c.key + "=\r\n");
        EXPECT_EQ(c.show(ReadBack()), c.show(c.emptyValue == EmptyValue::Clears ? defaults : changed))
            << "an empty value after the value";
    }
}
