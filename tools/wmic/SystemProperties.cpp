/*
 * Gathers system and hardware identifiers from proc, sysfs, udev records and the CPUID
 * instruction. Small helpers read a file whole, trim it and split it into lines or fields, and the
 * public functions combine them. A failed read gives an empty string that passes through the
 * helpers unchanged, so an unavailable property comes out empty instead of raising an error.
 * Nothing is cached: every call reads its sources again. For disks the calls chain, with
 * RootBlockDevice naming a device, DiskOfBlockDevice turning it into a whole disk, and
 * DiskSerialNumber and DiskModel taking that disk's name.
 */
#include "SystemProperties.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace WmicStandIn {

namespace {

// Plain reads, no streams: the tool is started a dozen times for every
// identifier reading, and the stream library's set-up at each start cost
// more than the whole answer.
std::string ReadAll(const std::string& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            // Appending by size keeps zero bytes, which MemorySerialNumbers needs for its binary
            // records.
            text.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // An interrupted read is tried again; any other error ends the loop like the end of
            // the file, and the part read so far is returned.
            break;
        }
    }
    ::close(fd);
    return text;
}

// The lines of a text without their line feeds.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line feed runs to the end of the text. A closing line feed adds no
        // empty line: "a\nb\n" gives "a" and "b".
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Blank-separated fields, as a stream's >> reads them.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const size_t begin = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        // Blanks at the end of the line leave i equal to begin, and the test keeps that empty
        // field out.
        if (i > begin) fields.push_back(line.substr(begin, i - begin));
    }
    return fields;
}

std::string Trim(const std::string& s)
{
    // For a text of blanks only, b meets e and the result is empty.
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string ReadTrimmed(const std::string& path) { return Trim(ReadAll(path)); }

std::string MachineIdPath()
{
    // A file that is present but blank is passed over like a missing one, so a returned path held
    // an id when it was read.
    for (const char* p : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
        if (!ReadTrimmed(p).empty()) return p;
    return std::string();
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A name taken from a query must be a plain device name, never a path.
bool IsPlainName(const std::string& name)
{
    // The dot names consist of permitted characters, and all_of is true for an empty name, so
    // these three must be refused separately.
    if (name.empty() || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
               c == ':' || c == '!';
    });
}

}  // namespace

std::string OsSerialNumber()
{
    const std::string path = MachineIdPath();
    if (path.empty()) return std::string();
    std::string id = ReadTrimmed(path);
    std::string out;
    for (size_t i = 0; i < 20 && i < id.size(); ++i) {
        // Dashes fall before characters 5, 10 and 15, counted from 0. An id starting
        // "0123456789abcdef0123" becomes "01234-56789-ABCDE-F0123"; a shorter id simply ends
        // early, without a trailing dash.
        if (i > 0 && i % 5 == 0) out += '-';
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(id[i])));
    }
    return out;
}

std::string OsInstallDate()
{
    const std::string path = MachineIdPath();
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::string();
    std::tm tm{};
    const time_t t = st.st_mtime;
    // The conversion is to UTC, which the fixed "+000" offset in the format below relies on.
    if (gmtime_r(&t, &tm) == nullptr) return std::string();
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S.000000+000", &tm);
    return buf;
}

std::string DmiValue(const char* name)
{
    return ReadTrimmed(std::string("/sys/class/dmi/id/") + name);
}

std::vector<std::string> ProcessorIds()
{
    std::vector<std::string> ids;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Without CPUID leaf 1 there is no signature to report, and the list stays empty.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return ids;
    char buf[17];
    std::snprintf(buf, sizeof buf, "%08X%08X", edx, eax);
    // Windows lists one processor per socket; they share the signature here,
    // because this process runs on one of them and packages of one board match.
    std::set<std::string> packages;
    if (DIR* d = ::opendir("/sys/devices/system/cpu")) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            // The digit test admits "cpu0" and "cpu12" but not sibling folders such as "cpufreq".
            if (n.size() > 3 && n.compare(0, 3, "cpu") == 0 &&
                std::isdigit(static_cast<unsigned char>(n[3])))
                packages.insert(ReadTrimmed("/sys/devices/system/cpu/" + n +
                                            "/topology/physical_package_id"));
        }
        ::closedir(d);
    }
    // The set holds each package id once, so four processors with ids 0, 0, 1, 1 count as two. An
    // unreadable folder still gives one entry.
    const size_t count = std::max<size_t>(1, packages.size());
    ids.assign(count, buf);
