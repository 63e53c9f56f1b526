#include "FuzzSupport.h"

#include "platform/Seams.h"
#include "transport/ServiceRequest.h"

#include <wx/defs.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

std::vector<std::string> Pieces(const uint8_t* data, size_t size, size_t count)
{
    std::vector<std::string> out;
    const char* p = reinterpret_cast<const char*>(data);
    size_t start = 0;
    for (size_t i = 0; i < size && out.size() + 1 < count; ++i) {
        if (p[i] == '\0') {
            out.emplace_back(p + start, i - start);
            start = i + 1;
        }
    }
    out.emplace_back(p + start, size - start);
    out.resize(count);
    return out;
}

wxString Text(const std::string& bytes)
{
    const wxString utf8 = Tolvane::Utf8BytesToText(bytes);
    if (!utf8.empty() || bytes.empty()) return utf8;
    wxString latin;
    latin.reserve(bytes.size());
    for (unsigned char c : bytes) latin += wxUniChar(static_cast<unsigned>(c));
    return latin;
}

bool IsAscii(const wxString& text)
{
    for (wxUniChar c : text)
        if (c.GetValue() > 0x7F) return false;
    return true;
}

void Check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace FuzzSupport

// Called once by the fuzzer (and by the replay driver) before the first input:
// wx's string conversions need the library set up, and nothing a target
// reaches may open a window, start a browser or end the process.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    static wxInitializer init;
    if (!init.IsOk()) std::abort();
    // Trace records would only slow every input down; nobody reads them here.
    wxLog::SetLogLevel(wxLOG_Info);
    Tolvane::Seams::Hooks& hooks = Tolvane::Seams::GetHooks();
    hooks.messageBox = [](const wxString&, const wxString&, long, wxWindow*) { return wxOK; };
    hooks.startBrowser = [](const wxString&, const wxString&) { return true; };
    hooks.endProcess = [](int) {};
    hooks.pause = [](long) {};
    return 0;
}
