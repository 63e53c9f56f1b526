/*
 * Builds a raw identifier from the machine's firmware, processor, memory, system and disk values
 * and hands out two SHA-1 digests of it. GetWinId repeats a reading until two in a row agree. The
 * key version picks the recipe, which asks wmic first and runs a deciphered shell script when wmic
 * yields nothing. The later recipes first need the system version, cached in g_winVersion, because
 * it decides which queries or script pieces take part. Values are joined without separators, so
 * any change to their order, sorting or trimming changes both digests.
 */
#include "terminal/TerminalId.h"

#include "base/ServiceConfig.h"
#include "base/Trace.h"
#include "platform/Seams.h"
#include "security/Ciphers.h"
#include "terminal/CommandRunner.h"
#include "terminal/EncipheredScripts.h"
#include "transport/Messages.h"
#include "transport/Regex.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Tolvane {

namespace {

// Read once per process on first need; a failed reading is retried next time.
double g_winVersion = -1.0;

constexpr int kMaxReadings = 5;
constexpr long kFirstPauseMs = 500;
constexpr long kLaterPauseMs = 3000;

// Stands for the reading before the first one; no reading produces it, so at
// least two readings are always made and compared.
const wxChar* const kNoReadingYet = wxT("unreadpcident");

const wxChar* const kWmic = wxT("wmic");

// Asked when the property tool gives no version: the same fixed version the
// tool reports (tools/wmic/README.md says why it is fixed).
const char* const kVersionScript =
    "# The system's version as the property tool reports it.\n"
    "echo 10.0.0\n";

// The first repeat comes quickly and later ones wait longer: four pauses between five readings add
// up to 500 + 3 * 3000 = 9500 ms.
long PauseAfterReading(int reading) { return reading == 1 ? kFirstPauseMs : kLaterPauseMs; }

// Sorts by character code, so "B10" comes before "B9" and "Z" before "a" under any locale. A
// collating sort could order the same values differently on another system and so change the
// identifier.
void SortOrdinal(wxArrayString& values)
{
    std::sort(values.begin(), values.end(),
              [](const wxString& a, const wxString& b) { return a.compare(b) < 0; });
}

// The header must be the column title the tool prints. ReadWmicValueV2 drops the first line only
// when it equals this text; otherwise the title itself would end up in the identifier.
struct Query {
    const wxChar* query;
    const wxChar* header;
};

// The later generations' queries (one row each), in the table's order.
const Query kOsSerial = {wxT("path Win32_OperatingSystem get SerialNumber"), wxT("SerialNumber")};
const Query kBiosDescription = {wxT("path Win32_BIOS get Description"), wxT("Description")};
const Query kBiosManufacturer = {wxT("path Win32_BIOS get Manufacturer"), wxT("Manufacturer")};
const Query kBiosSerial = {wxT("path Win32_BIOS get SerialNumber"), wxT("SerialNumber")};
const Query kProcessorId = {wxT("path Win32_Processor get ProcessorId"), wxT("ProcessorId")};
const Query kInstallDate = {wxT("path Win32_OperatingSystem get InstallDate"), wxT("InstallDate")};
const Query kProductNumber = {wxT("path Win32_ComputerSystemProduct get IdentifyingNumber"),
                              wxT("IdentifyingNumber")};
const Query kProductUuid = {wxT("path Win32_ComputerSystemProduct get UUID"), wxT("UUID")};
const Query kSystemManufacturer = {wxT("path Win32_ComputerSystem get Manufacturer"),
                                   wxT("Manufacturer")};
const Query kSystemModel = {wxT("path Win32_ComputerSystem get Model"), wxT("Model")};
const Query kMemorySerial = {wxT("path CIM_PhysicalMemory get SerialNumber"), wxT("SerialNumber")};

// Kept apart from the Query rows because its output is not appended to the identifier; it is the
// starting point for finding the system disk.
const wxChar* const kSystemDriveQuery = wxT("path Win32_OperatingSystem get SystemDrive");

// The queries of one reading run at once (each is independent of the others)
// and their outputs are read in the recipe's order, so the identifier is the
// one that running them one after the other gives.
std::vector<wxString> RunQueries(const std::vector<Query>& queries, bool withSystemDrive)
{
    // The system drive's query goes last, so its output is outputs.back() for the callers and the
    // other outputs keep the same index as their query.
    std::vector<wxString> lines;
    for (const Query& q : queries) lines.push_back(q.query);
    if (withSystemDrive) lines.push_back(kSystemDriveQuery);
    return PopenAll(kWmic, lines);
}

void AppendOutputs(const std::vector<Query>& queries, const std::vector<wxString>& outputs, wxString& id)
{
    // Counts over the queries, not the outputs, which leaves a trailing system drive output out of
    // the identifier. An output of fewer than two lines adds nothing, and the rest still count.
    for (size_t i = 0; i < queries.size(); ++i) ReadWmicValueV2(outputs[i], queries[i].header, id);
}

// The serial number of the disk the system runs from, through the two
// associations system drive -> partition -> disk; each step's queries run at once.
void AppendSystemDiskSerial(const wxString& systemDriveOutput, wxString& id)
{
    wxArrayString drives;
    // The result is ignored on purpose of the flow: even when it is false, the lines found are
    // stored, and with no lines the steps below simply have nothing to ask.
    ReadWmicLines(systemDriveOutput, wxT("SystemDrive"), drives);
    std::vector<wxString> partitionQueries;
    for (const wxString& line : drives)
        partitionQueries.push_back(wxString::Format(wxT("path Win32_LogicalDisk where (DeviceID='%s') assoc:list "
                                                        "/AssocClass:Win32_LogicalDiskToPartition "
                                                        "/ResultClass:Win32_DiskPartition"),
                                                    StripAscii(line)));
    const std::vector<wxString> partitionOutputs = PopenAll(kWmic, partitionQueries);
    std::vector<wxString> diskQueries;
    for (const wxString& output : partitionOutputs) {
        WmicHash partitions;
        // A later line replaces an earlier one of the same name, so if a drive's output lists
        // several DeviceID values, the last one is followed.
        ReadWmicHash(output, partitions);
        const auto partition = partitions.find(wxT("DeviceID"));
        if (partition == partitions.end()) continue;
        diskQueries.push_back(wxString::Format(wxT("path Win32_DiskPartition where (DeviceID='%s') assoc:list "
                                                   "/AssocClass:Win32_DiskDriveToDiskPartition "
                                                   "/ResultClass:Win32_DiskDrive"),
                                               StripAscii(partition->second)));
    }
    bool added = false;
    for (const wxString& output : PopenAll(kWmic, diskQueries)) {
        WmicHash disks;
        ReadWmicHash(output, disks);
        const auto serial = disks.find(wxT("SerialNumber"));
        if (serial == disks.end()) continue;
        id += StripAscii(serial->second);
        // Set once a SerialNumber entry is found, even if its value is blank. Without one the
        // identifier goes on without a disk serial; only the trace tells.
        added = true;
    }
    if (!added) TV_TRACE("Error: Primary HDD Serialnumber was not added.");
}

// Script text has no control characters but tab and line feed; anything else
// is what a wrong key makes of the ciphertext when its padding happens to fit.
bool IsScriptText(const wxString& text)
{
    // Carriage returns are refused too, so the script sources must be enciphered with plain line
    // feeds as line ends.
    for (wxUniChar c : text) {
        const wxUniChar::value_type v = c.GetValue();
        if ((v < 0x20 && v != '\t' && v != '\n') || v == 0x7f) return false;
    }
    return true;
}

// Deciphers the pieces (only in memory) and joins them into one script; empty
// when a piece does not decipher (the settings name another key), so nothing
// but our own script is ever run.
wxString DecipherScript(std::initializer_list<const char*> pieces)
{
    const wxString key = GetScriptCipherKey();
    const wxString iv = GetScriptCipherIv();
    wxString script;
    for (const char* piece : pieces) {
        bool ok = false;
        const wxString plain = GetDecStr(wxString::FromAscii(piece), key, iv, &ok);
        if (!ok || !IsScriptText(plain)) {
            TV_TRACE("Error: a script piece could not be deciphered.");
            // One bad piece discards the pieces already joined, so a partial script is never
            // returned.
            return wxString();
        }
        // Nothing is put between pieces: a piece must end with its own line feed, or its last line
        // would run into the first line of the next.
        script += plain;
    }
    return script;
}

wxString ReadByScript(std::initializer_list<const char*> pieces, bool sortEveryGroup)
{
    const wxString script = DecipherScript(pieces);
    if (script.empty()) return wxString();
    const wxArrayString lines = RunVbScript(script);
    if (lines.empty()) return wxString();
    return JoinScriptValues(lines, sortEveryGroup);
}

// One reading of the generation the key version picks: through wmic, and
// through the script when that gives nothing.
wxString ReadPcId(long keyVersion)
{
    // Versions 0 and 1 share the first recipe and differ only in sorting. Any number other than 0,
    // 1 and 2 takes the third.
    wxString id;
    switch (keyVersion) {
    case 0:
    case 1:
        id = GetPcIdFromWmic(keyVersion == 1);
        if (id.empty()) id = GetPcIdFromVbs(keyVersion == 1);
        break;
    case 2:
        id = GetPcIdFromWmicV2();
        if (id.empty()) id = GetPcIdFromVbsV2();
        break;
    default:
        id = GetPcIdFromWmicV3();
        if (id.empty()) id = GetPcIdFromVbsV3();
        break;
    }
    return id;
}

}  // namespace

