// Turning the bytes of a settings file into text. The file comes from any past
// version of the client or from any editor, so it may mix encodings or hold
// bytes that form no character at all.
#pragma once

#include <wx/string.h>

#include <string>

namespace Tolvane {

/// The text of a settings file and whether every byte of it became a character.
struct DecodedSettingsText {
    wxString text;
    /// False when some bytes formed no character; they appear as U+FFFD and the
    /// file must not be written over, or those bytes would be lost for good.
    bool complete = true;
};

/// A byte-order mark (UTF-8, UTF-16 or UTF-32, either order) names the encoding
/// of the whole file. Without one, each line is read on its own: as UTF-8 when
/// it is valid UTF-8, else in the ANSI code page, so one stray byte spoils no
/// more than its own line.
DecodedSettingsText DecodeSettingsText(const std::string& bytes);

/// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(const char* data, size_t length);

}  // namespace Tolvane