#endif
    return ids;
}

std::vector<std::string> MemorySerialNumbers()
{
    std::vector<std::string> serials;
    const std::string base = "/sys/firmware/dmi/entries";
    for (int i = 0;; ++i) {
        const std::string dir = base + "/17-" + std::to_string(i);
        // Records are taken to be numbered without gaps from 0, so the first missing folder ends
        // the search.
        if (!Exists(dir)) break;
        const std::string raw = ReadAll(dir + "/raw");
        // Formatted area: length at byte 1, size (word) at 0x0C, serial string
        // number at 0x18; the strings follow, numbered from 1.
        if (raw.size() < 0x19) continue;
        const size_t length = static_cast<unsigned char>(raw[1]);
        // The word is stored low byte first: bytes 0x00 0x20 give 0x2000. The casts keep bytes
        // from 0x80 up from turning negative where char is signed.
        const unsigned size = static_cast<unsigned char>(raw[0x0C]) |
                              (static_cast<unsigned char>(raw[0x0D]) << 8);
        const unsigned index = static_cast<unsigned char>(raw[0x18]);
        if (size == 0 || length > raw.size()) continue;  // an empty slot
        std::string serial;
        size_t pos = length;
        // Walks the zero-terminated strings up to the wanted one; an empty string marks the end of
        // the set. With "A", "B" and index 2, the second pass takes "B". Index 0 means no string,
        // and the loop does not run.
        for (unsigned n = 1; pos < raw.size() && n <= index; ++n) {
            const size_t end = raw.find('\0', pos);
            if (end == std::string::npos || end == pos) break;
            if (n == index) serial = Trim(raw.substr(pos, end - pos));
            pos = end + 1;
        }
        if (!serial.empty()) serials.push_back(serial);
    }
    return serials;
}

std::string RootBlockDevice()
{
    std::string majMin;
    // Later mounts on "/" hide earlier ones; the last line wins.
    for (const std::string& line : Lines(ReadAll("/proc/self/mountinfo"))) {
        const std::vector<std::string> fields = Fields(line);
        // Counted from 0, field 4 is the mount point and field 2 the device's major:minor.
        if (fields.size() >= 5 && fields[4] == "/") majMin = fields[2];
    }
    // Major number 0 marks file systems without a block device, such as overlay or tmpfs.
    if (majMin.empty() || majMin.compare(0, 2, "0:") == 0) return std::string();
    for (const std::string& line : Lines(ReadAll("/sys/dev/block/" + majMin + "/uevent")))
        if (line.compare(0, 8, "DEVNAME=") == 0) return line.substr(8);
    return std::string();
}

std::string DiskOfBlockDevice(const std::string& name)
{
    if (!IsPlainName(name) || !Exists("/sys/class/block/" + name)) return std::string();
    if (!Exists("/sys/class/block/" + name + "/partition")) return name;
    // A partition's folder lies inside its disk's folder.
    char resolved[4096];
    // The class folder holds links, so the real path is needed to see which disk's folder contains
    // the partition.
    if (::realpath(("/sys/class/block/" + name).c_str(), resolved) == nullptr) return std::string();
    std::string path(resolved);
    // For a path ending in "/block/sda/sda2", the first cut leaves "/block/sda" and the second
    // yields "sda".
    path = path.substr(0, path.rfind('/'));
    return path.substr(path.rfind('/') + 1);
}

std::string DiskSerialNumber(const std::string& disk)
{
    if (!IsPlainName(disk)) return std::string();
    const std::string dir = "/sys/class/block/" + disk;
    for (const std::string& file : {dir + "/device/serial", dir + "/serial"}) {
        const std::string s = ReadTrimmed(file);
        if (!s.empty()) return s;
    }
    // SATA and USB disks keep theirs in udev's record of the device.
    const std::string dev = ReadTrimmed(dir + "/dev");
    // The record's name is "b" plus major:minor, for example "b8:0". The key is 18 characters
    // long, and a line with nothing after it is skipped.
    for (const std::string& line : Lines(ReadAll("/run/udev/data/b" + dev)))
        if (line.compare(0, 18, "E:ID_SERIAL_SHORT=") == 0 && line.size() > 18) return line.substr(18);
    return std::string();
}

std::string DiskModel(const std::string& disk)
{
    if (!IsPlainName(disk)) return std::string();
    return ReadTrimmed("/sys/class/block/" + disk + "/device/model");
}

}  // namespace WmicStandIn
