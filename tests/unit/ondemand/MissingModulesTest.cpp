// The client's forwarders for libcurl and the ciphers when their modules
// cannot be loaded (an installation missing a file): every call fails as the
// library reports its own failures, never with a made-up result, nothing is
// shown, and the load gives its reason to whoever asks. This program is
// linked as the client is and lies where neither module is.
#include "security/CipherModule.h"
#include "support/TestSupport.h"
#include "transport/CurlModule.h"

#include <gtest/gtest.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

void ExpectMissing(const ModuleLoad& load, const char* file)
{
    EXPECT_FALSE(load.loaded);
    EXPECT_EQ(load.table, nullptr);
    EXPECT_NE(load.path.find(std::string("/") + file), std::string::npos) << load.path;
    // The loader's own reason, naming the file it could not open.
    EXPECT_NE(load.why.find(std::string("/") + file), std::string::npos) << load.why;
}

}  // namespace

TEST(MissingModules, EveryCipherCallFailsAndTheLoadSaysWhy)
{
    SeamRecorder seams;
    bool ok = true;
    EXPECT_EQ(GetDecStr(wxT("AAAAAAAAAAAAAAAAAAAAAA=="), wxT("key"), wxT("iv"), &ok), wxString());
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(GetRsaEncStr(wxT("text"), wxT("MIIB"), &ok), wxString());
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetEncStr(wxT("text"), wxT("key"), wxT("iv"), false), wxString());
    EXPECT_EQ(Sha1Hex(wxT("text")), wxString());
    EXPECT_FALSE(IsPackageSigningKey("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo="));
    EXPECT_FALSE(VerifyDetachedSignature("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=", "m", std::string(64, 'x')));
    EXPECT_EQ(Sha256FileHex("/proc/self/exe"), std::string());
    // The key version needs no cipher and stays in the program.
    EXPECT_EQ(PrepareKeyVersion(wxT("2.5")), wxT("3"));

    // The window that starts the work tells the user; the ciphers never do.
    EXPECT_TRUE(seams.messages.empty());
    ExpectMissing(LoadCiphers(), kCipherModuleFile);
}

TEST(MissingModules, EveryCurlCallFailsAsLibcurlFails)
{
    SeamRecorder seams;
    EXPECT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_FAILED_INIT);
    EXPECT_EQ(curl_easy_init(), nullptr);
    EXPECT_EQ(curl_easy_perform(nullptr), CURLE_FAILED_INIT);
    EXPECT_EQ(curl_easy_setopt(nullptr, CURLOPT_URL, "http://127.0.0.1/"), CURLE_FAILED_INIT);
    EXPECT_EQ(curl_easy_setopt(nullptr, CURLOPT_FOLLOWLOCATION, 1L), CURLE_FAILED_INIT);
    long code = 7;
    EXPECT_EQ(curl_easy_getinfo(nullptr, CURLINFO_RESPONSE_CODE, &code), CURLE_FAILED_INIT);
    EXPECT_EQ(code, 7);
    EXPECT_STRNE(curl_easy_strerror(CURLE_OK), "");
    EXPECT_EQ(curl_slist_append(nullptr, "Accept-Language: ja"), nullptr);
    EXPECT_EQ(curl_url(), nullptr);
    char* part = nullptr;
    EXPECT_EQ(curl_url_get(nullptr, CURLUPART_HOST, &part, 0), CURLUE_BAD_HANDLE);
    EXPECT_EQ(part, nullptr);
    EXPECT_EQ(curl_url_set(nullptr, CURLUPART_URL, "http://127.0.0.1/", 0), CURLUE_BAD_HANDLE);
    curl_url_cleanup(nullptr);
    curl_slist_free_all(nullptr);
    curl_easy_cleanup(nullptr);
    curl_free(nullptr);
    curl_global_cleanup();

    EXPECT_TRUE(seams.messages.empty());
    ExpectMissing(LoadCurl(), kCurlModuleFile);
}
