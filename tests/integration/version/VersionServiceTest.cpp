// The version check against the real stand-in service's download site.
#include "VersionSiteFixture.h"

#include "exchanges/VersionCheck.h"
#include "support/ServiceProcess.h"

#include <wx/defs.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

// The same two checks run over the plain and the TLS address of one service process.
// ScopedTrustTestCa is created before the first request, and the service gets its certificate and
// key from the same test PKI.
TEST_F(VersionTestBase, AgainstTheServiceDownloadSite)
{
    ScopedTrustTestCa trust;
    ServiceProcess::Options options;
    options.tlsCert = GetTestPki().serverCert;
    options.tlsKey = GetTestPki().serverKey;
    ServiceProcess service(options);
    // Trailing newlines come off because the key is written as a single line of the client's
    // configuration.
    std::string key = service.admin({"download-key"});
    while (!key.empty() && key.back() == '\n') key.pop_back();

    for (const std::string& base : {service.baseUrl(), service.tlsBaseUrl()}) {
        SCOPED_TRACE(base);
        UseDownloadSite(base + "/", key);

        // The service publishes this client's own version at first.
        service.admin({"set-version-text", "1.4.2"});
        // Declared inside the loop, so the count of one message below covers this check alone.
        SeamRecorder latest;
        EXPECT_FALSE(CheckVersionFromMenu(nullptr));
        ASSERT_EQ(latest.messages.size(), 1u);
        EXPECT_EQ(latest.messages[0].text, wxString::FromUTF8("お使いのプログラムのバージョンは最新版です。"));

        service.admin({"set-version-text", "1.5.0"});
        SeamRecorder update;
        update.messageAnswer = wxYES;
        const std::string target = SavePath("service-" + std::to_string(base.size()) + ".deb");
        update.fileDialogAnswer = wxString::FromUTF8(target.c_str());
        EXPECT_TRUE(CheckVersionFromMenu(nullptr));
        ASSERT_EQ(update.fileDialogs.size(), 1u);
        EXPECT_EQ(update.fileDialogs[0].defaultFile, wxString::FromUTF8(InstallerName("1.5.0").c_str()));
        const std::string installer = ReadFile(target);
        // A Debian package is an ar archive and begins with these eight bytes, so a saved HTML
        // page would fail here.
        EXPECT_EQ(installer.compare(0, 8, "!<arch>\n"), 0);
        // Of the two releases the service publishes, this client's.
        EXPECT_NE(installer.find(std::string("1.5.0") + kSiteRelease), std::string::npos);
        // The limit is 65536 bytes, which a download cut off early would not exceed.
        EXPECT_GT(installer.size(), 64u * 1024u);
    }
}
