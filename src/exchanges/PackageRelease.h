// The Debian release a package of the download site is built for, and the one
// this client runs on. The site publishes the package of each version once per
// release, "<version>+deb<N>u1" for Debian N (a package built on one release
// depends on that release's libraries and does not install on another).
#pragma once

#include "platform/OsRelease.h"

#include <wx/string.h>

namespace Tolvane {

/// A release the site builds packages for.
struct PackageRelease {
    wxString suffix;  ///< what the package's version adds to the client's: "+deb12u1"
    wxString name;    ///< the release as its users know it: "Debian 12"
};

/// The release of a system with these os-release fields: Debian with a whole
/// number as its VERSION_ID. False for any other system, and for a Debian
/// without a number (testing, unstable), for which no package is built.
bool PackageReleaseOf(const Platform::OsRelease& os, PackageRelease& release);

/// The release this client runs on, from the os-release file
/// (Platform::OsReleasePath()); false, with the reason shown, when the file
/// cannot be read or names no release the site builds packages for.
bool ChoosePackageReleaseAndShowMessage(PackageRelease& release);

}  // namespace Tolvane
