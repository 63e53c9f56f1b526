// The diagnostic trace: one statement used everywhere.
//
//   TV_TRACE("url = %s", url);
//
// The enable check comes first, so a disabled level costs one check and no
// formatting. Records go to the platform's trace sink (a per-user socket that
// tolvane-trace listens on); with nobody listening they are discarded.
// Never trace passwords, keys, IVs or the plain text handed to a cipher.
#pragma once

#include <wx/string.h>

namespace Tolvane {

/// True unless the toolkit's logging flag is off (wxLog::EnableLogging(false),
/// wxLogNull) and a viewer listens; records are sent whatever the toolkit's
/// level threshold.
bool TraceEnabled();

/// Fills and sends one record. `prettyFunction` is the compiler's decorated
/// name; the record keeps the qualified name only.
void TraceWrite(const char* file, int line, const char* prettyFunction, const wxString& message);

/// Qualified function name from the compiler's decorated one
/// ("bool Tolvane::Foo(int)" -> "Tolvane::Foo").
std::string QualifiedFunctionName(const char* prettyFunction);

/// Text for a possibly null C string, so "%s" with a null value never fails.
inline wxString TraceText(const char* s) { return s ? wxString::FromUTF8(s) : wxString(wxT("(null)")); }
inline wxString TraceText(const wchar_t* s) { return s ? wxString(s) : wxString(wxT("(null)")); }

}  // namespace Tolvane

#define TV_TRACE(...)                                                                       \
    do {                                                                                    \
        if (::Tolvane::TraceEnabled())                                                      \
            ::Tolvane::TraceWrite(__FILE__, __LINE__, __PRETTY_FUNCTION__,                   \
                                  wxString::Format(__VA_ARGS__));                           \
    } while (0)