// Lines starting with "--data--" end a group and are not values themselves; blank lines and "null"
// are dropped. For the lines b, a, --data--, d, c the result is "bacd" without sortEveryGroup and
// "abcd" with it, since the flag affects every group but the last.
wxString JoinScriptValues(const wxArrayString& lines, bool sortEveryGroup)
{
    wxString id;
    wxArrayString group;
    auto close = [&](bool sort) {
        if (sort) SortOrdinal(group);
        for (const wxString& v : group) id += v;
        group.clear();
    };
    for (const wxString& raw : lines) {
        const wxString line = StripAscii(raw);
        if (line.empty() || line == wxT("null")) continue;
        if (line.StartsWith(wxT("--data--")))
            close(sortEveryGroup);
        else
            group.Add(line);
    }
    // The last group is sorted in every generation.
    close(true);
    return id;
}

// Returns major.minor as a number, or -1.0 when it cannot be read. Callers compare it with 6.0 and
// 10.0, so a failure counts as older than both: no disk serial, and the third recipe includes its
// system values.
double GetWinVersion()
{
    if (g_winVersion >= 0) return g_winVersion;
    TV_TRACE("start.");
    wxString previous;
    wxString text;
    for (int reading = 1; reading <= kMaxReadings; ++reading) {
        previous = text;
        text.clear();
        AppendWmicValueV2(kWmic, wxT("path Win32_OperatingSystem get Version"), wxT("Version"), text);
        if (text.empty()) {
            const wxArrayString lines = RunVbScript(wxString::FromUTF8(kVersionScript));
            if (!lines.empty()) text = StripAscii(lines[0]);
        }
        // The first reading is compared with the empty text, so an empty one ends the loop at
        // once, while a version must be read twice in a row.
        if (text == previous) break;
        if (reading < kMaxReadings) Seams::Pause(PauseAfterReading(reading));
    }
    if (text.empty() || text != previous) {
        TV_TRACE("Error: the version could not be read.[%s]", text);
        return g_winVersion;
    }
    // Takes the first two numbers and requires a second point: "10.0.0" gives "10.0", but "10.0"
    // alone does not match.
    static const PosixRegex versionPattern("^ *([0-9]+\\.[0-9]+)\\..*$");
    std::vector<wxString> groups;
    if (!versionPattern.Search(text, groups) || groups.size() < 2) {
        TV_TRACE("Error: unexpected version.[%s]", text);
        return -1.0;
    }
    double value = -1.0;
    // ToCDouble expects a point as decimal separator whatever the locale, so "6.1" does not fail
    // where a comma is usual.
    if (!groups[1].ToCDouble(&value)) value = -1.0;
    g_winVersion = value;
    TV_TRACE("end. version=%s", text);
    return g_winVersion;
}

