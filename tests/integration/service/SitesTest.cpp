// Target sites, procedure pages, hand-overs, the download site, the administrative subcommands
// and the fault switches of the service.
#include "ServiceFixture.h"

#include <regex>
#include <set>

using namespace ServiceTests;
using Tolvane::Testing::ServiceProcess;

namespace {

using Sites = ServiceFixture;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The markers by which the client tells the pages apart, exactly as it looks for them.
TEST_F(Sites, TargetSitesCarryTheirMarkers) {
    // Each page is checked for the markers it needs and for those of other page kinds, since a
    // stray marker would make the client take one page for another.
    struct Case {
        const char* path;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"/site/plain", {"<html"}, {"TlvnWLogonProc", "Tolvane -Gateway-", "RelayState", "[Tolvane]"}},
        {"/site/gateway",
         {"<title>Tolvane -Gateway-</title>", "document.tolvane.submit();",
          "<form id=\"tolvane\" name=\"tolvane\" action=\"/tolvane/gateway\"", "</form><!-- tolvane -->"},
         {"RelayState"}},
        {"/site/manager",
         {"<title>[Tolvane]</title>", "URL=/tolvane/svh?toid=login\"", "<a href=\"/tolvane/svh?toid=login\""},
         {"Gateway"}},
        {"/site/manager-welcome",
         {"<title>[Tolvane]</title>", "URL=/tolvane/svh?toid=a.Welcome\"",
          "<a href=\"/tolvane/svh?toid=a.Welcome\""},
         {}},
        {"/site/saml", {"\"RelayState\"", "\"SAMLRequest\"", "</form>"}, {"Gateway"}},
        {"/tolvane/svh?toid=login", {"TlvnWLogonProc", "locale.locale"}, {"\"account\""}},
        {"/tolvane/svh?toid=account", {"TlvnWLogonProc", "locale.locale", "\"type\":\"account\""}, {}},
        {"/tolvane/svh?toid=m.MSetpcPage", {"TlvnMConfProc", "locale.locale"}, {"TlvnWLogonProc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        int status = 0;
        const std::string page = talk->get(c.path, &status);
        EXPECT_EQ(status, 200);
        for (const auto& p : c.present) EXPECT_TRUE(Has(page, p)) << p;
        for (const auto& p : c.absent) EXPECT_FALSE(Has(page, p)) << p;
    }
}

TEST_F(Sites, SamlRelayFormMatchesWhatTheClientReads) {
    // Kept in a named string because the smatch objects and the regex iterator below point into
    // it; a temporary would leave them dangling.
    const std::string page = talk->get("/site/saml");
    std::smatch form, relay, request, value;
    ASSERT_TRUE(std::regex_search(page, form, std::regex("<form[^>]*action=\"([^> ]+)\"[^>]*>")));
    EXPECT_EQ(form.str(1), svc->baseUrl() + "/tolvane/saml");
    // Expects name before value within the tag, and a value without spaces, quotes or ">".
    // Reordering the attributes in the service's form would break the match.
    const std::regex input("<input[^>]+name=\"(RelayState|SAMLRequest)\"[^>]*value=\"([^> \"]+)\"");
    std::map<std::string, std::string> values;
    // A default-constructed sregex_iterator marks the end. Values are stored by field name, so a
    // size of 2 means that both RelayState and SAMLRequest were found, not one of them twice.
    for (std::sregex_iterator it(page.begin(), page.end(), input), end; it != end; ++it) {
        values[(*it)[1]] = (*it)[2];
    }
    ASSERT_EQ(values.size(), 2u);
    // The values are percent-encoded again for the form post; a bare "+" in one of them would be
    // read as a space.
    const std::string answer = talk->post(
        "/tolvane/saml", "RelayState=" + UrlEncode(values["RelayState"]) +
                             "&SAMLRequest=" + UrlEncode(values["SAMLRequest"]));
    EXPECT_TRUE(Has(answer, "TlvnWLogonProc"));
}

TEST_F(Sites, HandOversAnswerWithAFreshLogonPage) {
    const std::string ref = svc->baseUrl() + "/site/gateway";
    std::vector<std::string> pages = {
        talk->post("/tolvane/gateway", "toid=gateway&ref=" + ref),
        talk->get("/tolvane/svh?toid=login"),
        talk->get("/tolvane/svh?toid=a.Welcome"),
        talk->post("/tolvane/saml", "RelayState=abc&SAMLRequest=" + UrlEncode("PHNhbWxwLz4=")),
    };
    // Collects the request key and session of each page. As sets drop duplicates, the sizes
    // checked at the end reach four only if no two pages share a value.
    std::set<std::string> reqkeys, sessions;
    for (const auto& text : pages) {
        const LogonPage page = ReadLogonPage(text);
        SCOPED_TRACE(text);
        EXPECT_TRUE(Has(text, "TlvnWLogonProc"));
        EXPECT_TRUE(Has(text, "locale.locale"));
        EXPECT_EQ(page.svh, "/tolvane/svh");
        // On these pages the address is a path without host, unlike on the terminal registration
        // page, where it starts with the base URL.
        EXPECT_EQ(page.sve.rfind("/tolvane/sve;jsessionid=", 0), 0u);
        EXPECT_EQ(Str(page.json, "exe_ver"), "1.0.0");
        EXPECT_EQ(Str(page.json, "messageid"), "");
        // at() throws when the key is missing, which fails the test. One switch is a JSON number
        // and the other a JSON boolean, and picojson's get<>() insists on the matching type.
        EXPECT_EQ(page.json.at("saveUserinfoEnable").get<double>(), 1.0);
        EXPECT_TRUE(page.json.at("pwd_change_enable").get<bool>());
        reqkeys.insert(page.reqkey);
        sessions.insert(page.jsessionid());
    }
    EXPECT_EQ(reqkeys.size(), pages.size());
    EXPECT_EQ(sessions.size(), pages.size());
}

TEST_F(Sites, BrokenHandOversAreRefused) {
    // The bodies leave out toid, name a wrong toid, leave out SAMLRequest, and send one that
    // decodes to "!!", which is outside the base64 alphabet.
    struct Case {
        const char* path;
        std::string body;
    } cases[] = {
        {"/tolvane/gateway", "ref=x"},
        {"/tolvane/gateway", "toid=other&ref=x"},
        {"/tolvane/saml", "RelayState=abc"},
        {"/tolvane/saml", "RelayState=abc&SAMLRequest=%21%21"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        int status = 0;
        talk->post(c.path, c.body, &status);
        EXPECT_EQ(status, 400);
    }
    int status = 0;
    // An unknown toid on the GET side gets the same status as the broken posts.
    talk->get("/tolvane/svh?toid=nothing", &status);
    EXPECT_EQ(status, 400);
}

TEST_F(Sites, PagesCarryTheChosenExeVer) {
    admin({"set-exe-ver", "1.2.0"});
    // The new value shows on the next page without a restart. An empty value is accepted too, as
    // admin() expects exit status 0, and must then come through as empty.
    EXPECT_EQ(Str(talk->logonPage().json, "exe_ver"), "1.2.0");
    admin({"set-exe-ver", ""});
    EXPECT_EQ(Str(talk->logonPage().json, "exe_ver"), "");
}

TEST_F(Sites, DownloadSitePublishesVersionAndInstaller) {
    // The doubled slash is part of the requested path, and version.txt must be found under it.
    const std::string base = "/download/client/windows//";
    int status = 0;
    EXPECT_EQ(talk->get(base + "version.txt", &status), "1.4.2\n");
    EXPECT_EQ(status, 200);
    // The client asks for the version text with an empty form post.
    EXPECT_EQ(talk->post(base + "version.txt", "", &status), "1.4.2\n");

    admin({"set-version-text", "Tolvane client 1.5.0 released"});
    // The text is now a sentence rather than a bare version. The package folders below follow the
    // 1.5.0 contained in it, and 1.4.2 is no longer served.
    EXPECT_EQ(talk->post(base + "version.txt", ""), "Tolvane client 1.5.0 released\n");
    // The packages lie beside the version text's folder, named as Debian names
    // them, one for each release ("+" as it stands or percent-encoded).
    const std::string packages = "/download/client/linux/";
    for (const char* release : {"+deb12u1", "%2Bdeb13u1"}) {
        SCOPED_TRACE(release);
        // The second round asks for "%2Bdeb13u1", which must be decoded to "+deb13u1" before the
        // name is compared.
        const std::string installer =
            talk->get(packages + "1.5.0/tolvane-standalone-client_1.5.0" + release + "_amd64.deb", &status);
        EXPECT_EQ(status, 200);
        // A Debian package is an ar archive, and these eight bytes are the signature of that
        // format.
        EXPECT_EQ(installer.substr(0, 8), "!<arch>\n");
        // "1.5.0+deb1" is the common start of the deb12u1 and deb13u1 versions, so one check
        // serves both rounds.
        EXPECT_TRUE(Has(installer, "1.5.0+deb1"));
    }
    const std::string sums = talk->get(packages + "1.5.0/SHA256SUMS", &status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(sums.rfind("# Version: 1.5.0\n", 0), 0u) << sums;
    for (const char* release : {"+deb12u1", "+deb13u1"}) {
        // Two releases times four architectures make eight expected entries. The two spaces before
        // the name and the newline after it pin down the whole file name field, as in sha256sum
        // output.
        for (const char* arch : {"amd64", "arm64", "armhf", "i386"}) {
            EXPECT_TRUE(Has(sums, std::string("  tolvane-standalone-client_1.5.0") + release + "_" + arch + ".deb\n"))
                << release << " " << arch;
        }
    }

    // In turn: the version before the change, a file version that differs from its folder, no
    // release suffix, a release that is not offered, a foreign name, and an installer under the
    // Windows path.
    for (const std::string& path : {packages + "1.4.2/tolvane-standalone-client_1.4.2+deb12u1_amd64.deb",
                                   packages + "1.5.0/tolvane-standalone-client_1.4.2+deb12u1_amd64.deb",
                                   packages + "1.5.0/tolvane-standalone-client_1.5.0_amd64.deb",
                                   packages + "1.5.0/tolvane-standalone-client_1.5.0+deb11u1_amd64.deb",
                                   packages + "1.5.0/other.deb",
                                   base + "1.5.0/TolvaneWindowsClient_1.5.0.exe"}) {
        SCOPED_TRACE(path);
        talk->get(path, &status);
        EXPECT_EQ(status, 404);
    }

    // A site that builds for one release only lists and serves that one.
    admin({"set-download-releases", "deb13u1"});
    const std::string only13 = talk->get(packages + "1.5.0/SHA256SUMS", &status);
    EXPECT_TRUE(Has(only13, "1.5.0+deb13u1_amd64.deb")) << only13;
    EXPECT_FALSE(Has(only13, "+deb12u1")) << only13;
    // This very path was served earlier in the test, so the 404 comes from the changed release
    // list.
    talk->get(packages + "1.5.0/tolvane-standalone-client_1.5.0+deb12u1_amd64.deb", &status);
    EXPECT_EQ(status, 404);
    talk->get(packages + "1.5.0/tolvane-standalone-client_1.5.0+deb13u1_amd64.deb", &status);
    EXPECT_EQ(status, 200);
}

TEST_F(Sites, ChosenStatusAndDelayApplyUnderTheirPath) {
    admin({"fault-status", "503", "/tolvane/"});
    // One variable serves all requests here; each call overwrites it, so it has to be checked
    // before the next one.
    int status = 0;
    talk->get("/tolvane/svh?toid=login", &status);
    EXPECT_EQ(status, 503);
    // The session is made up, yet the answer is 503: the chosen status takes precedence over what
    // the endpoint would say about the form.
    talk->post("/tolvane/sve;jsessionid=x", "toid=w.WSign", &status);
    EXPECT_EQ(status, 503);
    // Outside the "/tolvane/" prefix, hence untouched by the fault.
    talk->get("/site/plain", &status);
    EXPECT_EQ(status, 200);
    admin({"fault-clear"});
    talk->get("/tolvane/svh?toid=login", &status);
    EXPECT_EQ(status, 200);

    // A delay far longer than the client's patience: the answer does not arrive in time.
    admin({"fault-delay", "3000", "/site/plain"});
    // The arguments are seconds and microseconds, so this is 0.3 s.
    talk->http().set_read_timeout(0, 300000);
    talk->get("/site/plain", &status);
    // 0 stands for no HTTP answer at all, as opposed to an error status from the service.
    EXPECT_EQ(status, 0);
    // "/" does not start with "/site/plain", so it must be answered within the same short timeout,
    // even right after the delayed request.
    talk->get("/", &status);
    EXPECT_EQ(status, 200);
    admin({"fault-clear"});
}

TEST_F(Sites, AdministrativeMistakesAreRefused) {
    // Covers a duplicate user, missing arguments, unknown users, key version 4, an ID that is not
    // 40 characters long, and unusable fault values. The release lists fail for being empty, for a
    // trailing comma, or for not having the form of "deb13u1"; the leading zero in "deb012u1"
    // counts as such.
    const std::vector<std::vector<std::string>> cases = {
        {"no-such-command"},
        {"add-user", "alice", "again"},
        {"add-user", "only-id"},
        {"set-password", "nobody", "pw"},
        {"issue-number", "nobody"},
        {"register-terminal", "alice", "4", std::string(40, 'a'), std::string(40, 'b')},
        {"register-terminal", "alice", "2", "short", std::string(40, 'b')},
        {"register-terminal", "nobody", "2", std::string(40, 'a'), std::string(40, 'b')},
        {"fault-status", "99"},
        {"fault-delay", "soon"},
        {"set-download-releases", ""},
        {"set-download-releases", "deb12u1,"},
        {"set-download-releases", "deb12"},
        {"set-download-releases", "deb012u1"},
        {"set-download-releases", "bookworm"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        int status = 0;
        // Calls the service process directly because the fixture's admin() expects success. The
        // status starts at 0, so a run that never sets it fails the check.
        svc->admin(args, &status);
        EXPECT_NE(status, 0);
    }
    int status = 0;
    // The counterpart that must succeed: "-" stands in place of the password, and the password
    // line is handed over separately.
    svc->admin({"add-user", "dave", "-"}, &status, "dave-pw\n");
    EXPECT_EQ(status, 0);
}

TEST_F(Sites, OutboxHoldsTheMailOfEachNumber) {
    const std::string number = admin({"issue-number", "alice"});
    // regex_match has to cover the whole output: nine digits, the first not zero, and one newline.
    // The other tests rely on this when they cut the number out with substr(0, 9).
    ASSERT_TRUE(std::regex_match(number, std::regex("[1-9][0-9]{8}\n")));
    const std::string n = number.substr(0, 9);
    const std::string outbox = admin({"outbox"});
    // The address given to alice in SetUp(). The number must show up both in the subcommand's
    // output and on the outbox page.
    EXPECT_TRUE(Has(outbox, "To: alice@example.test"));
    EXPECT_TRUE(Has(outbox, n));
    EXPECT_TRUE(Has(talk->get("/tolvane/outbox"), n));
}

TEST_F(Sites, SecretsAreNotStoredInTheClear) {
    // Puts a terminal into the database first; without it the search for its second ID below would
    // have nothing to find.
    registerPc("alice", 2, MakePc("alice-pc", 2));
    // Stopped before reading, so that the files do not change between the two reads.
    svc->stop();
    // With SQLite's write-ahead log, recent commits may still be in the -wal file only. If that
    // file is gone after the stop, ReadAll() adds an empty string.
    const std::string db = ReadAll(svc->dataDir() + "/service.db") +
                           ReadAll(svc->dataDir() + "/service.db-wal");
    // Guards the two checks below, which would pass on an empty string without having looked at
    // anything.
    ASSERT_FALSE(db.empty());
    EXPECT_FALSE(Has(db, Sha1Hex("alice-pw")));
    // Relies on MakePc() giving the same IDs again for the same name and key version.
    EXPECT_FALSE(Has(db, MakePc("alice-pc", 2).pcid2));
}

TEST(ServiceTls, ServesHttpsAndFailsTheChosenFirstHandshakes) {
    // Declared before the service so that it is destroyed after it: the certificate and key stay
    // in place while the service runs.
    ScratchDir dir;
    const std::string cert = dir.path + "/cert.pem", key = dir.path + "/key.pem";
    ServiceProcess::MakeSelfSignedCertificate(cert, key);
    ServiceProcess::Options options;
    options.tlsCert = cert;
    options.tlsKey = key;
    // With a count of 1, the first connection fails and the next one succeeds; the two requests
    // below depend on that order.
    options.extraArgs = {"--tls-fail-handshakes", "1"};
    ServiceProcess svc(options);
    ASSERT_EQ(svc.tlsBaseUrl().rfind("https://127.0.0.1:", 0), 0u);
    Talker talk(svc.tlsBaseUrl());
    int status = 0;
    talk.get("/site/plain", &status);
    EXPECT_EQ(status, 0) << "the first handshake must fail";
    EXPECT_TRUE(Has(talk.get("/site/plain", &status), "<html"));
    EXPECT_EQ(status, 200);
    // Over TLS the SAML relay names the TLS address.
    EXPECT_TRUE(Has(talk.get("/site/saml"), svc.tlsBaseUrl() + "/tolvane/saml"));
}

TEST(ServiceDemo, DemoPrintsItsSitesAndSeedsAccounts) {
    ServiceProcess::Options options;
    options.demo = true;
    ServiceProcess svc(options);
    std::string lines;
    // Joined into one text so that the checks do not depend on the order or number of the lines.
    for (const auto& l : svc.startupLines()) lines += l + "\n";
    EXPECT_TRUE(Has(lines, "site gateway " + svc.baseUrl() + "/site/gateway"));
    EXPECT_TRUE(Has(lines, "site saml " + svc.baseUrl() + "/site/saml"));
    int status = 0;
    // Succeeds only if the account exists: the same command is refused for an unknown user. The
    // add-user below proves the reverse way, by failing on an ID already taken.
    svc.admin({"issue-number", "demo"}, &status);
    EXPECT_EQ(status, 0);
    svc.admin({"add-user", "taro", "x"}, &status);
    EXPECT_NE(status, 0) << "taro is seeded";
}

}  // namespace
