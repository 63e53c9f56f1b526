#include "terminal/CommandRunner.h"

#include "base/Trace.h"
#include "platform/Platform.h"
#include "platform/Process.h"

#include <wx/tokenzr.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace Tolvane {

namespace {

// Diagnostics of the runner go to standard error, as the tool's own would.
void WriteError(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
}

bool IsAsciiSpace(wxUniChar c)
{
    const wxUniChar::value_type v = c.GetValue();
    return v < 127 && (v == ' ' || v == '\t' || v == '\r' || v == '\n' || v == '\v' || v == '\f');
}

// The command line as a Windows program would receive it: words separated by
// blanks, double quotes grouping words (and dropped).
std::vector<std::string> SplitCommandLine(const wxString& line)
{
    std::vector<std::string> words;
    wxString word;
    bool inWord = false, quoted = false;
    for (wxUniChar c : line) {
        if (c == wxT('"')) {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == wxT(' ') || c == wxT('\t'))) {
            if (inWord) words.emplace_back(word.utf8_str());
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.emplace_back(word.utf8_str());
    return words;
}

// Ordinal comparison of character codes, never the locale's collation.
void SortOrdinal(wxArrayString& lines)
{
    std::sort(lines.begin(), lines.end(),
              [](const wxString& a, const wxString& b) { return a.compare(b) < 0; });
}

void AppendTrimmed(const wxArrayString& lines, size_t from, wxString& accumulator)
{
    for (size_t i = from; i < lines.size(); ++i) accumulator += TrimRightAscii(lines[i]);
}

}  // namespace

wxString TrimRightAscii(const wxString& text)
{
    size_t end = text.size();
    while (end > 0 && IsAsciiSpace(text[end - 1])) --end;
    return text.Left(end);
}

wxString StripAscii(const wxString& text)
{
    size_t begin = 0;
    while (begin < text.size() && IsAsciiSpace(text[begin])) ++begin;
    return TrimRightAscii(text.Mid(begin));
}

wxArrayString SplitOutputLines(const wxString& output)
{
    return wxStringTokenize(output, wxT("\n"), wxTOKEN_STRTOK);
}

namespace {

// What one run hands back to the caller, traced and reported as Popen does.
wxString RunOutput(const Platform::ProgramResult& r)
{
    if (!r.failure.empty()) {
        TV_TRACE("Error: %s (%s)", wxString::FromUTF8(r.failure.c_str()),
                 wxString::FromUTF8(r.detail.c_str()));
        WriteError(r.failure);
        return wxString();
    }
    TV_TRACE("end. exitStatus=%d, bytes=%lu", r.exitStatus, static_cast<unsigned long>(r.output.size()));
    return Platform::FromAnsi(r.output);
}

}  // namespace

wxString Popen(const wxString& command, const wxString& arguments)
{
    const wxString commandLine = command + wxT(" ") + arguments;
    TV_TRACE("start. commandLine=%s", commandLine);
    return RunOutput(
        Platform::RunProgram(SplitCommandLine(commandLine), Platform::OutputCapture::StdoutAndStderr));
}

std::vector<wxString> PopenAll(const wxString& command, const std::vector<wxString>& argumentLines)
{
    std::vector<std::vector<std::string>> commands;
    commands.reserve(argumentLines.size());
    for (const wxString& arguments : argumentLines) {
        const wxString commandLine = command + wxT(" ") + arguments;
        TV_TRACE("start. commandLine=%s", commandLine);
        commands.push_back(SplitCommandLine(commandLine));
    }
    // Each child is an independent query: running them side by side leaves
    // every output as it would be alone and the wait that of the slowest.
    const std::vector<Platform::ProgramResult> results =
        Platform::RunPrograms(commands, Platform::OutputCapture::StdoutAndStderr);
    std::vector<wxString> outputs;
    outputs.reserve(results.size());
    for (const Platform::ProgramResult& r : results) outputs.push_back(RunOutput(r));
    return outputs;
}

bool AppendWmicValue(const wxString& command, const wxString& query, wxString& accumulator,
                     bool sortAll)
{
    return ReadWmicValue(Popen(command, query), accumulator, sortAll);
}

bool ReadWmicValue(const wxString& output, wxString& accumulator, bool sortAll)
{
    wxArrayString lines = SplitOutputLines(output);
    if (lines.size() < 2) return false;
    // The header compared as printed: a padded header is not "ProcessorId",
    // and then only the first value counts.
    if (lines[0] == wxT("ProcessorId")) {
        lines.RemoveAt(0);
        if (sortAll) SortOrdinal(lines);
        AppendTrimmed(lines, 0, accumulator);
    } else {
        accumulator += TrimRightAscii(lines[1]);
    }
    return true;
}

bool AppendWmicValueV2(const wxString& command, const wxString& query,
                       const wxString& headerName, wxString& accumulator)
{
    return ReadWmicValueV2(Popen(command, query), headerName, accumulator);
}

bool ReadWmicValueV2(const wxString& output, const wxString& headerName, wxString& accumulator)
{
    wxArrayString lines = SplitOutputLines(output);
    if (lines.size() < 2) return false;
    lines[0] = TrimRightAscii(lines[0]);
    if (lines[0] == headerName) lines.RemoveAt(0);
    // Several values (processors, memory modules) in a fixed order, whatever
    // order the tool lists them in.
    if (lines.size() >= 2) SortOrdinal(lines);
    AppendTrimmed(lines, 0, accumulator);
    return true;
}

bool GetWmicLines(const wxString& command, const wxString& query, const wxString& headerName,
                  wxArrayString& lines)
{
    return ReadWmicLines(Popen(command, query), headerName, lines);
}

bool ReadWmicLines(const wxString& output, const wxString& headerName, wxArrayString& lines)
{
    lines = SplitOutputLines(output);
    if (lines.size() < 2) return false;
    if (lines[0] == headerName) lines.RemoveAt(0);
    return true;
}

bool GetWmicHash(const wxString& query, const wxString& /*propertyName*/, WmicHash& map)
{
    return ReadWmicHash(Popen(wxT("wmic"), query), map);
}

bool ReadWmicHash(const wxString& output, WmicHash& map)
{
    const wxArrayString lines = SplitOutputLines(output);
    if (lines.size() <= 1) return false;
    for (const wxString& line : lines) {
        const int eq = line.Find(wxT('='));
        if (eq == wxNOT_FOUND || eq == 0) continue;
        map[TrimRightAscii(line.Left(eq))] = TrimRightAscii(line.Mid(eq + 1));
    }
    return true;
}

wxArrayString SplitScriptOutput(const wxString& out)
{
    // Lines without their ends (LF or CR LF); empty lines stay.
    wxArrayString lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find(wxT('\n'), start);
        if (end == wxString::npos) end = out.size();
        wxString line = out.Mid(start, end - start);
        if (line.EndsWith(wxT("\r"))) line.RemoveLast();
        lines.Add(line);
        start = end + 1;
    }
    return lines;
}

wxArrayString RunVbScript(const wxString& script)
{
    TV_TRACE("start.");
    wxArrayString lines;
    // A private file (created exclusively, mode 0600) with an unpredictable
    // name: the deciphered script is readable by nobody else and nobody can
    // plant a file for us to run. It is removed right after the run.
    const std::string path = Platform::WritePrivateTempFile(std::string(script.utf8_str()), ".temp");
    if (path.empty()) {
        TV_TRACE("Error: the script file could not be written.");
        return lines;
    }
    const Platform::ProgramResult r =
        Platform::RunProgram({"/bin/sh", path}, Platform::OutputCapture::StdoutOnly);
    ::unlink(path.c_str());
    if (!r.failure.empty()) {
        TV_TRACE("Error: %s (%s)", wxString::FromUTF8(r.failure.c_str()),
                 wxString::FromUTF8(r.detail.c_str()));
        return lines;
    }
    lines = SplitScriptOutput(Platform::FromAnsi(r.output));
    TV_TRACE("end. exitStatus=%d, lines=%lu", r.exitStatus, static_cast<unsigned long>(lines.size()));
    return lines;
}

}  // namespace Tolvane
