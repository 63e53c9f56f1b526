/*
 * Maps the system's os-release fields to the suffix and name that select a package, or tells the
 * user why none fits. ChoosePackageReleaseAndShowMessage reads the file and leaves the decision to
 * PackageReleaseOf, which shows nothing itself. Texts taken from the file go through TextForLabel
 * before they reach a message.
 */
#include "exchanges/PackageRelease.h"

#include "base/Trace.h"
#include "platform/ShownText.h"
#include "transport/Messages.h"

namespace Tolvane {

namespace {

// A package's build revision for its release: the first build of a version
// for a release is "u1".
const char* const kBuildRevision = "u1";

// Enough for any release number or system name; a file that says more is
// shown only so far.
constexpr size_t kMaxShownFieldCharacters = 40;

bool IsReleaseNumber(const std::string& text)
{
    // One to three digits without a leading zero: "12" passes, while "", "012", "12.5" and "1234"
    // fail.
    if (text.empty() || text.size() > 3 || text[0] == '0') return false;
    return text.find_first_not_of("0123456789") == std::string::npos;
}

wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

}  // namespace

bool PackageReleaseOf(const Platform::OsRelease& os, PackageRelease& release)
{
    // The id must match exactly, so a derived system with an id of its own is refused whatever its
    // number. `release` is written only past this check: versionId "12" gives "+deb12u1" and
    // "Debian 12".
    if (os.id != "debian" || !IsReleaseNumber(os.versionId)) return false;
    const wxString number = wxString::FromUTF8(os.versionId.c_str());
    release.suffix = wxT("+deb") + number + kBuildRevision;
    release.name = wxT("Debian ") + number;
    return true;
}

bool ChoosePackageReleaseAndShowMessage(PackageRelease& release)
{
    const std::string path = Platform::OsReleasePath();
    Platform::OsRelease os;
    const bool read = Platform::ReadOsRelease(path, os);
    TV_TRACE("path = %s, read = %d, id = %s, versionId = %s", wxString::FromUTF8(path.c_str()), read ? 1 : 0,
             TextForLabel(wxString::FromUTF8(os.id.c_str()), kMaxShownFieldCharacters),
             TextForLabel(wxString::FromUTF8(os.versionId.c_str()), kMaxShownFieldCharacters));
    if (read && PackageReleaseOf(os, release)) {
        TV_TRACE("release = %s", release.suffix);
        return true;
    }
    // Without an id there is no system to name, so this message names the file instead. A Debian
    // without a usable number goes on to the message below.
    if (!read || os.id.empty()) {
        ShowTolvaneMessage(wxString::Format(U("お使いのシステムのリリースを %s から読み取れないため、"
                                              "このシステムに合うパッケージを選べないため、最新版をダウンロードできません。"),
                                            TextForLabel(wxString::FromUTF8(path.c_str()))));
        return false;
    }
    wxString system = TextForLabel(wxString::FromUTF8(os.id.c_str()), kMaxShownFieldCharacters);
    if (!os.versionId.empty())
        system += wxT(" ") + TextForLabel(wxString::FromUTF8(os.versionId.c_str()), kMaxShownFieldCharacters);
    ShowTolvaneMessage(wxString::Format(U("ダウンロードサイトのパッケージは Debian のリリース (Debian 12、Debian 13 など) 向けです。"
                                          "お使いのシステム (%s) 向けのパッケージはないため、最新版をダウンロードできません。"),
                                        system));
    return false;
}

}  // namespace Tolvane
