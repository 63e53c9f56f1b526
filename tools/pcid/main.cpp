// tolvane-pcid KEYVERSION...
// Prints "KEYVERSION PCID1 PCID2" for each key version: the two digests by which
// the service knows this PC, read exactly as the logon reads them. The demo uses
// it to register the PC for its accounts before the first logon; the raw
// identifier itself is never printed.
#include "platform/Seams.h"
#include "terminal/TerminalId.h"

#include <wx/init.h>

#include <cstdio>

int main(int argc, char** argv)
{
    wxInitializer init;
    if (!init.IsOk() || argc < 2) {
        std::fprintf(stderr, "usage: tolvane-pcid KEYVERSION...\n");
        return 2;
    }
    // No windows here: a failed reading is told on standard error.
    Tolvane::Seams::GetHooks().messageBox = [](const wxString& text, const wxString&, long, wxWindow*) {
        std::fprintf(stderr, "%s\n", static_cast<const char*>(text.utf8_str()));
        return 0x0004;
    };
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        Tolvane::WinIdRecord record;
        if (!Tolvane::GetWinId(wxString::FromUTF8(argv[i]), record)) {
            std::fprintf(stderr, "tolvane-pcid: no identifier for key version %s\n", argv[i]);
            status = 1;
            continue;
        }
        std::printf("%s %s %s\n", argv[i], static_cast<const char*>(record.pcid1.utf8_str()),
                    static_cast<const char*>(record.pcid2.utf8_str()));
    }
    return status;
}
