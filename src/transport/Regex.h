// The client's one regular-expression engine: POSIX extended syntax, the
// leftmost match and of those the longest, "." matching line breaks too, in
// time linear in the text (RE2). Engine errors (a bad pattern, a text too large
// for the engine's memory) are traced and read as "no match"; nothing is ever
// shown to the user.
#pragma once

#include <wx/string.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace Tolvane {

class PosixRegex {
public:
    enum Flags { CaseSensitive = 0, IgnoreCase = 1 };

    /// Compiles a pattern given as UTF-8. A backslash before a character that is
    /// neither a letter nor a digit stands for that character itself.
    explicit PosixRegex(std::string_view pattern, int flags = CaseSensitive);
    ~PosixRegex();
    PosixRegex(const PosixRegex&) = delete;
    PosixRegex& operator=(const PosixRegex&) = delete;

    /// False when the pattern did not compile (every search then fails).
    bool IsValid() const;
    /// Number of parenthesised groups.
    int GroupCount() const;

    /// True when the pattern matches somewhere in the UTF-8 text.
    bool Matches(std::string_view utf8Text) const;
    /// Searches the UTF-8 text; on a match `groups` holds the whole match and
    /// then every group (an unmatched group is empty), as views into the text.
    bool Search(std::string_view utf8Text, std::vector<std::string_view>& groups) const;

    /// The same on wide text.
    bool Matches(const wxString& text) const;
    bool Search(const wxString& text, std::vector<wxString>& groups) const;

private:
    std::unique_ptr<re2::RE2> re_;
    std::string pattern_;
};

/// Several patterns (same syntax and flags as PosixRegex) tested against one
/// text in a single pass: which of them match somewhere. Cheaper than one
/// search per pattern when a page is large and the answers are needed together.
class PosixRegexSet {
public:
    PosixRegexSet(const std::vector<std::string_view>& patterns, int flags = PosixRegex::CaseSensitive);
    ~PosixRegexSet();
    PosixRegexSet(const PosixRegexSet&) = delete;
    PosixRegexSet& operator=(const PosixRegexSet&) = delete;

    /// False when a pattern did not compile (every search then finds nothing).
    bool IsValid() const;
    /// One flag per pattern, in the order given: whether it matches the UTF-8 text.
    std::vector<bool> MatchEach(std::string_view utf8Text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Tolvane
