// Percent-encoding and -decoding, the UTF-8 reader and the message clean-up on
// any text.
#include "FuzzSupport.h"

#include "exchanges/TransitionPagesUtf8.h"
#include "transport/ServiceRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const wxString text = FuzzSupport::Text(bytes);

    // The strict UTF-8 reader and the page check agree on what UTF-8 is.
    const wxString strict = Tolvane::Utf8BytesToText(bytes);
    FUZZ_CHECK(Tolvane::IsValidUtf8(bytes) == (bytes.empty() || !strict.empty()));
    if (!strict.empty()) {
        const wxScopedCharBuffer back = strict.utf8_str();
        FUZZ_CHECK(std::string(back.data(), back.length()) == bytes);
    }

    const wxString encoded = Tolvane::UrlEncode(text);
    FUZZ_CHECK(FuzzSupport::IsAscii(encoded));
    if (FuzzSupport::IsAscii(text)) FUZZ_CHECK(Tolvane::UrlDecode(encoded) == text);

    const wxString json = Tolvane::MyJsonEncode(text);
    FUZZ_CHECK(FuzzSupport::IsAscii(json));
    if (FuzzSupport::IsAscii(text)) FUZZ_CHECK(json == text);

    Tolvane::UrlDecode(text);
    Tolvane::ServerMessageToText(text, true);
    Tolvane::ServerMessageToText(text, false);
    const wxString session = Tolvane::GetJsessionId(text);
    FUZZ_CHECK(session.length() <= text.length());
    return 0;
}
