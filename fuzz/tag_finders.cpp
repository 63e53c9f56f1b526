// The tag, attribute and server-part finders on any page, name and start:
// whatever they report lies inside the text and is what they say it is.
#include "FuzzSupport.h"

#include "exchanges/TagHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto p = FuzzSupport::Pieces(data, size, 3);
    const wxString src = FuzzSupport::Text(p[0]);
    const wxString name = FuzzSupport::Text(p[1]);
    const size_t start = p[2].empty() ? 0 : static_cast<unsigned char>(p[2][0]) * 4u;

    size_t at = 0, length = 0;
    if (Tolvane::FindTagPositionById(src, name, start, at, length)) {
        FUZZ_CHECK(at < src.length() && length <= src.length() - at && length >= 1);
        FUZZ_CHECK(src[at] == wxT('<') && src[at + length - 1] == wxT('>'));
    }
    if (Tolvane::FindTagPositionByName(src, name, start, at, length)) {
        FUZZ_CHECK(at >= start && at < src.length() && length <= src.length() - at && length >= 1);
        FUZZ_CHECK(src[at] == wxT('<') && src.Mid(at + 1).StartsWith(name + wxT(" ")));
    }
    if (Tolvane::FindAttributeValuePosition(src, name, at, length))
        FUZZ_CHECK(at <= src.length() && length <= src.length() - at);
    size_t sep = 0;
    if (Tolvane::GetUrlServerEndPosition(src, sep)) {
        FUZZ_CHECK(sep <= src.length());
        FUZZ_CHECK(sep == 0 || src[sep - 1] == wxT('/'));
    }
    return 0;
}
