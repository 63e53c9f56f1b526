// The reader of the service's JSON pages and replies: any reply ends in a
// value or in an error text of bounded length, never in a crash or a stray
// exception; the getters read any value.
#include "FuzzSupport.h"

#include "transport/JsonReply.h"

#include <stdexcept>

namespace {

void ReadMembers(const picojson::value& v)
{
    for (const wchar_t* key : {L"r", L"v", L"m", L"messageid", L"message", L"exe_ver", L""}) {
        Tolvane::SafeGetWxStringFromJsonObject(v, key);
        Tolvane::SafeGetBoolFromJsonObject(v, key, false);
        Tolvane::SafeGetIntFromJsonObject(v, key, -1);
    }
}

// An error text shows a few hundred characters of the input at most, whatever its size.
constexpr size_t kLongestErrorText = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const wxString text = FuzzSupport::Text(bytes);

    picojson::value plain;
    wxString error;
    if (Tolvane::ParseJson(text, plain, error)) {
        ReadMembers(plain);
    } else {
        FUZZ_CHECK(!error.empty() && error.length() <= kLongestErrorText);
    }

    picojson::value page;
    wxString messageId, message;
    try {
        Tolvane::ParseJsonAndSendErrorMessage(nullptr, text, page, messageId, message, false);
        ReadMembers(page);
    } catch (const std::runtime_error& e) {
        // The one exception the gate raises: a page that is JSON but not an object.
        FUZZ_CHECK(std::string(e.what()) == Tolvane::kJsonNotObjectError);
        FUZZ_CHECK(!page.is<picojson::object>());
    }
    FUZZ_CHECK(message.length() <= kLongestErrorText || !messageId.empty());
    return 0;
}
