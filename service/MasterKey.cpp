// The installation's master key, which seals the secrets in the store, and the
// other secrets kept the same way (the download site's signing key).
#include "Service.h"

#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace TolvaneService {

namespace {

constexpr size_t kKeyBytes = 32;

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t w = write(fd, data.data() + done, data.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return fsync(fd) == 0;
}

void SyncFolder(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

/// Puts a complete key file at `path`: written and flushed under a name of its
/// own first, so a kill at any moment leaves either no key file or a whole
/// one. With `replace` false an existing file wins (link() never replaces),
/// so two services started at once agree on one key. False when another
/// process got there first.
bool PublishKey(const std::string& dir, const std::string& path, const std::string& key, bool replace) {
    std::string tmp = path + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) throw std::runtime_error("cannot create a file in " + dir);
    fchmod(fd, 0600);
    const bool written = WriteAll(fd, key);
    close(fd);
    bool published = false;
    int error = 0;
    if (written) {
        published = replace ? rename(tmp.c_str(), path.c_str()) == 0 : link(tmp.c_str(), path.c_str()) == 0;
        error = errno;
    }
    unlink(tmp.c_str());
    if (!written) throw std::runtime_error("cannot write " + path);
    if (!published && error != EEXIST) throw std::runtime_error("cannot create " + path);
    if (published) SyncFolder(dir);
    return published;
}

}  // namespace

std::string MasterKey(const std::string& dataDir) { return SecretKeyFile(dataDir, "master.key"); }

std::string SecretKeyFile(const std::string& dataDir, const std::string& name) {
    const std::string path = dataDir + "/" + name;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            std::string key(kKeyBytes + 1, '\0');
            const ssize_t n = read(fd, key.data(), key.size());
            close(fd);
            if (n == static_cast<ssize_t>(kKeyBytes)) return key.substr(0, kKeyBytes);
            // An empty file is what a kill left behind when the key used to be
            // created first and written afterwards: nothing was ever sealed
            // with it, so a new key may take its place. Anything else is a
            // key that did exist and is damaged: refusing keeps the evidence.
            if (n != 0) throw std::runtime_error(path + " is damaged");
        } else if (errno != ENOENT) {
            throw std::runtime_error("cannot open " + path);
        }
        std::string key(kKeyBytes, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(kKeyBytes)) != 1) {
            throw std::runtime_error("no random bytes");
        }
        if (PublishKey(dataDir, path, key, fd >= 0)) return key;
        // Another process published its key first: read theirs.
    }
    throw std::runtime_error("cannot settle " + path);
}

}  // namespace TolvaneService
