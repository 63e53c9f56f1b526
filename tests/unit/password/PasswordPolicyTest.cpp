// The password policy of the change and reissue screens: how it is read from
// its enciphered text, and which requirement a new password misses first.
#include "exchanges/ExchangeSteps.h"

#include "security/Ciphers.h"

#include <gtest/gtest.h>

using namespace Tolvane;

namespace {

const wxString kKey(wxT("Np6&Xr3*Bm8#Kt1="));
const wxString kIv(wxT("Ue2@Wq7!Ja4^Ls9+"));

wxString Chk(const wxString& plain)
{
    return GetEncStr(plain, kKey, kIv, false);
}

wxString Check(const wxString& policyText, const wxString& password)
{
    wxString err;
    if (CheckNewPasswordAgainstScreenPolicy(Chk(policyText), kKey, kIv, password, err)) return wxString();
    return err;
}

}  // namespace

TEST(PasswordPolicy, FirstMissedRequirementInOrder)
{
    struct Case {
        const char* policy;
        const wchar_t* password;
        const wchar_t* expected;  // empty: accepted
    } cases[] = {
        {"8,16,1,1,0", L"abcdefgh", L"M:パスワードに、数字は 1 文字以上必要です。"},
        {"8,16,1,1,0", L"abcdefg1", L""},
        {"8,16,1,1,0", L"abc1", L"M:パスワードの長さは 8 文字以上必要です。"},
        {"0,10,0,0,0", L"abcdefghij", L""},
        {"0,10,0,0,0", L"abcdefghijk", L"M:パスワードの長さは 10 文字以内です。"},
        {"0,0,0,0,0", L"x", L""},
        {"0,0,3,0,0", L"ab12", L"M:パスワードに、英字は 3 文字以上必要です。"},
        {"0,0,1,2,1", L"a1!", L"M:パスワードに、数字は 2 文字以上必要です。"},
        {"0,0,1,1,2", L"a1!x", L"M:パスワードに、記号は 2 文字以上必要です。"},
        // Space and characters outside ASCII count for no class.
        {"0,0,0,0,1", L"a b\u00e9\u3042", L"M:パスワードに、記号は 1 文字以上必要です。"},
        // Every one of the 32 distinct symbols counts.
        {"0,0,0,0,32", L"!#$%&()=-~^|`@{[+;*:}]<,>.?/_\\'\"", L""},
        // Letters before digits before symbols, whatever else is missing.
        {"0,0,2,2,2", L"!", L"M:パスワードに、英字は 2 文字以上必要です。"},
        // A character outside the basic plane is two UTF-16 units long.
        {"3,0,0,0,0", L"a\U0001F600", L""},
        {"0,2,0,0,0", L"a\U0001F600", L"M:パスワードの長さは 2 文字以内です。"},
        // More than five items: the rest is not read.
        {"1,20,0,0,0,x,y", L"ok", L""},
        // A negative requirement is no requirement and cancels no other.
        {"-5,0,-1,1,0", L"abc", L"M:パスワードに、数字は 1 文字以上必要です。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.policy) + " / " + std::string(wxString(c.password).utf8_str()));
        EXPECT_EQ(Check(wxString::FromUTF8(c.policy), c.password), wxString(c.expected));
    }
}

TEST(PasswordPolicy, UnreadablePolicyIsReportedNotPassed)
{
    for (const char* text : {"8,16,1,1", "", "8,16,1,1,", "8,16,x,1,0", "8, 16,1,1,0", "1.5,0,0,0,0",
                             "99999999999,0,0,0,0"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Check(wxString::FromUTF8(text), wxT("anything1!")), wxString(kPasswordPolicyUnreadableMessage));
    }
    wxString err;
    EXPECT_FALSE(CheckNewPasswordAgainstScreenPolicy(wxT("not-base64-cipher"), kKey, kIv, wxT("x"), err));
    EXPECT_EQ(err, wxString(kPasswordPolicyUnreadableMessage));
    // Enciphered under another screen's key it is no policy either.
    err.clear();
    EXPECT_FALSE(CheckNewPasswordAgainstScreenPolicy(GetEncStr(wxT("0,0,0,0,0"), wxT("Gf1#Vk6+Ot3&Ea8*"),
                                                               wxT("Hc4~Dz9^Sj2!Pw7@"), false),
                                                     kKey, kIv, wxT("x"), err));
    EXPECT_EQ(err, wxString(kPasswordPolicyUnreadableMessage));
}

TEST(PasswordPolicy, ReadsTheFiveNumbers)
{
    PasswordPolicy p;
    ASSERT_TRUE(ReadPasswordPolicy(Chk(wxT("8,32,1,+2,-3")), kKey, kIv, p));
    EXPECT_EQ(p.minLength, 8);
    EXPECT_EQ(p.maxLength, 32);
    EXPECT_EQ(p.minLetters, 1);
    EXPECT_EQ(p.minDigits, 2);
    EXPECT_EQ(p.minSymbols, -3);
}

TEST(StepKeys, WindowsOfTheSecondDigest)
{
    const wxString pcid2(wxT("0123456789abcdef0123456789abcdef01234567"));
    picojson::object o;
    o["k1"] = picojson::value(std::string(GetEncStr(wxT("KEY-0123456789ab"), pcid2.Mid(0, 16), pcid2.Mid(16, 16), false).utf8_str()));
    o["k2"] = picojson::value(std::string(GetEncStr(wxT("IV-0123456789abc"), pcid2.Mid(8, 16), pcid2.Mid(24, 16), false).utf8_str()));
    wxString key, iv, err;
    ASSERT_TRUE(DeriveStepKeys(picojson::value(o), pcid2, key, iv, err));
    EXPECT_EQ(key, wxT("KEY-0123456789ab"));
    EXPECT_EQ(iv, wxT("IV-0123456789abc"));
    EXPECT_TRUE(err.empty());

    // Missing, undecipherable or under another PC's digest: the user is told.
    picojson::object missing;
    missing["k1"] = o["k1"];
    for (const picojson::object& reply : {missing, o}) {
        const wxString other = reply.size() == 2 ? wxString(wxT("f123456789abcdef0123456789abcdef01234567")) : pcid2;
        err.clear();
        EXPECT_FALSE(DeriveStepKeys(picojson::value(reply), other, key, iv, err));
        EXPECT_EQ(err, wxString(kKeyMaterialMessage));
        EXPECT_TRUE(key.empty() && iv.empty());
    }
}