// Makes the next GetWinVersion call read the version afresh instead of using the cached one.
void ForgetWinVersion() { g_winVersion = -1.0; }

// The order of the five queries is the order of the values in the identifier. sortAll matters only
// for an output whose first line is exactly "ProcessorId"; from the others just the second line is
// taken.
wxString GetPcIdFromWmic(bool sortAll)
{
    TV_TRACE("start. sortAll=%d", sortAll ? 1 : 0);
    try {
        wxString id;
        for (const wxString& output :
             PopenAll(kWmic, {wxT("OS get SerialNumber"), wxT("BIOS get Description"), wxT("BIOS get Manufacturer"),
                              wxT("BIOS get SerialNumber"), wxT("CPU get ProcessorId")}))
            ReadWmicValue(output, id, sortAll);
        return id;
    } catch (...) {
        // The text collected so far is dropped, so an exception yields an empty reading, which
        // sends ReadPcId on to the script, and never a shortened identifier.
        TV_TRACE("Error: exception while reading.");
        return wxString();
    }
}

wxString GetPcIdFromWmicV2()
{
    TV_TRACE("start.");
    try {
        // Known before the queries start, so the system drive's query runs with them.
        const bool withDisk = GetWinVersion() >= 6.0;
        // The row order is part of the recipe: moving an entry would give the same machine another
        // identifier.
        const std::vector<Query> queries = {kOsSerial,      kBiosDescription,    kBiosManufacturer, kBiosSerial,
                                            kProcessorId,   kInstallDate,        kProductNumber,    kProductUuid,
                                            kSystemManufacturer, kSystemModel, kMemorySerial};
        const std::vector<wxString> outputs = RunQueries(queries, withDisk);
        wxString id;
        AppendOutputs(queries, outputs, id);
        // back() is the system drive's output only because withDisk made RunQueries add that
        // query; without it, back() would be the memory serials.
        if (withDisk) AppendSystemDiskSerial(outputs.back(), id);
        return id;
    } catch (...) {
        TV_TRACE("Error: exception while reading.");
        return wxString();
    }
}

