#include "transport/JsonReply.h"

#include "base/Trace.h"
#include "platform/Platform.h"
#include "transport/Messages.h"
#include "transport/ServiceRequest.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace Tolvane {

const wchar_t* const kUnreadableReplyMessage = L"接続先から受け取った応答を読み取れませんでした（形式が正しくありません）。";

namespace {

const picojson::value* Find(const picojson::object& obj, const wxString& key)
{
    auto it = obj.find(Platform::ToAnsi(key));
    return it == obj.end() ? nullptr : &it->second;
}

const picojson::object& EmptyObject()
{
    static const picojson::object empty;
    return empty;
}

const picojson::object& AsObject(const picojson::value& v)
{
    return v.is<picojson::object>() ? v.get<picojson::object>() : EmptyObject();
}

}  // namespace

namespace {

/// Objects and arrays nested deeper than this are refused: the parser
/// descends recursively, and a page of nothing but brackets must not be able
/// to exhaust the stack. The service's pages nest a handful of levels.
constexpr size_t kMaxJsonDepth = 100;
/// Characters of the input quoted in an error text, at most.
constexpr size_t kMaxErrorExcerpt = 200;

/// picojson's reading with two bounds its own reading lacks: nesting is
/// counted for objects as for arrays, and a number outside the double range
/// ends the parse as a syntax error instead of picojson's overflow_error.
class BoundedContext {
public:
    struct NumberOutOfRange {};

    BoundedContext(picojson::value* out, size_t depth) : out_(out), depth_(depth) {}
    BoundedContext(const BoundedContext&) = delete;
    BoundedContext& operator=(const BoundedContext&) = delete;

    bool set_null()
    {
        *out_ = picojson::value();
        return true;
    }
    bool set_bool(bool b)
    {
        *out_ = picojson::value(b);
        return true;
    }
    bool set_number(double f)
    {
        // The parser ignores what this returns; the throw ends the parse here
        // and ParseBounded reports it as the syntax error it is.
        if (!std::isfinite(f)) throw NumberOutOfRange();
        *out_ = picojson::value(f);
        return true;
    }
    template <typename Iter> bool parse_string(picojson::input<Iter>& in)
    {
        *out_ = picojson::value(picojson::string_type, false);
        return picojson::_parse_string(out_->get<std::string>(), in);
    }
    bool parse_array_start() { return Enter(picojson::array_type); }
    template <typename Iter> bool parse_array_item(picojson::input<Iter>& in, size_t)
    {
        picojson::array& a = out_->get<picojson::array>();
        a.push_back(picojson::value());
        BoundedContext inner(&a.back(), depth_);
        return picojson::_parse(inner, in);
    }
    bool parse_array_stop(size_t) { return true; }
    bool parse_object_start() { return Enter(picojson::object_type); }
    template <typename Iter> bool parse_object_item(picojson::input<Iter>& in, const std::string& key)
    {
        picojson::object& o = out_->get<picojson::object>();
        BoundedContext inner(&o[key], depth_);
        return picojson::_parse(inner, in);
    }
    bool parse_object_stop() { return true; }

private:
    // Each context is one level; its children get one level less.
    bool Enter(int type)
    {
        if (depth_ == 0) return false;
        --depth_;
        *out_ = picojson::value(type, false);
        return true;
    }

