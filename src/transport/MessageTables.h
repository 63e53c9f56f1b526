// The tables behind the result checks: one row per libcurl result code and one
// per HTTP status, each built on first use and kept until the process ends.
#pragma once

#include <wx/string.h>

#include <vector>

namespace Tolvane {

/// One libcurl result code with its texts; only jpMsg2 is ever shown.
struct TransferResultRow {
    int code;          ///< numeric value of the CURLcode
    wxString name;     ///< the code's name without "CURLE_"
    wxString enMsg;    ///< libcurl's documented description
    wxString jpMsg1;   ///< literal Japanese rendering of enMsg
    wxString jpMsg2;   ///< the explanation shown to the user
};

/// One HTTP status with its reason phrase and the text shown (may be empty).
struct HttpStatusRow {
    int code;
    wxString reason;
    wxString jpMsg;
};

/// The 83 rows of the libcurl result codes 0 to 91 (obsolete codes left out),
/// in ascending order of code.
const std::vector<TransferResultRow>& GetTransferResultTable();

/// The 55 rows of the HTTP statuses the client explains, in table order.
const std::vector<HttpStatusRow>& GetHttpStatusTable();

}  // namespace Tolvane
