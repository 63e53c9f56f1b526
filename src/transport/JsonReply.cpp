#include "transport/JsonReply.h"

#include "base/Trace.h"
#include "platform/Platform.h"
#include "transport/ServiceRequest.h"
#include "transport/VersionCheck.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace Tolvane {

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

bool ParseJson(const wxString& jsonStr, picojson::value& v, wxString& errMsg)
{
    TV_TRACE("jsonStr.length() = %d", static_cast<int>(jsonStr.length()));
    if (jsonStr.empty()) {
        errMsg = wxT("JSON error : jsonStr was empty.");
        TV_TRACE("errMsg = %s", errMsg);
        return false;
    }
    const std::string err = picojson::parse(v, Platform::ToAnsi(jsonStr));
    if (!err.empty()) {
        errMsg = wxT("JSON error : ") + Platform::FromAnsi(err);
        TV_TRACE("errMsg = %s", errMsg);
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
    const wxString mjs = MyJsonEncode(page);
    const std::string err = picojson::parse(v, mjs.ToStdString());
    if (!err.empty()) {
        message = wxString::FromUTF8(err);
        TV_TRACE("message = %s", message);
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
        message = UrlDecode(SafeGetWxStringFromJsonObject(obj, wxT("message")));
        TV_TRACE("message = %s", message);
        return false;
    }
    if (!checkVersion) return true;

    const wxString exeVer = SafeGetWxStringFromJsonObject(obj, wxT("exe_ver"));
    return CheckVersionGate(exeVer, parent, messageId, message);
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