    picojson::value* out_;
    size_t depth_;
};

/// Parses `text` into `v`; the parser's error text, or empty on success. What
/// follows the first complete value is ignored, as the parser always has: a
/// reply that ends in a line break or other bytes after its object is read
/// as before. The error text names the line and quotes at most a few hundred
/// characters of it, so a page of megabytes on one line gives a short message.
std::string ParseBounded(std::string_view text, picojson::value& v)
{
    BoundedContext ctx(&v, kMaxJsonDepth);
    picojson::input<const char*> in(text.data(), text.data() + text.size());
    bool parsed = false;
    try {
        parsed = picojson::_parse(ctx, in);
    } catch (const BoundedContext::NumberOutOfRange&) {
        TV_TRACE("a number outside the double range");
    }
    if (parsed) {
        in.skip_ws();
        if (in.cur() != text.data() + text.size())
            TV_TRACE("ignored %d bytes after the value",
                     static_cast<int>(text.data() + text.size() - in.cur()));
        return std::string();
    }
    char head[64];
    std::snprintf(head, sizeof head, "syntax error at line %d near: ", in.line());
    std::string err(head);
    size_t quoted = 0;
    for (int ch = in.getc(); ch != -1 && ch != '\n'; ch = in.getc()) {
        if (ch < ' ') continue;
        if (quoted == kMaxErrorExcerpt) {
            err += "...";
            break;
        }
        err.push_back(static_cast<char>(ch));
        ++quoted;
    }
    return err;
}

void AppendPercent(std::string& out, unsigned char b)
{
    static const char kHex[] = "0123456789abcdef";
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
}

/// MyJsonEncode straight into bytes, without a second wide copy of a page
/// that may be large: ASCII as it is, every other character's UTF-8 bytes
/// percent-encoded (a lone surrogate has no UTF-8 form and is dropped).
std::string JsonEncodedBytes(const wxString& text)
{
    std::string out;
    out.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const wxUniChar::value_type c = wxUniChar(*it).GetValue();
        if (c <= 0x7F) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            AppendPercent(out, static_cast<unsigned char>(0xC0 | (c >> 6)));
            AppendPercent(out, static_cast<unsigned char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            AppendPercent(out, static_cast<unsigned char>(0xE0 | (c >> 12)));
            AppendPercent(out, static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
            AppendPercent(out, static_cast<unsigned char>(0x80 | (c & 0x3F)));
        } else if (c <= 0x10FFFF) {
            AppendPercent(out, static_cast<unsigned char>(0xF0 | (c >> 18)));
            AppendPercent(out, static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F)));
            AppendPercent(out, static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
            AppendPercent(out, static_cast<unsigned char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

/// The same for a page already held as UTF-8 bytes: every byte of a
/// non-ASCII character percent-encoded. Nothing is copied when the page is
/// ASCII, as the service's pages are.
std::string_view JsonEncodedBytes(std::string_view utf8, std::string& storage)
{
    size_t high = 0;
    for (unsigned char b : utf8) high += b >> 7;
    if (high == 0) return utf8;
    storage.clear();
    storage.reserve(utf8.size() + 2 * high);
    for (unsigned char b : utf8) {
        if (b < 0x80) storage += static_cast<char>(b);
        else AppendPercent(storage, b);
    }
    return storage;
}

VersionGate& Gate()
{
    static VersionGate gate;
    return gate;
}

/// Steps after the parse, shared by the text and the byte form of the page.
bool ReadParsedPage(wxWindow* parent, const std::string& err, picojson::value& v,
                    wxString& messageId, wxString& message, bool checkVersion)
{
    if (!err.empty()) {
        // The parser's text quotes the reply, and a reply holds the request
        // key and the session: it goes to the (masked) trace, not the screen.
        TV_TRACE("Error: %s", wxString::FromUTF8(err));
        message = kUnreadableReplyMessage;
        return false;
    }
    if (!v.is<picojson::object>()) {
        TV_TRACE("  the page is not an object");
        throw std::runtime_error(kJsonNotObjectError);
    }
    const picojson::object& obj = v.get<picojson::object>();

    messageId = SafeGetWxStringFromJsonObject(obj, wxT("messageid"));
    TV_TRACE("messageId = %s", messageId);
    if (!messageId.empty()) {
        message = AsPlainMessage(UrlDecode(SafeGetWxStringFromJsonObject(obj, wxT("message"))));
        TV_TRACE("message = %s", message);
        return false;
    }
    if (!checkVersion) return true;

    const wxString exeVer = SafeGetWxStringFromJsonObject(obj, wxT("exe_ver"));
    if (!Gate()) {
        TV_TRACE("  no version gate");
        return true;
    }
    return Gate()(exeVer, parent, messageId, message);
}

}  // namespace

void SetVersionGate(VersionGate gate) { Gate() = std::move(gate); }

bool ParseJson(const wxString& jsonStr, picojson::value& v, wxString& errMsg)
{
    TV_TRACE("jsonStr.length() = %d", static_cast<int>(jsonStr.length()));
    if (jsonStr.empty()) {
        errMsg = wxT("JSON error : jsonStr was empty.");
        TV_TRACE("errMsg = %s", errMsg);
        return false;
    }
    const std::string err = ParseBounded(Platform::ToAnsi(jsonStr), v);
    if (!err.empty()) {
        TV_TRACE("Error: JSON error : %s", Platform::FromAnsi(err));
        errMsg = kUnreadableReplyMessage;
        return false;
    }
    return true;
}

bool ParseJsonAndSendErrorMessage(wxWindow* parent, const wxString& page, picojson::value& v,
                                  wxString& messageId, wxString& message, bool checkVersion)
{
    TV_TRACE("page.length() = %d, checkVersion = %d", static_cast<int>(page.length()),
             checkVersion ? 1 : 0);
    // Non-ASCII characters travel percent-encoded, so the parser sees no
    // code-page bytes and the getters hand back texts for UrlDecode.
    const std::string err = ParseBounded(JsonEncodedBytes(page), v);
    return ReadParsedPage(parent, err, v, messageId, message, checkVersion);
}

bool ParseUtf8JsonAndSendErrorMessage(wxWindow* parent, std::string_view utf8Page, picojson::value& v,
                                      wxString& messageId, wxString& message, bool checkVersion)
{
    TV_TRACE("page bytes = %lu, checkVersion = %d", static_cast<unsigned long>(utf8Page.size()),
             checkVersion ? 1 : 0);
    std::string storage;
    const std::string err = ParseBounded(JsonEncodedBytes(utf8Page, storage), v);
    return ReadParsedPage(parent, err, v, messageId, message, checkVersion);
}

wxString SafeGetWxStringFromJsonObject(const picojson::object& obj, const wxString& key)
{
    const picojson::value* v = Find(obj, key);
    if (!v) return wxString();
    if (v->is<std::string>()) return Platform::FromAnsi(v->get<std::string>());
    if (v->is<bool>()) return v->get<bool>() ? wxT("true") : wxT("false");
    if (v->is<double>()) {
        const double d = v->get<double>();
        return wxString::Format(std::trunc(d) == d ? wxT("%.0f") : wxT("%f"), d);
    }
    return wxString();
}

wxString SafeGetWxStringFromJsonObject(const picojson::value& obj, const wxString& key)
{
    return SafeGetWxStringFromJsonObject(AsObject(obj), key);
}

bool SafeGetBoolFromJsonObject(const picojson::object& obj, const wxString& key, bool defaultValue)
{
    const picojson::value* v = Find(obj, key);
    if (!v) return defaultValue;
    if (v->is<bool>()) return v->get<bool>();
    if (v->is<std::string>()) return v->get<std::string>() == "true";
    return defaultValue;
}

bool SafeGetBoolFromJsonObject(const picojson::value& obj, const wxString& key, bool defaultValue)
{
    return SafeGetBoolFromJsonObject(AsObject(obj), key, defaultValue);
}

int SafeGetIntFromJsonObject(const picojson::object& obj, const wxString& key, int defaultValue)
{
    const picojson::value* v = Find(obj, key);
    if (!v || !v->is<double>()) return defaultValue;
    // A number past the int range would make the conversion undefined; the
    // nearest int is the sound reading of such a value.
    const double d = std::trunc(v->get<double>());
    if (d >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (d <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(d);
}

int SafeGetIntFromJsonObject(const picojson::value& obj, const wxString& key, int defaultValue)
{
    return SafeGetIntFromJsonObject(AsObject(obj), key, defaultValue);
}

}  // namespace Tolvane
