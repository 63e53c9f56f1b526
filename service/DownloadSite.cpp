/*
 * Serves the published version text, that version's Debian packages, a list of their SHA-256 sums
 * and an Ed25519 signature over the list. Packages are built in memory for each request from tar
 * and ar pieces, and the list hashes packages built afresh by the same function. The sums match
 * the downloads only because a build depends on nothing but version and architecture. Version,
 * releases and signing key are taken from the shared Context at request time.
 */
#include "DownloadSite.h"

#include "Crypto.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace TolvaneService {

namespace {

const char* const kArchitectures[] = {"amd64", "arm64", "armhf", "i386"};
const char* const kPackage = "tolvane-standalone-client";
// A fixed time for every member, so a package is the same bytes on every call
// and the published sums hold across restarts.
const long long kMemberTime = 1767225600;  // 2026-01-01

// Writes width - 1 octal digits, filled from the right and padded with zeros, then a zero byte:
// Octal(0644, 8) gives "0000644" and the terminator. Higher digits that don't fit are dropped, so
// the field must be wide enough.
std::string Octal(unsigned long long value, size_t width) {
    std::string digits(width - 1, '0');
    for (size_t i = width - 1; i-- > 0 && value > 0; value >>= 3) digits[i] = static_cast<char>('0' + (value & 7));
    return digits + '\0';
}

// One ustar entry (a folder when `body` is null).
void TarEntry(std::string& tar, const std::string& name, const std::string* body) {
    // The header stays at 512 bytes because put replaces as many bytes as it writes. A name may
    // take at most 100 bytes, since the mode field begins there; the longest one used here has 54.
    std::string header(512, '\0');
    auto put = [&header](size_t at, const std::string& text) { header.replace(at, text.size(), text); };
    put(0, name);
    put(100, Octal(body ? 0644 : 0755, 8));
    put(108, Octal(0, 8));
    put(116, Octal(0, 8));
    put(124, Octal(body ? body->size() : 0, 12));
    put(136, Octal(static_cast<unsigned long long>(kMemberTime), 12));
    // The checksum is defined over the header with its own field read as eight spaces, so they go
    // in before summing and the octal digits replace them afterwards.
    put(148, std::string(8, ' '));
    header[156] = body ? '0' : '5';
    put(257, std::string("ustar\0", 6) + "00");
    put(265, "root");
    put(297, "root");
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    put(148, Octal(sum, 7) + " ");
    tar += header;
    if (body) {
        tar += *body;
        // Fills up to the next 512-byte block: a 5-byte body gets 507 zeros. The outer modulo
        // keeps a 1024-byte body from getting a whole extra block.
        tar.append((512 - body->size() % 512) % 512, '\0');
    }
}

// Two blocks of zeros mark the end of a tar archive.
std::string TarEnd(std::string tar) { return tar + std::string(1024, '\0'); }

void ArMember(std::string& ar, const std::string& name, const std::string& body) {
    // The fields add up to 60 characters (16 + 12 + 6 + 6 + 8 + 10 + 2); the 61st byte is for
    // snprintf's terminator and stays out of the archive.
    char header[61];
    std::snprintf(header, sizeof header, "%-16s%-12lld%-6d%-6d%-8s%-10zu`\n", name.c_str(), kMemberTime, 0, 0,
                  "100644", body.size());
    ar.append(header, 60);
    ar += body;
    // Members start at even offsets; the filler isn't counted in the size field.
    if (body.size() % 2) ar += '\n';
}

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// An Ed25519 private key is 32 raw bytes; OpenSSL returns null for another length, which ends in
// the exception.
std::unique_ptr<EVP_PKEY, PkeyFree> Ed25519Key(const std::string& signingKey) {
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_private_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(signingKey.data()), signingKey.size()));
    if (!key) throw std::runtime_error("the download signing key is not an Ed25519 key");
    return key;
}

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// Has to agree with the package route's pattern, or the sums list would name files the site can't
// serve. An example is tolvane-standalone-client_1.4.2+deb12u1_amd64.deb.
std::string FileName(const std::string& packageVersion, const std::string& arch) {
    return std::string(kPackage) + "_" + packageVersion + "_" + arch + ".deb";
}

