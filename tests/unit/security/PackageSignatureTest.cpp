// The key and the signatures a downloaded package is checked with, against
// keys and signatures made by OpenSSL (not the client's code): only a usable
// key is accepted, and only the signer's own signature verifies.
#include "security/PackageSignature.h"

#include "support/PackageFixtures.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tolvane;
using namespace Tolvane::Testing;

namespace {

// Points of small order and encodings that are not canonical: with any of them
// a fixed signature verifies for every message, so anyone could sign a list.
TEST(PackageSignature, OnlyACanonicalKeyOfLargeOrderIsUsable)
{
    const struct {
        const char* name;
        std::string key;
        bool usable;
    } cases[] = {
        {"the site's key", TestSiteKey().PublicBase64(), true},
        {"another real key", SigningKey().PublicBase64(), true},
        {"blanks around a real key", " " + TestSiteKey().PublicBase64() + "\n", true},
        {"all zeros (a point of order 4)", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", false},
        {"the identity", "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", false},
        {"a point of order 8", "JuiVj8KyJ7BFw/SJ8u+Y8NXfrAXTxjM5sTgCiG1T/AU=", false},
        {"another point of order 8", "xxdqcD1N2E+6PAt2DRBnDyogU/osOczGTsf9d5KsA3o=", false},
        {"the point of order 2", "7P///////////////////////////////////////38=", false},
        {"y = p, not canonical", "7f///////////////////////////////////////38=", false},
        {"y = p + 1, the identity not canonical", "7v///////////////////////////////////////38=", false},
        {"the identity with its sign bit set", "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAIA=", false},
        {"y = 2, no point of large order", "AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", false},
        {"too short", TestSiteKey().PublicBase64().substr(4), false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPackageSigningKey(c.key), c.usable);
    }
}

// Adds the group order L to the S half of a signature (little-endian): the
// same S modulo L, written the way a canonical signature never is.
std::string WithNonCanonicalS(std::string signature)
{
    static const unsigned char kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                             0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
    unsigned carry = 0;
    for (size_t i = 0; i < 32; ++i) {
        const unsigned sum = static_cast<unsigned char>(signature[32 + i]) + kOrder[i] + carry;
        signature[32 + i] = static_cast<char>(sum & 0xFF);
        carry = sum >> 8;
    }
    return signature;
}

TEST(PackageSignature, OnlyTheSignersOwnSignatureVerifies)
{
    const std::string list = "# Version: 1.5.0\n" + std::string(64, 'a') + "  tolvane.deb\n";
    const std::string good = TestSiteKey().Sign(list);
    std::string flipped = good;
    flipped[10] ^= 0x01;
    // R the identity and S zero: every message verifies under the identity.
    const std::string constant = std::string(1, '\x01') + std::string(63, '\0');
    const struct {
        const char* name;
        std::string key;
        std::string message;
        std::string signature;
        bool verifies;
    } cases[] = {
        {"the signer's signature", TestSiteKey().PublicBase64(), list, good, true},
        {"another message", TestSiteKey().PublicBase64(), list + "x", good, false},
        {"a bit flipped", TestSiteKey().PublicBase64(), list, flipped, false},
        {"S not canonical", TestSiteKey().PublicBase64(), list, WithNonCanonicalS(good), false},
        {"another key", SigningKey().PublicBase64(), list, good, false},
        {"too short", TestSiteKey().PublicBase64(), list, good.substr(1), false},
        {"a constant signature under the identity", "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", list, constant, false},
        {"a constant signature under all zeros", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", list, constant, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VerifyDetachedSignature(c.key, c.message, c.signature), c.verifies);
    }
}

}  // namespace
