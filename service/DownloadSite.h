// The download site: the published version, the packages of each version and,
// beside them, the signed list of their SHA-256 sums.
#pragma once

#include "Service.h"

#include <string>
#include <vector>

namespace TolvaneService {

/// The first "n.n.n" in a version text, or empty.
std::string PublishedVersion(const std::string& text);

/// The stand-in Debian package of `version` (the package's own: "1.5.0+deb12u1") for `arch`: an ar archive with
/// debian-binary, control.tar (Package, Version, Architecture) and data.tar,
/// as dpkg-deb reads them; the same bytes on every call.
std::string StandInPackage(const std::string& version, const std::string& arch);

/// The Debian releases the site publishes packages for by default, as their
/// packages' versions name them after the client's: "<version>+deb12u1".
inline const char* const kDefaultDownloadReleases = "deb12u1,deb13u1";

/// The releases of a comma-separated list ("deb12u1,deb13u1"); empty when one
/// of them is not "deb<N>u<M>" (numbers of one to three digits, not 0).
std::vector<std::string> DownloadReleases(const std::string& list);

/// "SHA256SUMS" of a version folder: the line "# Version: <version>", then
/// "<sum>  <file>" for the package of every release in `releases` and every
/// architecture the site serves.
std::string PackageSums(const std::string& version, const std::vector<std::string>& releases);

/// Ed25519 over `message` with the site's signing key (32 bytes); 64 bytes.
std::string SignDetached(const std::string& signingKey, const std::string& message);
/// The public key of the site's signing key: Base64 of its 32 bytes, the form
/// the client's TolvaneService.ini takes.
std::string PublicKeyBase64(const std::string& signingKey);

/// Registers the download site's routes.
void AddDownloadRoutes(httplib::Server& server, Context& ctx);

}  // namespace TolvaneService
