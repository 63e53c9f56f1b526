/*
 * Reads the values a downloaded package is compared with, from the text of a list of sums and from
 * the package's own control data. FindPackageSum and FindListedVersion each give FindOnceInSums a
 * line reader, and it demands exactly one match, so a duplicate fails like a missing entry.
 * ReadPackageControl runs dpkg-deb and hands its output to ReadPackageControlFields, which holds
 * three fields to the same rule. The comparison itself and the check of the list's signature are
 * not done here.
 */
#include "exchanges/PackageCheck.h"

#include "base/Trace.h"
#include "platform/Process.h"

#include <cctype>
#include <functional>
#include <sstream>

namespace Tolvane {

namespace {

// dpkg-deb is part of every Debian system; it is taken from there, not from PATH.
const char* const kDpkgDeb = "/usr/bin/dpkg-deb";
// The control data of a package is a few hundred bytes; its reading a moment.
constexpr long kControlReadLimitMs = 15000;

bool IsHexSum(const std::string& text)
{
    if (text.size() != 64) return false;
    // Unsigned, because std::isxdigit is undefined for the negative values a plain char may hold.
    for (unsigned char c : text)
        if (!std::isxdigit(c)) return false;
    return true;
}

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The one value `read` takes from the lines of a list of sums (line ends
// CR LF or LF); false when the list is too long or not exactly one line gives
// one. `taken` (when given) receives how many did.
bool FindOnceInSums(const std::string& sums, const std::function<bool(const std::string&)>& read,
                    int* taken = nullptr)
{
    if (taken) *taken = 0;
    // A list of exactly 65536 bytes is still read; one byte more is refused, with `taken` already
    // set to 0.
    if (sums.size() > kMaxPackageSumsBytes) return false;
    std::istringstream lines(sums);
    std::string line;
    int found = 0;
    // Does not stop at the first match, since a second one must turn the result into false.
    while (std::getline(lines, line)) {
        // std::getline removes only the LF; a CR left in place would become part of the file name
        // or version.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (read(line)) ++found;
    }
    if (taken) *taken = found;
    return found == 1;
}

}  // namespace

// `sum` is written at each match, so after two matches it holds the last one although the result
// is false. Use it only on true.
bool FindPackageSum(const std::string& sums, const std::string& fileName, std::string& sum, int* lines)
{
    return FindOnceInSums(sums, [&](const std::string& line) {
        // The length test comes first because compare(66, ...) throws on a shorter line: 64 digits
        // and two separators put the name at index 66.
        if (line.size() < 66 || !IsHexSum(line.substr(0, 64)) || line[64] != ' ') return false;
        const char mode = line[65];
        if (mode != ' ' && mode != '*') return false;
        // The whole rest of the line must equal the name, so "a.deb" matches neither "a.deb.old"
        // nor "./a.deb".
        if (line.compare(66, std::string::npos, fileName) != 0) return false;
        sum = Lower(line.substr(0, 64));
        return true;
    }, lines);
}

bool FindListedVersion(const std::string& sums, std::string& version)
{
    static const std::string kVersionLine = "# Version: ";
    // A version line with nothing after the prefix counts as the one match, and the emptiness test
    // then refuses it.
    return FindOnceInSums(sums,
                          [&](const std::string& line) {
                              if (line.compare(0, kVersionLine.size(), kVersionLine) != 0) return false;
                              version = line.substr(kVersionLine.size());
                              return true;
                          }) &&
           !version.empty();
}

bool ReadPackageControlFields(const std::string& output, PackageControl& control)
{
    // Filled in place of `control`, which therefore keeps its old contents on failure.
    PackageControl read;
    int seen[3] = {0, 0, 0};
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first colon only, so "Version: 1:2.0-1" yields the value "1:2.0-1" with
        // its epoch.
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = Lower(line.substr(0, colon));
        size_t start = colon + 1;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
        size_t end = line.size();
        while (end > start && std::isspace(static_cast<unsigned char>(line[end - 1]))) --end;
        const std::string value = line.substr(start, end - start);
        // The comma operator keeps assignment and count in one statement, which the else-if chain
        // needs.
        if (name == "package") read.package = value, ++seen[0];
        else if (name == "version") read.version = value, ++seen[1];
        else if (name == "architecture") read.architecture = value, ++seen[2];
    }
    if (seen[0] != 1 || seen[1] != 1 || seen[2] != 1) return false;
    control = read;
    return true;
}

bool ReadPackageControl(const std::string& path, PackageControl& control)
{
    // An absolute path also cannot start with "-" and be taken by dpkg-deb for an option.
    if (path.empty() || path[0] != '/') return false;
    // Asked for several fields, dpkg-deb prints their names too, which the parser needs. Capturing
    // stdout alone keeps warnings out of it.
    const Platform::ProgramResult r =
        Platform::RunProgram({kDpkgDeb, "--field", path, "Package", "Version", "Architecture"},
                             Platform::OutputCapture::StdoutOnly, kControlReadLimitMs);
    TV_TRACE("started = %d, exitStatus = %d, failure = %s", r.started ? 1 : 0, r.exitStatus, r.failure.c_str());
    // Output of a run that did not finish with status 0 may be partial, so it is not parsed.
    if (!r.started || !r.waited || r.exitStatus != 0) return false;
    return ReadPackageControlFields(r.output, control);
}

}  // namespace Tolvane
