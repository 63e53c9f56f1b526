// The key version needs no cipher: it stays in the program when the ciphers
// are loaded on first use.
#include "security/Ciphers.h"

#include "base/Trace.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace Tolvane {

namespace {

// Succeeds only if strtol consumes the text to its end without a range error. errno is cleared
// first because strtol sets it on overflow but never resets it, so an older error would reject a
// good number. Leading blanks pass, trailing ones do not.
bool ParseWholeLong(const std::string& s, long& value)
{
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtol(s.c_str(), &end, 10);
    return errno == 0 && end != nullptr && *end == '\0';
}

// A plain decimal fraction as the page writes it ("2.5", "-0.4", ".5"),
// independent of the locale's decimal separator.
bool ParseDecimalFraction(const std::string& s, double& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    double whole = 0, scale = 1, frac = 0;
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            if (point) {
                // Each digit after the point weighs a tenth of the one before: ".25" adds 2 * 0.1,
                // then 5 * 0.01.
                scale /= 10;
                frac += (c - '0') * scale;
            } else {
                whole = whole * 10 + (c - '0');
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // A sign or a point without a digit, such as "-" or ".", is no number.
    if (!digits) return false;
    value = negative ? -(whole + frac) : whole + frac;
    return std::isfinite(value);
}

}  // namespace

wxString PrepareKeyVersion(const wxString& paramKeyVersion)
{
    TV_TRACE("start. paramKeyVersion=%s", paramKeyVersion);
    const std::string text(paramKeyVersion.utf8_str());
    long lKeyVersion = 0;
    if (!ParseWholeLong(text, lKeyVersion)) {
        double dKeyVersion = 0;
        if (!ParseDecimalFraction(text, dKeyVersion)) return wxT("1");
        // Half up: "2.5" becomes trunc(3.0) = 3, while "0.4" becomes 0 and ends as "1" below. A
        // whole number too long for a long also arrives here through the fraction parser, so the
        // bound must come before the cast, which is undefined for a double that long cannot hold.
        const double rounded = std::trunc(dKeyVersion + 0.5);
        if (rounded < -1e9 || rounded > 1e9) return wxT("1");
        lKeyVersion = static_cast<long>(rounded);
    }
    if (lKeyVersion < 1 || lKeyVersion > 3) return wxT("1");
    return wxString::Format(wxT("%ld"), lKeyVersion);
}


}  // namespace Tolvane