bool IsReleaseNumber(const std::string& text) {
    return !text.empty() && text.size() <= 3 && text[0] != '0' &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// Evaluated for each request that needs it. A malformed list comes back empty, so no package is
// found and the sums list shrinks to its version line.
std::vector<std::string> PublishedReleases(Context& ctx) {
    return DownloadReleases(ctx.store.setting(Setting::kDownloadReleases, kDefaultDownloadReleases));
}

}  // namespace

std::string PublishedVersion(const std::string& text) {
    auto digitsEnd = [&text](size_t i) {
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i;
    };
    for (size_t start = 0; start < text.size(); ++start) {
        if (text[start] < '0' || text[start] > '9') continue;
        if (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') continue;
        size_t i = digitsEnd(start);
        int groups = 1;
        while (groups < 3 && i + 1 < text.size() && text[i] == '.' && text[i + 1] >= '0' && text[i + 1] <= '9') {
            i = digitsEnd(i + 1);
            ++groups;
        }
        if (groups == 3) return text.substr(start, i - start);
    }
    return std::string();
}

std::string StandInPackage(const std::string& version, const std::string& arch) {
    const std::string control = std::string("Package: ") + kPackage + "\nVersion: " + version +
                                "\nArchitecture: " + arch +
                                "\nMaintainer: Tolvane demo download site <download@example.invalid>"
                                "\nDescription: stand-in package of the Tolvane demo download site\n";
    std::string controlTar;
    TarEntry(controlTar, "./", nullptr);
    TarEntry(controlTar, "./control", &control);
    // A body of a fixed size larger than one transfer buffer, so downloads take
    // more than one write; its first line says what it is.
    std::string readme = "tolvane-standalone-client " + version + " " + arch + " stand-in package\n";
    // i * 7 % 95 stays within 0 to 94, so the characters are printable, from space to '~'. The
    // fixed pattern keeps the package's bytes repeatable.
    for (size_t i = 0; readme.size() < 256 * 1024; ++i) readme += static_cast<char>(' ' + i * 7 % 95);
    std::string dataTar;
    for (const char* folder : {"./", "./usr/", "./usr/share/", "./usr/share/doc/",
                               "./usr/share/doc/tolvane-standalone-client/"}) {
        TarEntry(dataTar, folder, nullptr);
    }
    TarEntry(dataTar, "./usr/share/doc/tolvane-standalone-client/stand-in.txt", &readme);

    std::string deb = "!<arch>\n";
    // dpkg expects these three members in this order.
    ArMember(deb, "debian-binary", "2.0\n");
    ArMember(deb, "control.tar", TarEnd(controlTar));
    ArMember(deb, "data.tar", TarEnd(dataTar));
    return deb;
}

// One bad entry empties the whole result. The loop also runs with start equal to the size, so an
// empty list or a trailing comma yields an empty entry and is refused too. Duplicates are kept.
std::vector<std::string> DownloadReleases(const std::string& list) {
    std::vector<std::string> releases;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string release = list.substr(start, end - start);
        const size_t u = release.find('u');
        // The prefix test comes first: once "deb" has matched, a 'u' can't be found before index
        // 3, so u - 3 doesn't wrap. "deb12u1" is checked as "12" and "1".
        if (release.compare(0, 3, "deb") != 0 || u == std::string::npos || !IsReleaseNumber(release.substr(3, u - 3)) ||
            !IsReleaseNumber(release.substr(u + 1)))
            return {};
        releases.push_back(release);
        start = end + 1;
    }
    return releases;
}

// Builds and hashes every package on each call: two releases and four architectures mean eight
// packages of over 256 KiB each.
std::string PackageSums(const std::string& version, const std::vector<std::string>& releases) {
    // The version the list is of, signed with it: a client offered one version
    // refuses the list of another, however validly signed. sha256sum -c skips
    // the line as a comment.
    std::string sums = "# Version: " + version + "\n";
    for (const std::string& release : releases) {
        const std::string packageVersion = version + "+" + release;
        for (const char* arch : kArchitectures) {
            sums += Sha256Hex(StandInPackage(packageVersion, arch)) + "  " + FileName(packageVersion, arch) + "\n";
        }
    }
    return sums;
}

