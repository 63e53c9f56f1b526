/*
 * Matches UTF-8 text against POSIX-style patterns through RE2, either one pattern at a time with
 * its groups or a whole set in one pass. Both classes take their settings from PosixOptions. A bad
 * pattern throws nothing here: the constructor traces it, and later calls report no match. The
 * wxString overloads convert to UTF-8 and call the byte forms, which do the matching.
 */
#include "transport/Regex.h"

#include "base/Trace.h"

#include <re2/re2.h>
#include <re2/set.h>

namespace Tolvane {

namespace {

re2::RE2::Options PosixOptions(int flags)
{
    re2::RE2::Options o;
    o.set_encoding(re2::RE2::Options::EncodingUTF8);
    o.set_posix_syntax(true);
    // Among matches starting at the same place the longest wins, as POSIX asks: "a|ab" on "ab"
    // gives "ab", not "a".
    o.set_longest_match(true);
    o.set_dot_nl(true);
    // Without REG_NEWLINE, "^" and "$" match only at the ends of the text.
    o.set_one_line(true);
    // IgnoreCase is the only bit of `flags` read here; other bits have no effect.
    o.set_case_sensitive((flags & PosixRegex::IgnoreCase) == 0);
    // Errors go to the trace, never to stderr or a dialog.
    o.set_log_errors(false);
    // Pages can be large; give the automaton room so it never falls back to the
    // slower engine part way through a page.
    o.set_max_mem(64 << 20);
    return o;
}

}  // namespace

PosixRegex::PosixRegex(std::string_view pattern, int flags)
    : re_(std::make_unique<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()),
                                     PosixOptions(flags))),
      pattern_(pattern)
{
    if (!re_->ok())
        TV_TRACE("regular expression error: %s, pattern = %s", wxString::FromUTF8(re_->error()),
                 wxString::FromUTF8(pattern_));
}

PosixRegex::~PosixRegex() = default;

bool PosixRegex::IsValid() const { return re_->ok(); }

int PosixRegex::GroupCount() const { return re_->ok() ? re_->NumberOfCapturingGroups() : 0; }

bool PosixRegex::Matches(std::string_view utf8Text) const
{
    if (!re_->ok()) return false;
    re2::StringPiece text(utf8Text.data(), utf8Text.size());
    // Asking for no submatches spares RE2 the work of locating the match, so this is cheaper than
    // Search.
    return re_->Match(text, 0, text.size(), re2::RE2::UNANCHORED, nullptr, 0);
}

// On success `groups` holds the whole match first, then one entry per capturing group; otherwise
// it is empty. The views point into `utf8Text`, so its bytes must outlive them.
bool PosixRegex::Search(std::string_view utf8Text, std::vector<std::string_view>& groups) const
{
    groups.clear();
    if (!re_->ok()) return false;
    const int n = 1 + re_->NumberOfCapturingGroups();
    std::vector<re2::StringPiece> pieces(n);
    re2::StringPiece text(utf8Text.data(), utf8Text.size());
    if (!re_->Match(text, 0, text.size(), re2::RE2::UNANCHORED, pieces.data(), n)) return false;
    groups.reserve(n);
    // A group that took no part in the match has null data and becomes an empty view: "(a)(b)?" on
    // "a" gives "a", "a" and "".
    for (const auto& p : pieces) groups.emplace_back(p.data() ? std::string_view(p.data(), p.size()) : std::string_view());
    return true;
}

bool PosixRegex::Matches(const wxString& text) const
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return Matches(std::string_view(utf8.data(), utf8.length()));
}

bool PosixRegex::Search(const wxString& text, std::vector<wxString>& groups) const
{
    groups.clear();
    const wxScopedCharBuffer utf8 = text.utf8_str();
    std::vector<std::string_view> views;
    if (!Search(std::string_view(utf8.data(), utf8.length()), views)) return false;
    // The views point into `utf8`, which dies on return, so each is copied into a wxString here.
    for (const auto& v : views) groups.push_back(wxString::FromUTF8(v.data(), v.size()));
    return true;
}

struct PosixRegexSet::Impl {
    Impl(int flags) : set(PosixOptions(flags), re2::RE2::UNANCHORED) {}
    re2::RE2::Set set;
    size_t count = 0;
    bool valid = true;
};

PosixRegexSet::PosixRegexSet(const std::vector<std::string_view>& patterns, int flags)
    : impl_(std::make_unique<Impl>(flags))
{
    for (const auto& pattern : patterns) {
        std::string error;
        // Add returns the pattern's index, counted from 0 in the order added, or -1 on a syntax
        // error. One bad pattern makes the whole set invalid, but the loop goes on so that each
        // bad one is traced.
        if (impl_->set.Add(re2::StringPiece(pattern.data(), pattern.size()), &error) < 0) {
            TV_TRACE("regular expression error: %s, pattern = %s", wxString::FromUTF8(error),
                     wxString::FromUTF8(std::string(pattern)));
            impl_->valid = false;
        }
    }
    impl_->count = patterns.size();
    // RE2 requires Compile after the last Add and before the first Match.
    if (impl_->valid && !impl_->set.Compile()) {
        TV_TRACE("the pattern set could not be compiled");
        impl_->valid = false;
    }
}

// Defined here because destroying the unique_ptr needs the complete Impl.
PosixRegexSet::~PosixRegexSet() = default;

bool PosixRegexSet::IsValid() const { return impl_->valid; }

// Gives one entry per pattern, in constructor order, even for an invalid set. With three patterns
// of which the first and third match, `matched` holds 0 and 2 and the result is true, false, true.
std::vector<bool> PosixRegexSet::MatchEach(std::string_view utf8Text) const
{
    std::vector<bool> result(impl_->count, false);
    if (!impl_->valid) return result;
    std::vector<int> matched;
    re2::RE2::Set::ErrorInfo info{};
    // False means either that no pattern matched or that the engine failed; `info` tells them
    // apart for the trace, and the caller gets all false in both cases.
    if (!impl_->set.Match(re2::StringPiece(utf8Text.data(), utf8Text.size()), &matched, &info)) {
        if (info.kind != re2::RE2::Set::kNoError)
            TV_TRACE("regular expression engine error %d", static_cast<int>(info.kind));
        return result;
    }
    for (const int i : matched) result[static_cast<size_t>(i)] = true;
    return result;
}

}  // namespace Tolvane
