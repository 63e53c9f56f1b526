/*
 * Builds small Debian packages with the real dpkg-deb and supplies the sums and signatures that go
 * with them. BuildPackage writes a package tree into a temporary folder, packs it and keeps the
 * resulting bytes in a map shared by the whole process. SigningKey stores only a seed and derives
 * the OpenSSL key from it on each use, so its public key and its signatures belong together.
 */
#include "support/PackageFixtures.h"

#include "support/ClientDriver.h"
#include "support/TestSupport.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <tuple>

namespace Tolvane {
namespace Testing {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

Pkey PrivateKey(const std::string& seed)
{
    // An Ed25519 raw private key is exactly 32 bytes; OpenSSL refuses a seed of another length,
    // and the null result is turned into an exception.
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                          reinterpret_cast<const unsigned char*>(seed.data()), seed.size()));
    if (!key) throw std::runtime_error("no Ed25519 key");
    return key;
}

std::string Base64(const std::string& bytes)
{
    // Every started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock adds a NUL: 32
    // bytes need 4 * (34 / 3) + 1 = 45, and the resize then leaves 44.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace

std::string BuildPackage(const PackageSpec& spec)
{
    static std::mutex mutex;
    static std::map<std::tuple<std::string, std::string, std::string, std::string, size_t>, std::string> built;
    const auto key = std::make_tuple(spec.package, spec.version, spec.architecture, spec.compression, spec.payloadBytes);
    // The lock is held for the whole build, so two threads asking for the same spec cannot both
    // run dpkg-deb; builds of different specs wait for each other too.
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = built.find(key);
    if (it != built.end()) return it->second;

    TempDir dir;
    const std::string root = dir.file("root");
    const std::string docs = root + "/usr/share/doc/" + spec.package;
    for (const std::string& d : {root, root + "/DEBIAN", root + "/usr", root + "/usr/share", root + "/usr/share/doc", docs})
        mkdir(d.c_str(), 0755);
    WriteFile(root + "/DEBIAN/control", "Package: " + spec.package + "\nVersion: " + spec.version +
                                            "\nArchitecture: " + spec.architecture +
                                            "\nMaintainer: Test Site <test@example.invalid>"
                                            "\nDescription: package of a test download site\n");
    std::string payload = spec.package + " " + spec.version + " " + spec.architecture + "\n";
    // The filler depends only on the index: 0, 7, 14 and so on, wrapping at 251 (index 36 gives
    // 252 % 251 = 1). A payloadBytes no larger than the heading line adds nothing.
    for (size_t i = 0; payload.size() < spec.payloadBytes; ++i) payload += static_cast<char>(i * 7 % 251);
    WriteFile(docs + "/payload", payload);
    int status = -1;
    const std::string out = dir.file("package.deb");
    RunTool({"dpkg-deb", "--root-owner-group", "-Z" + spec.compression, "--build", root, out}, &status);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("dpkg-deb --build failed");
    return built[key] = ReadFile(out);
}

std::string Sha256Hex(const std::string& bytes)
{
    // The tool a user checks a download with, not the code of either side.
    TempDir dir;
    WriteFile(dir.file("bytes"), bytes);
    int status = -1;
    const std::string out = RunTool({"sha256sum", dir.file("bytes")}, &status);
    // sha256sum prints the digest first, then the file name, so the first 64 characters are the
    // digest.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.size() < 64) throw std::runtime_error("sha256sum failed");
    return out.substr(0, 64);
}

std::string SumsLine(const std::string& bytes, const std::string& fileName)
{
    return Sha256Hex(bytes) + "  " + fileName + "\n";
}

SigningKey::SigningKey() : seed_(32, '\0')
{
    if (RAND_bytes(reinterpret_cast<unsigned char*>(seed_.data()), 32) != 1) throw std::runtime_error("no random");
}

std::string SigningKey::PublicBase64() const
{
    unsigned char raw[32];
    size_t length = sizeof raw;
    EVP_PKEY_get_raw_public_key(PrivateKey(seed_).get(), raw, &length);
    return Base64(std::string(reinterpret_cast<const char*>(raw), length));
}

std::string SigningKey::Sign(const std::string& message) const
{
    Pkey key = PrivateKey(seed_);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    std::string signature(64, '\0');
    size_t length = signature.size();
    // Ed25519 hashes the message itself, so no digest is named, and the whole message is signed in
    // one call, not through a series of updates.
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
        throw std::runtime_error("Ed25519 signing failed");
    signature.resize(length);
    return signature;
}

const SigningKey& TestSiteKey()
{
    static const SigningKey key;
    return key;
}

}  // namespace Testing
}  // namespace Tolvane
