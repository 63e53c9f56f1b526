// What every fuzz target shares: cutting the input into several arguments,
// turning bytes into text the way the client meets them, and a check that
// stops the run with a message the fuzzer keeps beside the crashing input.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace FuzzSupport {

/// The input cut at NUL bytes into at most `count` pieces (the last one keeps
/// any further NULs); missing pieces are empty, so there are always `count`.
std::vector<std::string> Pieces(const uint8_t* data, size_t size, size_t count);

/// Bytes as text: strict UTF-8 when they are UTF-8, else one character per
/// byte (U+0000 to U+00FF), so every input reaches the code under test.
wxString Text(const std::string& bytes);

/// True when every character is ASCII.
bool IsAscii(const wxString& text);

/// Stops the run (abort) with `what` on standard error when `ok` is false.
void Check(bool ok, const char* what);

}  // namespace FuzzSupport

#define FUZZ_CHECK(cond) ::FuzzSupport::Check((cond), #cond)
