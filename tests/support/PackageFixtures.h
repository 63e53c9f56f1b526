// Packages and signatures as a download site publishes them: real Debian
// packages built by dpkg-deb, SHA-256 sums, and an Ed25519 key that signs the
// list of sums (OpenSSL, not the client's code, so each side checks the other).
#pragma once

#include <string>

namespace Tolvane {
namespace Testing {

/// What a test package says about itself and how it is packed.
struct PackageSpec {
    std::string package = "tolvane-standalone-client";
    std::string version;
    std::string architecture;
    /// dpkg-deb's -Z: none, gzip, xz or zstd.
    std::string compression = "none";
    /// Size of the file the package carries (fixed bytes, so the same spec
    /// gives the same package).
    size_t payloadBytes = 300 * 1024;
};

/// The package's bytes; built once per spec and process.
std::string BuildPackage(const PackageSpec& spec);

/// SHA-256 of the bytes, 64 lower-case hexadecimal digits (by sha256sum).
std::string Sha256Hex(const std::string& bytes);

/// One line of a list of sums as sha256sum writes it.
std::string SumsLine(const std::string& bytes, const std::string& fileName);

/// An Ed25519 key pair made for the test process.
class SigningKey {
public:
    SigningKey();
    /// Base64 of the 32-byte public key, the form TolvaneService.ini takes.
    std::string PublicBase64() const;
    /// The 64-byte detached signature of `message`.
    std::string Sign(const std::string& message) const;

private:
    std::string seed_;
};

/// The key the test download sites sign with, and the one UseDownloadSite
/// configures.
const SigningKey& TestSiteKey();

}  // namespace Testing
}  // namespace Tolvane
