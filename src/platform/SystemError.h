// The reason a file could not be written, in the words of the client's
// interface. The system's own text (strerror) follows the C library's locale,
// which may not be the user's nor able to carry Japanese: it came out as
// question marks.
#pragma once

#include <wx/string.h>

namespace Tolvane {
namespace Platform {

/// Japanese for the error number of a failed write: no space (also over a
/// quota), a read-only disk, no permission, a file too large, no such
/// folder; any other number as a generic text that gives it.
wxString WriteFailureReason(int error);

}  // namespace Platform
}  // namespace Tolvane
