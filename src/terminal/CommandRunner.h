// Running the system's property tools and parsing what they print.
//
// `wmic` prints a header line and one value a line, padded with blanks to the
// column width, every line ended by CR CR LF; the parsers below keep or trim
// those characters exactly where the identifier recipe expects them, so the
// raw identifier is the same whatever the padding.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <unordered_map>
#include <vector>

namespace Tolvane {

/// Name=value pairs of a list-style `wmic` output (keys case-sensitive).
using WmicHash = std::unordered_map<wxString, wxString>;

/// Runs "command arguments" (split at blanks, double quotes group; never
/// through a shell) with standard output and error captured together, and
/// returns what it wrote, decoded through the ANSI code page and otherwise
/// untouched. A tool the client ships (`wmic`) comes from the client's own
/// helper folder only, any other command from PATH. A tool that has not ended
/// within the tool time limit is ended and counts as a failure. Empty on every
/// failure (a line on standard error says which).
wxString Popen(const wxString& command, const wxString& arguments);

/// Popen of one command with several argument lines, all run at once, for
/// queries that do not depend on each other: the outputs, in the order of the
/// argument lines, are what one Popen after the other would return.
std::vector<wxString> PopenAll(const wxString& command, const std::vector<wxString>& argumentLines);

/// Output split at "\n" with empty pieces dropped; other pieces unchanged.
wxArrayString SplitOutputLines(const wxString& output);
/// Removes trailing ASCII white space (blank, tab, CR, LF, VT, FF).
wxString TrimRightAscii(const wxString& text);
/// Removes leading and trailing ASCII white space.
wxString StripAscii(const wxString& text);

/// First-generation reading of one query: when the first line is exactly
/// "ProcessorId", every further line (sorted when sortAll) is appended trimmed
/// right; otherwise the second line only. False (accumulator unchanged) when
/// the output has fewer than two lines.
bool AppendWmicValue(const wxString& command, const wxString& query, wxString& accumulator,
                     bool sortAll);

/// Later-generation reading of one query: the header line (trimmed right) is
/// dropped when it equals headerName; the remaining lines are sorted (when
/// more than one) and appended trimmed right. False when fewer than two lines.
bool AppendWmicValueV2(const wxString& command, const wxString& query,
                       const wxString& headerName, wxString& accumulator);

/// The output lines of a query, minus the first when it equals headerName
/// exactly (untrimmed). Lines are stored even when the result is false
/// (fewer than two lines).
bool GetWmicLines(const wxString& command, const wxString& query, const wxString& headerName,
                  wxArrayString& lines);

/// Runs "wmic query" and stores every "name=value" line (key and value
/// trimmed right, later lines replacing earlier ones) in map. False (map
/// unchanged) when the output has at most one line. propertyName is unused.
bool GetWmicHash(const wxString& query, const wxString& propertyName, WmicHash& map);

/// The four readings above applied to output already captured (what the
/// command printed, decoded); the functions above run the command and call these.
bool ReadWmicValue(const wxString& output, wxString& accumulator, bool sortAll);
bool ReadWmicValueV2(const wxString& output, const wxString& headerName, wxString& accumulator);
bool ReadWmicLines(const wxString& output, const wxString& headerName, wxArrayString& lines);
bool ReadWmicHash(const wxString& output, WmicHash& map);
/// A script's output as lines without their ends (LF or CR LF); empty lines stay.
wxArrayString SplitScriptOutput(const wxString& output);

/// Runs a property script with the system's script host (/bin/sh) from a
/// private temporary file that is removed afterwards, and returns its
/// standard-output lines without their line ends. Empty when it could not
/// run or printed nothing.
wxArrayString RunVbScript(const wxString& script);

}  // namespace Tolvane