wxString GetPcIdFromWmicV3()
{
    TV_TRACE("start.");
    try {
        const double version = GetWinVersion();
        const bool withDisk = version >= 6.0;
        std::vector<Query> queries = {kBiosManufacturer, kBiosSerial,         kProcessorId, kProductNumber,
                                      kProductUuid,      kSystemManufacturer, kSystemModel, kMemorySerial};
        // With version 10.0 eight queries run plus the system drive's; with 6.1 these three join
        // at the end, giving eleven plus one; with -1.0 the eleven run alone.
        if (version < 10.0) queries.insert(queries.end(), {kOsSerial, kInstallDate, kBiosDescription});
        const std::vector<wxString> outputs = RunQueries(queries, withDisk);
        wxString id;
        AppendOutputs(queries, outputs, id);
        if (withDisk) AppendSystemDiskSerial(outputs.back(), id);
        return id;
    } catch (...) {
        TV_TRACE("Error: exception while reading.");
        return wxString();
    }
}

wxString GetPcIdFromVbs(bool sortAll)
{
    TV_TRACE("start. sortAll=%d", sortAll ? 1 : 0);
    try {
        return ReadByScript({EncipheredScripts::kFirstGeneration}, sortAll);
    } catch (...) {
        TV_TRACE("Error: exception while reading.");
        return wxString();
    }
}

wxString GetPcIdFromVbsV2()
{
    TV_TRACE("start.");
    try {
        // The disk piece follows the same 6.0 limit as the disk lookup in GetPcIdFromWmicV2.
        if (GetWinVersion() >= 6.0)
            return ReadByScript(
                {EncipheredScripts::kSecondGenerationBase, EncipheredScripts::kSystemDiskPart}, true);
        return ReadByScript({EncipheredScripts::kSecondGenerationBase}, true);
    } catch (...) {
        TV_TRACE("Error: exception while reading.");
        return wxString();
    }
}

wxString GetPcIdFromVbsV3()
{
    TV_TRACE("start.");
    try {
        const double version = GetWinVersion();
        const char* base = EncipheredScripts::kThirdGenerationBase;
        const char* os = EncipheredScripts::kOperatingSystemPart;
        const char* disk = EncipheredScripts::kSystemDiskPart;
        // The three ranges mirror GetPcIdFromWmicV3: system values below 10.0, disk serial from
        // 6.0 on, and both between, as for 6.1. The base piece must stay first, since it carries
        // the common code and the pieces run as one script.
        if (version < 6.0) return ReadByScript({base, os}, true);
        if (version < 10.0) return ReadByScript({base, os, disk}, true);
        return ReadByScript({base, disk}, true);
    } catch (...) {
        TV_TRACE("Error: exception while reading.");
        return wxString();
    }
}

// Fills the record only on success and leaves it untouched otherwise. A key version that is not a
// number fails before any reading and without a message to the user.
bool GetWinId(const wxString& keyVersion, WinIdRecord& record)
{
    TV_TRACE("start. keyVersion=%s", keyVersion);
    long version = 0;
    if (!keyVersion.ToLong(&version)) {
        TV_TRACE("Error: version could not parsed.[%s]", keyVersion);
        return false;
    }
    wxString previous;
    wxString current = kNoReadingYet;
    for (int reading = 1; reading <= kMaxReadings; ++reading) {
        previous = current;
        current = ReadPcId(version);
        if (current == previous) break;
        Seams::Pause(PauseAfterReading(reading));
    }
    // Two empty readings also agree and end the loop, so agreement alone is not enough. Five
    // readings without two equal neighbours fail here as well.
    if (!current.empty() && current == previous) {
        record.marker1 = wxT("W");
        record.marker2 = wxT("I");
        // The wrapping characters are part of the hashed text: an identifier ABC is hashed as
        // "1#(ABC)#" and as "2$[ABC]$", which gives two different digests of one value.
        record.pcid1 = Sha1Hex(wxString::Format(wxT("1#(%s)#"), current));
        record.pcid2 = Sha1Hex(wxString::Format(wxT("2$[%s]$"), current));
        TV_TRACE("end. true");
        return true;
    }
    // The raw identifier is the secret behind both digests: only its length is traced.
    TV_TRACE("Error: pcid was empty.[%lu characters]", static_cast<unsigned long>(current.size()));
    ShowTolvaneMessage(wxString::FromUTF8("E:識別番号の取得に失敗しました。"));
    return false;
}

}  // namespace Tolvane
