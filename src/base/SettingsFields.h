// The settings record's fields, listed once: the file's reader and writer, the
// save's merge and the record's comparison all walk this list, so a field the
// record gains is read, written, merged and compared as soon as it has its
// line here, and the build fails while it has none.
#pragma once

#include "base/Settings.h"

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <variant>

namespace Tolvane {

/// How a line of the file sets a field of text.
enum class SettingRead {
    Always,        ///< the value as it stands
    IfNotEmpty,    ///< an empty value leaves the field as it was
    IfFileExists,  ///< only the path of a file that exists; otherwise the field is left as it was
};

/// How a save folds this client's change to a field into the file's value.
enum class SettingMerge {
    Whole,   ///< this client's value if it changed it, else the file's
    ByItem,  ///< address by address: added here go to the front, removed here leave
};

/// One field of TvProgSettings: its member, its line in the file and its rules.
/// The member's type is the field's kind: a list, a text or a boolean.
struct TvProgSettingsField {
    using Member = std::variant<StringList TvProgSettings::*, wxString TvProgSettings::*, bool TvProgSettings::*>;

    /// The line's key, without the equals sign.
    const wchar_t* key;
    Member member;
    /// Between a list's items in its line.
    const wchar_t* separator = nullptr;
    SettingRead read = SettingRead::Always;
    /// Set back to its default before a file is read (the other fields keep
    /// their values where the file has no line for them).
    bool resetByRead = false;
    /// The line's value is written only while this field is true; else it is empty.
    bool TvProgSettings::*writtenOnlyWhile = nullptr;
    SettingMerge merge = SettingMerge::Whole;
    /// ByItem: when this client added items, at most this many are kept (0: no bound).
    size_t mergeBound = 0;
    /// The member's name, when a reading traces the field's value (a list's
    /// length); null when it does not.
    const char* traceName = nullptr;

    constexpr TvProgSettingsField ReadIf(SettingRead rule) const
    {
        TvProgSettingsField f = *this;
        f.read = rule;
        return f;
    }
    constexpr TvProgSettingsField ResetByRead() const
    {
        TvProgSettingsField f = *this;
        f.resetByRead = true;
        return f;
    }
    constexpr TvProgSettingsField WrittenOnlyWhile(bool TvProgSettings::*flag) const
    {
        TvProgSettingsField f = *this;
        f.writtenOnlyWhile = flag;
        return f;
    }
    constexpr TvProgSettingsField MergedByItem(size_t bound = 0) const
    {
        TvProgSettingsField f = *this;
        f.merge = SettingMerge::ByItem;
        f.mergeBound = bound;
        return f;
    }
    constexpr TvProgSettingsField Traced(const char* name) const
    {
        TvProgSettingsField f = *this;
        f.traceName = name;
        return f;
    }
};

constexpr TvProgSettingsField SettingsField(const wchar_t* key, TvProgSettingsField::Member member)
{
    return TvProgSettingsField{key, member};
}

constexpr TvProgSettingsField SettingsListField(const wchar_t* key, StringList TvProgSettings::*member,
                                                const wchar_t* separator)
{
    TvProgSettingsField f{key, member};
    f.separator = separator;
    return f;
}

/// Every field, in the order of the file's lines (and of the record).
inline constexpr TvProgSettingsField kTvProgSettingsFields[] = {
    SettingsListField(L"Favorites", &TvProgSettings::favorites, L"|").ResetByRead().MergedByItem().Traced("favorites"),
    SettingsListField(L"Histories", &TvProgSettings::histories, L"|")
        .ResetByRead()
        .MergedByItem(kMaxHistories)
        .Traced("histories"),
    SettingsField(L"DefaultBrowserPath", &TvProgSettings::defaultBrowserPath)
        .ReadIf(SettingRead::IfFileExists)
        .ResetByRead()
        .Traced("defaultBrowserPath"),
    SettingsField(L"SaveUserInfo", &TvProgSettings::saveUserInfo).ResetByRead(),
    SettingsField(L"DefaultUserId", &TvProgSettings::defaultUserId)
        .ReadIf(SettingRead::IfNotEmpty)
        .ResetByRead()
        .WrittenOnlyWhile(&TvProgSettings::saveUserInfo),
    SettingsField(L"UseProxySettings", &TvProgSettings::useProxySettings).Traced("useProxySettings"),
    SettingsField(L"HttpProxyAddress", &TvProgSettings::httpProxyAddress)
        .ReadIf(SettingRead::IfNotEmpty)
        .Traced("httpProxyAddress"),
    SettingsField(L"HttpProxyPort", &TvProgSettings::httpProxyPort).ReadIf(SettingRead::IfNotEmpty),
    SettingsField(L"HttpsProxyAddress", &TvProgSettings::httpsProxyAddress)
        .ReadIf(SettingRead::IfNotEmpty)
        .Traced("httpsProxyAddress"),
    SettingsField(L"HttpsProxyPort", &TvProgSettings::httpsProxyPort).ReadIf(SettingRead::IfNotEmpty),
    SettingsField(L"UseSameProxyAddress", &TvProgSettings::useSameProxyAddress),
    // The exclusions are edited as one text: this client's whole list or the file's.
    SettingsListField(L"ExcludeAddress", &TvProgSettings::excludeAddress, L";").ResetByRead(),
};

namespace SettingsFieldsCheck {

// Stands in for any member's value, so that counting the initialisers the
// record takes counts its members.
struct AnyValue {
    template <typename T>
    operator T() const;
};

template <typename T, typename Indices, typename = void>
struct TakesValues : std::false_type {};
template <typename T, size_t... I>
struct TakesValues<T, std::index_sequence<I...>, std::void_t<decltype(T{(void(I), AnyValue{})...})>>
    : std::true_type {};

template <typename T, size_t N = 0>
constexpr size_t MemberCount()
{
    if constexpr (TakesValues<T, std::make_index_sequence<N + 1>>::value)
        return MemberCount<T, N + 1>();
    else
        return N;
}

constexpr bool IsList(const TvProgSettingsField& f)
{
    return std::holds_alternative<StringList TvProgSettings::*>(f.member);
}
constexpr bool IsText(const TvProgSettingsField& f)
{
    return std::holds_alternative<wxString TvProgSettings::*>(f.member);
}

// Each rule only where it means something: a separator and an item merge for
// lists, a reading condition for texts.
constexpr bool RulesFitKinds()
{
    for (const TvProgSettingsField& f : kTvProgSettingsFields) {
        if (IsList(f) != (f.separator != nullptr)) return false;
        if (!IsList(f) && f.merge != SettingMerge::Whole) return false;
        if (!IsText(f) && f.read != SettingRead::Always) return false;
        if (f.mergeBound != 0 && f.merge != SettingMerge::ByItem) return false;
    }
    return true;
}

constexpr bool EachMemberOnce()
{
    const size_t n = std::size(kTvProgSettingsFields);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (kTvProgSettingsFields[i].member == kTvProgSettingsFields[j].member) return false;
    return true;
}

static_assert(MemberCount<TvProgSettings>() == std::size(kTvProgSettingsFields),
              "every member of TvProgSettings needs its line in kTvProgSettingsFields");
static_assert(EachMemberOnce(), "a member of TvProgSettings is listed twice in kTvProgSettingsFields");
static_assert(RulesFitKinds(), "a rule in kTvProgSettingsFields does not fit its field's kind");

}  // namespace SettingsFieldsCheck

}  // namespace Tolvane
