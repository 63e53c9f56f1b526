// The version text of the download site and the "exe_ver" classes of the
// version gate, on any text.
#include "FuzzSupport.h"

#include "exchanges/VersionCheck.h"

#include <wx/arrstr.h>

namespace {

bool IsDigits(const wxString& text)
{
    if (text.empty()) return false;
    for (wxUniChar c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const wxString text = FuzzSupport::Text(std::string(reinterpret_cast<const char*>(data), size));

    const wxString version = Tolvane::FindVersionNumber(text);
    if (!version.empty()) {
        FUZZ_CHECK(text.Contains(version));
        const wxArrayString parts = wxSplit(version, '.', '\0');
        FUZZ_CHECK(parts.size() == 3 && IsDigits(parts[0]) && IsDigits(parts[1]) && IsDigits(parts[2]));
    }

    const int cls = Tolvane::CheckAllowedVersion(text);
    FUZZ_CHECK(cls >= 0 && cls <= 4);
    // Only a statement of three dot-separated numbers gets a class.
    if (cls != 0) FUZZ_CHECK(wxSplit(text, '.', '\0').size() == 3);
    return 0;
}
