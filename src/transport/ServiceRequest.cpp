#include "transport/ServiceRequest.h"

#include "base/Trace.h"
#include "platform/Platform.h"
#include "platform/Seams.h"
#include "transport/CurlHolder.h"
#include "transport/Messages.h"

#include <wx/defs.h>

#include <cstdlib>
#include <sstream>

namespace Tolvane {

namespace {

enum class PostOutcome { NoHandle, Refused, Accepted };

// One form post with the shared steps of every request; the reply goes to
// `sink` through `write`. Transfer and status failures are shown here.
// `reached` (when given) tells whether any of the request went out to the peer.
PostOutcome PostForm(const wxString& url, const wxString& postData, curl_write_callback write,
                     void* sink, bool* reached)
{
    if (reached) *reached = false;
    CurlHolder holder;
    if (holder.curl == nullptr) return PostOutcome::NoHandle;
    // libcurl does not copy the body: it must outlive the transfer.
    const std::string body = Platform::ToAnsi(postData);
    SetCurlUrl(holder.curl, url);
    curl_easy_setopt(holder.curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(holder.curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(holder.curl, CURLOPT_WRITEFUNCTION, write);
    curl_easy_setopt(holder.curl, CURLOPT_WRITEDATA, sink);
    curl_easy_setopt(holder.curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(holder.curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(holder.curl, CURLOPT_XFERINFOFUNCTION, callbackProgress);
    SetProxySettings(holder.curl, url);
    const CURLcode res = MyCurlEasyPerformForRetry(holder.curl);
    long httpCode = 0;
    curl_easy_getinfo(holder.curl, CURLINFO_RESPONSE_CODE, &httpCode);
    long requestBytes = 0;
    curl_easy_getinfo(holder.curl, CURLINFO_REQUEST_SIZE, &requestBytes);
    if (reached) *reached = requestBytes > 0 || httpCode != 0;
    if (!CheckCollectedTransferAndShowMessage(res, kReplyTooLargeMessage)) return PostOutcome::Refused;
    TV_TRACE("httpCode = %ld", httpCode);
    if (!CheckHttpCodeAndShowMessage(httpCode)) return PostOutcome::Refused;
    return PostOutcome::Accepted;
}

void ShowCatchAllMessage()
{
    Seams::MessageBox(wxT("catch(...)"), wxT("Message"), wxOK | wxCENTRE, nullptr);
}

// The byte a character stands for in a form text: itself below 128, else its
// single-byte form in the ANSI code page, else "?".
char AnsiByteOf(wxUniChar ch)
{
    const wxUniChar::value_type value = ch.GetValue();
    if (value < 128) return static_cast<char>(value);
    const std::string bytes = Platform::ToAnsi(wxString(ch));
    return bytes.size() == 1 ? bytes[0] : '?';
}

bool IsUnreserved(unsigned char b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
           b == '.' || b == '_' || b == '~';
}

void AppendPercentByte(wxString& out, unsigned char b)
{
    out += wxString::Format(wxT("%%%02x"), static_cast<unsigned>(b));
}

// UTF-8 form of one scalar value (at most U+10FFFF, no surrogate).
std::string Utf8BytesOf(wxUniChar::value_type v)
{
    std::string out;
    if (v < 0x80) {
        out += static_cast<char>(v);
    } else if (v < 0x800) {
        out += static_cast<char>(0xC0 | (v >> 6));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        out += static_cast<char>(0xE0 | (v >> 12));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (v >> 18));
        out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    }
    return out;
}

// Length of the UTF-8 sequence starting at `i`, or 0 when it is not a valid,
// shortest-form encoding of a scalar value.
size_t ValidUtf8SequenceLength(const std::string& s, size_t i)
{
    const auto at = [&s](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = at(i);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    if (at(i + 1) < low || at(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    return length;
}

}  // namespace

wxString Utf8BytesToText(const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = ValidUtf8SequenceLength(bytes, i);
        if (length == 0) return wxString();
        i += length;
    }
    return wxString::FromUTF8(bytes.data(), bytes.size());
}

wxString ReqSve(const wxString& url, const wxString& postData, bool decode, bool* reached)
{
    TV_TRACE("url = %s", url);
    try {
        wxString reply;
        if (PostForm(url, postData, callbackWriteReply, &reply, reached) != PostOutcome::Accepted) return wxString();
        if (decode) reply = UrlDecode(reply);
        TV_TRACE("reply length = %d", static_cast<int>(reply.length()));
        return reply;
    } catch (...) {
        TV_TRACE("exception");
        ShowCatchAllMessage();
        return wxString();
    }
}

bool ReqSve2(const wxString& url, const wxString& postData, bool decode, wxString& reply, bool* reached)
{
    TV_TRACE("url = %s", url);
    try {
        std::ostringstream collected;
        const PostOutcome outcome = PostForm(url, postData, callbackWriteReply2, &collected, reached);
        if (outcome == PostOutcome::NoHandle) return false;
        if (outcome == PostOutcome::Refused) {
            reply.clear();
            return false;
        }
        reply = Utf8BytesToText(collected.str());
        if (decode) reply = UrlDecode(reply);
        TV_TRACE("reply length = %d", static_cast<int>(reply.length()));
        return true;
    } catch (...) {
        TV_TRACE("exception");
        ShowCatchAllMessage();
        return false;
    }
}

wxString UrlEncode(const wxString& text)
{
    wxString out;
    out.reserve(text.length() * 3);
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const auto b = static_cast<unsigned char>(AnsiByteOf(*it));
        if (IsUnreserved(b))
            out += static_cast<wxChar>(b);
        else
            AppendPercentByte(out, b);
    }
    return out;
}

wxString UrlDecode(const wxString& text)
{
    std::string bytes;
    bytes.reserve(text.length());
    for (size_t i = 0; i < text.length();) {
        const wxUniChar ch = text[i];
        if (ch == wxT('%')) {
            // As strtol reads it: leading blanks, a sign or a "0x" are accepted,
            // a digit that is not hexadecimal ends the number, and the two
            // characters are consumed whatever they hold.
            char digits[3] = {0, 0, 0};
            size_t taken = 0;
            while (taken < 2 && i + 1 + taken < text.length()) {
                digits[taken] = AnsiByteOf(text[i + 1 + taken]);
                ++taken;
            }
            bytes += static_cast<char>(std::strtol(digits, nullptr, 16) & 0xFF);
            i += 1 + taken;
        } else if (ch == wxT('+')) {
            bytes += ' ';
            ++i;
        } else {
            bytes += AnsiByteOf(ch);
            ++i;
        }
    }
    return Utf8BytesToText(bytes);
}

namespace {

int HexDigit(wxUniChar ch)
{
    if (ch >= wxT('0') && ch <= wxT('9')) return static_cast<int>(ch.GetValue() - wxT('0'));
    if (ch >= wxT('a') && ch <= wxT('f')) return static_cast<int>(ch.GetValue() - wxT('a')) + 10;
    if (ch >= wxT('A') && ch <= wxT('F')) return static_cast<int>(ch.GetValue() - wxT('A')) + 10;
    return -1;
}

// The byte "%xx" at text[at] spells, or -1.
int EncodedByte(const wxString& text, size_t at)
{
    if (at + 2 >= text.length() || text[at] != wxT('%')) return -1;
    const int high = HexDigit(text[at + 1]);
    const int low = HexDigit(text[at + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// The length of the UTF-8 sequence a lead byte starts (2 to 4), or 0 for a
// byte that starts none outside ASCII.
size_t Utf8SequenceLength(int lead)
{
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

wxString MyJsonDecode(const wxString& text)
{
    wxString out;
    out.reserve(text.length());
    for (size_t i = 0; i < text.length();) {
        const size_t length = Utf8SequenceLength(EncodedByte(text, i));
        std::string bytes;
        for (size_t k = 0; length > 0 && k < length; ++k) {
            const int byte = EncodedByte(text, i + 3 * k);
            if (byte < 0 || (k > 0 && (byte & 0xC0) != 0x80)) break;
            bytes += static_cast<char>(byte);
        }
        // Overlong forms and surrogates give the empty text here and stay as typed.
        const wxString decoded = bytes.size() == length && length > 0 ? Utf8BytesToText(bytes) : wxString();
        if (!decoded.empty()) {
            out += decoded;
            i += 3 * length;
        } else {
            out += text[i];
            ++i;
        }
    }
    return out;
}

wxString MyJsonEncode(const wxString& text)
{
    wxString out;
    out.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const wxUniChar::value_type value = wxUniChar(*it).GetValue();
        if (value <= 127) {
            out += *it;
            continue;
        }
        // A lone surrogate or a value past U+10FFFF has no UTF-8 form.
        if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) continue;
        for (unsigned char b : Utf8BytesOf(value)) AppendPercentByte(out, b);
    }
    return out;
}

wxString GetJsessionId(const wxString& text)
{
    static const wxString kMarker = wxT(";jsessionid=");
    const size_t pos = text.find(kMarker);
    const wxString id = pos == wxString::npos ? wxString() : text.Mid(pos + kMarker.length());
    TV_TRACE("jsessionid = %s", id);
    return id;
}

wxString ServerMessageToText(const wxString& text, bool decode)
{
    if (text.empty()) return wxString();
    wxString shown = decode ? UrlDecode(text) : text;
    shown.Replace(wxT("<br />"), wxT("\n"));
    shown.Replace(wxT("<br/>"), wxT("\n"));
    return AsPlainMessage(shown);
}

}  // namespace Tolvane
