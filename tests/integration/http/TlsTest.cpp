// TLS: verification against the trusted authority, the host name check, and the
// retry of failed handshakes through the pause seam.
#include "HttpTestUtil.h"
#include "base/Settings.h"
#include "support/HttpFixtures.h"
#include "transport/CurlHolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace Tolvane {
namespace Testing {
namespace {

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

enum class Cert { Trusted, WrongHost, Stranger };
enum class Trust { None, CaFile, CaFolder };

struct VerifyCase {
    const char* name;
    Cert cert;
    const char* host;
    Trust trust;
    CURLcode expected;
};

void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

class TlsVerifyTest : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(TlsVerifyTest, AcceptsOnlyACertificateOfATrustedAuthorityForTheHost)
{
    const VerifyCase& c = GetParam();
    ScopedNoEnvironmentProxy noProxy;
    SeamRecorder seams;
    GetTvProgSettings(0).useProxySettings = false;
    const TestPki& pki = GetTestPki();
    const std::string& cert = c.cert == Cert::Trusted     ? pki.serverCert
                              : c.cert == Cert::WrongHost ? pki.wrongHostCert
                                                          : pki.strangerCert;
    const std::string& key = c.cert == Cert::Trusted     ? pki.serverKey
                             : c.cert == Cert::WrongHost ? pki.wrongHostKey
                                                         : pki.strangerKey;
    HttpTestServer server(cert, key);
    server.routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure", "text/plain");
    });
    server.Start();
    // Without the test authority the system store decides, which does not know it.
    ScopedEnv noCertFile("SSL_CERT_FILE", nullptr);
    ScopedEnv noCertDir("SSL_CERT_DIR", nullptr);
    std::unique_ptr<ScopedTrustTestCa> trust;
    if (c.trust != Trust::None)
        trust = std::make_unique<ScopedTrustTestCa>(c.trust == Trust::CaFile ? ScopedTrustTestCa::By::File
                                                                             : ScopedTrustTestCa::By::Folder);

    const FetchResult r = Fetch(W(server.UrlForHost(c.host, "/")));
    EXPECT_EQ(c.expected, r.res) << curl_easy_strerror(r.res);
    EXPECT_EQ(c.expected == CURLE_OK ? "secure" : "", r.rawBody);
    EXPECT_TRUE(seams.pauses.empty());
}

// libcurl 7.88 reports both an unknown authority and a wrong host name as 60
// (older releases gave 51 for the host name).
INSTANTIATE_TEST_SUITE_P(
    Cases, TlsVerifyTest,
    ::testing::Values(
        VerifyCase{"trusted_by_address", Cert::Trusted, "127.0.0.1", Trust::CaFile, CURLE_OK},
        VerifyCase{"trusted_by_name", Cert::Trusted, "localhost", Trust::CaFile, CURLE_OK},
        VerifyCase{"trusted_through_folder", Cert::Trusted, "127.0.0.1", Trust::CaFolder, CURLE_OK},
        VerifyCase{"unknown_authority", Cert::Stranger, "127.0.0.1", Trust::CaFile,
                   CURLE_PEER_FAILED_VERIFICATION},
        VerifyCase{"unknown_authority_folder", Cert::Stranger, "localhost", Trust::CaFolder,
                   CURLE_PEER_FAILED_VERIFICATION},
        VerifyCase{"wrong_host_name", Cert::WrongHost, "127.0.0.1", Trust::CaFile,
                   CURLE_PEER_FAILED_VERIFICATION},
        VerifyCase{"system_store_only", Cert::Trusted, "127.0.0.1", Trust::None,
                   CURLE_PEER_FAILED_VERIFICATION}),
    [](const auto& info) { return std::string(info.param.name); });

struct HandshakeCase {
    const char* name;
    int failFirst;  // handshakes refused before one succeeds; -1: all
    CURLcode expected;
    int connections;
    std::vector<long> pauses;
};

void PrintTo(const HandshakeCase& c, std::ostream* os) { *os << c.name; }

class HandshakeRetryTest : public ::testing::TestWithParam<HandshakeCase> {};

TEST_P(HandshakeRetryTest, RetriesRefusedHandshakesFiveTimesWithPauses)
{
    const HandshakeCase& c = GetParam();
    ScopedNoEnvironmentProxy noProxy;
    ScopedTrustTestCa trust;
    SeamRecorder seams;
    GetTvProgSettings(0).useProxySettings = false;
    FlakyTlsServer server(c.failFirst, "after retry");

    const FetchResult r = Fetch(W(server.Url("/")));
    EXPECT_EQ(c.expected, r.res) << curl_easy_strerror(r.res);
    EXPECT_EQ(c.expected == CURLE_OK ? "after retry" : "", r.rawBody);
    EXPECT_EQ(c.connections, server.Connections());
    EXPECT_EQ(c.pauses, seams.pauses);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandshakeRetryTest,
    ::testing::Values(
        HandshakeCase{"first_handshake_succeeds", 0, CURLE_OK, 1, {}},
        HandshakeCase{"first_refused_then_success", 1, CURLE_OK, 2, {3000}},
        HandshakeCase{"fourth_refused_fifth_succeeds", 4, CURLE_OK, 5, {3000, 3000, 3000, 3000}},
        // The pause follows the fifth failure too, before the code is returned.
        HandshakeCase{"always_refused", -1, CURLE_SSL_CONNECT_ERROR, 5,
                      {3000, 3000, 3000, 3000, 3000}}),
    [](const auto& info) { return std::string(info.param.name); });

// Header lines must arrive as HTTP/1.1 writes them for the redirect bookkeeping,
// so the session never offers HTTP/2 even to a server that would take it.
TEST(TlsProtocol, SessionOffersOnlyHttp11)
{
    ScopedNoEnvironmentProxy noProxy;
    ScopedTrustTestCa trust;
    SeamRecorder seams;
    GetTvProgSettings(0).useProxySettings = false;
    FlakyTlsServer server(0);
    ASSERT_EQ(CURLE_OK, Fetch(W(server.Url("/"))).res);
    const auto offered = server.OfferedProtocols();
    ASSERT_EQ(1u, offered.size());
    EXPECT_EQ(std::vector<std::string>{"http/1.1"}, offered[0]);
}

}  // namespace
}  // namespace Testing
}  // namespace Tolvane
