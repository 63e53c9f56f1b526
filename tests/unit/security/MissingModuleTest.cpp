// The client's stand-ins for the ciphers when their module cannot be loaded
// (an installation missing a file): the user is told once, and every call
// fails as the ciphers report failures, never with a made-up result. This
// program lies where no module is, as a client would without its file.
#include "security/CipherModule.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Tolvane;
using namespace Tolvane::Testing;

TEST(CipherModule, MissingModuleIsToldOnceAndEveryCallFails)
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

    ASSERT_EQ(seams.messages.size(), 1u);
    EXPECT_NE(seams.messages[0].text.find(wxT("暗号処理の部品を読み込めませんでした")), wxString::npos);
    EXPECT_NE(seams.messages[0].text.find(wxString::FromAscii(kCipherModuleFile)), wxString::npos);
}