// Ed25519 hashes the message itself, so no digest is named and the message goes in with one call.
// Its signatures are deterministic: the same key and message give the same 64 bytes.
std::string SignDetached(const std::string& signingKey, const std::string& message) {
    auto key = Ed25519Key(signingKey);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    size_t length = 64;
    std::string signature(length, '\0');
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
        throw std::runtime_error("Ed25519 signing failed");
    }
    signature.resize(length);
    return signature;
}

std::string PublicKeyBase64(const std::string& signingKey) {
    auto key = Ed25519Key(signingKey);
    unsigned char raw[32];
    size_t length = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key.get(), raw, &length) != 1) throw std::runtime_error("no public key");
    return Base64Encode(std::string(reinterpret_cast<const char*>(raw), length));
}

// The handlers keep a reference to ctx, so it must outlive the server's use of them.
void AddDownloadRoutes(httplib::Server& server, Context& ctx) {
    auto versionText = [&ctx](const httplib::Request&, httplib::Response& res) {
        res.set_content(ctx.store.setting(Setting::kVersionText, "1.4.2") + "\n", "text/plain");
    };
    server.Get("/download/client/windows//version.txt", versionText);
    server.Post("/download/client/windows//version.txt", versionText);
    // Only the published version has a folder.
    auto published = [&ctx](const std::string& folder, httplib::Response& res) {
        // On false the 404 answer is already in res, so callers just return. A version text
        // without an "n.n.n" gives an empty version, which matches no folder, as the patterns
        // require at least one character.
        if (folder == PublishedVersion(ctx.store.setting(Setting::kVersionText, "1.4.2"))) return true;
        res.status = 404;
        res.set_content("no such version\n", "text/plain");
        return false;
    };
    // The version text stays where every released client reads it; this system's
    // packages lie in a folder of their own, named as Debian names them, one
    // package of each version for each release it is built for.
    server.Get(R"(/download/client/linux/([0-9.]+)/tolvane-standalone-client_([0-9.]+)\+(deb[0-9]+u[0-9]+)_([a-z0-9]+)\.deb)",
               [&ctx, published](const httplib::Request& req, httplib::Response& res) {
                   const std::string folder = req.matches[1], file = req.matches[2], release = req.matches[3],
                                     arch = req.matches[4];
                   if (!published(folder, res)) return;
                   const std::vector<std::string> releases = PublishedReleases(ctx);
                   // The pattern allows two different versions in one path, so the file's version
                   // has to repeat the folder's.
                   if (folder != file || std::find(releases.begin(), releases.end(), release) == releases.end()) {
                       res.status = 404;
                       res.set_content("no such package\n", "text/plain");
                       return;
                   }
                   res.set_content(StandInPackage(folder + "+" + release, arch),
                                   "application/vnd.debian.binary-package");
               });
    server.Get(R"(/download/client/linux/([0-9.]+)/SHA256SUMS)",
               [&ctx, published](const httplib::Request& req, httplib::Response& res) {
                   if (published(req.matches[1], res))
                       res.set_content(PackageSums(req.matches[1], PublishedReleases(ctx)), "text/plain");
               });
    server.Get(R"(/download/client/linux/([0-9.]+)/SHA256SUMS\.sig)",
               [&ctx, published](const httplib::Request& req, httplib::Response& res) {
                   if (!published(req.matches[1], res)) return;
                   // A signature made by nobody, when a test or the demo forges one.
                   const std::string forged = ctx.store.setting(Setting::kFaultSumsSignature, "");
                   std::string bytes;
                   if (!forged.empty() && Base64Decode(forged, bytes)) {
                       res.set_content(bytes, "application/octet-stream");
                       return;
                   }
                   // Signs a list built anew from the same arguments as the SHA256SUMS route; if
                   // the two calls drifted apart, the signature would no longer fit the served
                   // list.
                   res.set_content(SignDetached(ctx.downloadKey, PackageSums(req.matches[1], PublishedReleases(ctx))),
                                   "application/octet-stream");
               });
    server.Get("/download/client/linux/signing-key.txt", [&ctx](const httplib::Request&, httplib::Response& res) {
        res.set_content(PublicKeyBase64(ctx.downloadKey) + "\n", "text/plain");
    });
}

}  // namespace TolvaneService
