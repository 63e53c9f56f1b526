// The identifier of this PC (the terminal) that the exchanges send to the
// service. The raw identifier is a concatenation of hardware and system
// properties read through `wmic` (or, failing that, through the enciphered
// property scripts); it never leaves the PC: only two SHA-1 digests of it do.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

namespace Tolvane {

/// What GetWinId hands to the exchanges.
struct WinIdRecord {
    wxString marker1;  ///< always "W"
    wxString marker2;  ///< always "I"
    wxString pcid1;    ///< Sha1Hex of "1#(" raw ")#"
    wxString pcid2;    ///< Sha1Hex of "2$[" raw "]$"
};

/// Reads the identifier of the generation that keyVersion (a decimal integer:
/// 0 and 1 the first, 2 the second, any other the third) selects, until two
/// successive readings agree (at most five, with pauses of 500 then 3000 ms
/// through Seams::Pause). On agreement fills record and returns true. A key
/// version that is not an integer returns false at once, silently, record
/// untouched. Readings that never agree (or stay empty) show
/// "E:識別番号の取得に失敗しました。" through ShowTolvaneMessage (which ends the
/// process) and return false.
bool GetWinId(const wxString& keyVersion, WinIdRecord& record);

/// The system's version as major.minor (for example 10.0), read once per
/// process and kept; -1.0 while it cannot be read (retried on the next call).
double GetWinVersion();

/// Forgets the kept version so the next GetWinVersion reads it again.
void ForgetWinVersion();

/// Raw identifier of the first generation through `wmic` (multi-value groups
/// sorted when sortAll); possibly empty.
wxString GetPcIdFromWmic(bool sortAll);
/// Raw identifier of the second generation through `wmic`; possibly empty.
wxString GetPcIdFromWmicV2();
/// Raw identifier of the third generation through `wmic`; possibly empty.
wxString GetPcIdFromWmicV3();

/// The same three generations read by the enciphered property scripts.
wxString GetPcIdFromVbs(bool sortAll);
wxString GetPcIdFromVbsV2();
wxString GetPcIdFromVbsV3();

/// The raw identifier from a property script's output lines: lines are
/// stripped, blank and "null" lines ignored, a line beginning with "--data--"
/// closes the current group of values (sorted first when sortEveryGroup), and
/// the values are appended group by group. The last group is always sorted.
wxString JoinScriptValues(const wxArrayString& lines, bool sortEveryGroup);

}  // namespace Tolvane
