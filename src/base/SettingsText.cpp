#include "base/SettingsText.h"

#include "platform/Platform.h"

#include <wx/strconv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace Tolvane {

namespace {

const wxUniChar kReplacement(0xFFFD);

// Bytes below 0x80 from p on, eight at a time: settings files are mostly
// addresses, and the byte-by-byte checks below cost several times as much.
size_t AsciiRun(const unsigned char* p, const unsigned char* end)
{
    const unsigned char* q = p;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    while (end - q >= 8) {
        std::uint64_t word;
        std::memcpy(&word, q, sizeof word);
        if ((word & kHighBits) != 0) break;
        q += 8;
    }
    while (q < end && *q < 0x80) ++q;
    return static_cast<size_t>(q - p);
}

bool IsSurrogate(wxUint32 cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// Length of the well-formed UTF-8 sequence at p (its code point in cp), or 0
// when the bytes there form none.
size_t Utf8Sequence(const unsigned char* p, const unsigned char* end, wxUint32& cp)
{
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t n;
    wxUint32 min;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        min = 0x80;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        min = 0x800;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        min = 0x10000;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (static_cast<size_t>(end - p) < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || IsSurrogate(cp)) return 0;
    return n;
}

// UTF-8 with U+FFFD for every byte that starts no well-formed sequence.
// The characters are gathered and appended a block at a time: a favourites list
// can be hundreds of kilobytes, read before the main window shows.
void AppendUtf8(const unsigned char* p, const unsigned char* end, wxString& out, bool& complete)
{
    constexpr size_t kBlock = 4096;  // no second copy of a long line
    std::wstring chars;
    chars.reserve(std::min(static_cast<size_t>(end - p), kBlock));
    while (p < end) {
        if (chars.size() >= kBlock) {
            out.append(chars.data(), chars.size());
            chars.clear();
        }
        if (*p < 0x80) {
            const size_t run = AsciiRun(p, p + std::min(static_cast<size_t>(end - p), kBlock));
            chars.append(p, p + run);
            p += run;
            continue;
        }
        wxUint32 cp = 0;
        size_t n = Utf8Sequence(p, end, cp);
        if (n == 0) {
            chars.push_back(static_cast<wchar_t>(kReplacement.GetValue()));
            complete = false;
            ++p;
        } else {
            chars.push_back(static_cast<wchar_t>(cp));
            p += n;
        }
    }
    out.append(chars.data(), chars.size());
}

const unsigned char* LineEnd(const unsigned char* p, const unsigned char* end)
{
    const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
    const unsigned char* stop = lf != nullptr ? static_cast<const unsigned char*>(lf) : end;
    const void* cr = std::memchr(p, '\r', static_cast<size_t>(stop - p));
    return cr != nullptr ? static_cast<const unsigned char*>(cr) : stop;
}

// The ANSI code page; false when some byte of the line forms no character.
// The converter stops at a NUL, so the pieces between NULs go one by one.
bool AppendAnsi(const char* p, const char* end, wxString& out)
{
    static wxCSConv conv(Platform::kAnsiCodePage);
    wxString line;
    while (p < end) {
        const char* nul = static_cast<const char*>(std::memchr(p, '\0', static_cast<size_t>(end - p)));
        const char* stop = nul != nullptr ? nul : end;
        if (stop > p) {
            wxString piece(p, conv, static_cast<size_t>(stop - p));
            if (piece.empty()) return false;
            line += piece;
        }
        if (nul != nullptr) line += wxUniChar(0);
        p = nul != nullptr ? nul + 1 : end;
    }
    out += line;
    return true;
}

void DecodeLines(const unsigned char* p, const unsigned char* end, DecodedSettingsText& out)
{
    while (p < end) {
        const unsigned char* stop = LineEnd(p, end);
        const char* s = reinterpret_cast<const char*>(p);
        const size_t n = static_cast<size_t>(stop - p);
        if (IsValidUtf8(s, n)) {
            AppendUtf8(p, stop, out.text, out.complete);
        } else if (!AppendAnsi(s, s + n, out.text)) {
            // Neither: keep what UTF-8 can make of it, as modern editors write UTF-8.
            AppendUtf8(p, stop, out.text, out.complete);
        }
        if (stop < end) out.text += wxUniChar(*stop++);
        p = stop;
    }
}

// A number that is no character (a surrogate, beyond Unicode, or a partial
// unit at the end) becomes U+FFFD and marks the text incomplete.
constexpr wxUint32 kNoCharacter = 0x110000;

void AppendCodePoint(wxUint32 cp, DecodedSettingsText& out)
{
    if (cp > 0x10FFFF || IsSurrogate(cp)) {
        out.text += kReplacement;
        out.complete = false;
    } else {
        out.text += wxUniChar(cp);
    }
}

// UTF-16 in the given byte order: an unpaired surrogate or a lone last byte
// becomes U+FFFD.
void DecodeUtf16(const unsigned char* p, const unsigned char* end, bool bigEndian, DecodedSettingsText& out)
{
    auto unit = [bigEndian](const unsigned char* q) {
        return bigEndian ? static_cast<wxUint32>(q[0] << 8 | q[1]) : static_cast<wxUint32>(q[1] << 8 | q[0]);
    };
    while (end - p >= 2) {
        wxUint32 u = unit(p);
        p += 2;
        if (u >= 0xD800 && u <= 0xDBFF && end - p >= 2) {
            wxUint32 low = unit(p);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.text += wxUniChar(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                p += 2;
                continue;
            }
        }
        AppendCodePoint(u, out);
    }
    if (p < end) AppendCodePoint(kNoCharacter, out);
}

void DecodeUtf32(const unsigned char* p, const unsigned char* end, bool bigEndian, DecodedSettingsText& out)
{
    while (end - p >= 4) {
        wxUint32 u = bigEndian ? (wxUint32(p[0]) << 24 | wxUint32(p[1]) << 16 | wxUint32(p[2]) << 8 | p[3])
                               : (wxUint32(p[3]) << 24 | wxUint32(p[2]) << 16 | wxUint32(p[1]) << 8 | p[0]);
        p += 4;
        AppendCodePoint(u, out);
    }
    if (p < end) AppendCodePoint(kNoCharacter, out);
}

}  // namespace

bool IsValidUtf8(const char* data, size_t length)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* end = p + length;
    while (p < end) {
        p += AsciiRun(p, end);
        if (p == end) break;
        wxUint32 cp = 0;
        size_t n = Utf8Sequence(p, end, cp);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

DecodedSettingsText DecodeSettingsText(const std::string& bytes)
{
    DecodedSettingsText out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = p + bytes.size();
    auto starts = [&bytes](const char* bom, size_t n) {
        return bytes.size() >= n && std::memcmp(bytes.data(), bom, n) == 0;
    };
    out.text.reserve(bytes.size());
    if (starts("\xFF\xFE\x00\x00", 4)) {
        DecodeUtf32(p + 4, end, false, out);
    } else if (starts("\x00\x00\xFE\xFF", 4)) {
        DecodeUtf32(p + 4, end, true, out);
    } else if (starts("\xEF\xBB\xBF", 3)) {
        // The mark says UTF-8 for every line: a bad byte spoils only itself.
        AppendUtf8(p + 3, end, out.text, out.complete);
    } else if (starts("\xFF\xFE", 2)) {
        DecodeUtf16(p + 2, end, false, out);
    } else if (starts("\xFE\xFF", 2)) {
        DecodeUtf16(p + 2, end, true, out);
    } else {
        DecodeLines(p, end, out);
    }
    return out;
}

}  // namespace Tolvane
