// The property scripts of the identifier, enciphered at build time (Base64 of
// AES-128-CBC under the script key and IV). Only this ciphertext is in the
// program; it is deciphered in memory just before a run. Sources:
// src/terminal/scripts; common.sh is part of each base piece.
#pragma once

namespace Tolvane {
namespace EncipheredScripts {

/// First generation.
extern const char* const kFirstGeneration;
/// Second generation, base piece.
extern const char* const kSecondGenerationBase;
/// Third generation, base piece.
extern const char* const kThirdGenerationBase;
/// System values that older systems add to the third generation.
extern const char* const kOperatingSystemPart;
/// Serial number of the system disk (second and third generation).
extern const char* const kSystemDiskPart;

}  // namespace EncipheredScripts
}  // namespace Tolvane
