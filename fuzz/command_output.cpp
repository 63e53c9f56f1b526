// The readings of the property tools' output (decoded through the ANSI code
// page, as the runner decodes it) on any output.
#include "FuzzSupport.h"

#include "platform/Platform.h"
#include "terminal/CommandRunner.h"

namespace {

// Only these six ASCII characters count, so a full-width space is no match. An empty text gives
// false before Last() could be called on it.
bool EndsInSpace(const wxString& s)
{
    return !s.empty() && wxString(wxT(" \t\r\n\v\f")).Find(s.Last()) != wxNOT_FOUND;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first NUL parts output from header: "a\0b" gives output "a" and header "b", and without
    // a NUL the header is empty.
    const auto p = FuzzSupport::Pieces(data, size, 2);
    const wxString output = Tolvane::Platform::FromAnsi(p[0]);
    const wxString header = FuzzSupport::Text(p[1]);

    const wxArrayString lines = Tolvane::SplitOutputLines(output);
    for (const wxString& line : lines) FUZZ_CHECK(!line.empty() && line.Find(wxT('\n')) == wxNOT_FOUND);

    const wxString trimmed = Tolvane::TrimRightAscii(output);
    // The result must be a prefix of the output, so only its end may be cut.
    FUZZ_CHECK(output.StartsWith(trimmed) && !EndsInSpace(trimmed));
    const wxString stripped = Tolvane::StripAscii(output);
    FUZZ_CHECK(Tolvane::StripAscii(stripped) == stripped);

    // The "x" is a marker: a failed reading must leave it untouched. It is set again before each
    // call because a successful one may change it.
    wxString acc = wxT("x");
    if (!Tolvane::ReadWmicValue(output, acc, true)) FUZZ_CHECK(acc == wxT("x"));
    acc = wxT("x");
    if (!Tolvane::ReadWmicValue(output, acc, false)) FUZZ_CHECK(acc == wxT("x"));
    acc = wxT("x");
    Tolvane::ReadWmicValueV2(output, header, acc);
    wxArrayString got;
    // A successful reading may drop one line at most: five lines must give at least four.
    if (Tolvane::ReadWmicLines(output, header, got)) FUZZ_CHECK(got.size() + 1 >= lines.size());

    Tolvane::WmicHash map;
    if (Tolvane::ReadWmicHash(output, map)) {
        for (const auto& kv : map) FUZZ_CHECK(!EndsInSpace(kv.first) && !EndsInSpace(kv.second));
    } else {
        FUZZ_CHECK(map.empty());
    }

    const wxArrayString script = Tolvane::SplitScriptOutput(output);
    // Unlike the lines of SplitOutputLines above, these may be empty.
    for (const wxString& line : script) FUZZ_CHECK(line.Find(wxT('\n')) == wxNOT_FOUND);
    return 0;
}
