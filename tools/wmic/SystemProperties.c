#include "SystemProperties.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

/* The largest file read whole (the mount table of a busy machine is the
 * largest); what lies beyond is left unread. */
#define MAX_FILE_SIZE ((size_t)16 << 20)

/* The whole file, zero-terminated; its size (binary records hold zeros) in
 * *size when asked. An empty text when it cannot be read. */
static char* ReadAll(const char* path, size_t* size)
{
    Text text = {0};
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buf[4096];
        while (text.size < MAX_FILE_SIZE) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) {
                Append(&text, buf, (size_t)n);
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
        close(fd);
    }
    if (size) *size = text.size;
    return TakeText(&text);
}

static char* ReadTrimmed(const char* path)
{
    size_t size = 0;
    char* all = ReadAll(path, &size);
    char* trimmed = Trimmed(all, size);
    free(all);
    return trimmed;
}

/* A path of parts joined as given; the parts come from this tool or the
 * kernel, names from a query only after IsPlainName. */
static char* Joined(const char* a, const char* b, const char* c)
{
    Text path = {0};
    AppendString(&path, a);
    AppendString(&path, b);
    if (c) AppendString(&path, c);
    return TakeText(&path);
}

static int Exists(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

static int IsAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/* A name taken from a query must be a plain device name, never a path. */
static int IsPlainName(const char* name)
{
    if (!*name || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
    for (const char* p = name; *p; ++p)
        if (!IsAsciiAlnum(*p) && !strchr("-_.:!", *p)) return 0;
    return 1;
}

/* The next line of a text (without its line feed) as [*begin, *end);
 * 0 when the text is used up. */
static int NextLine(const char** cursor, const char** begin, const char** end)
{
    if (!**cursor) return 0;
    *begin = *cursor;
    const char* lf = strchr(*cursor, '\n');
    *end = lf ? lf : *cursor + strlen(*cursor);
    *cursor = lf ? lf + 1 : *end;
    return 1;
}

/* The machine id, trimmed, and the file it came from: the first of the two
 * that holds one. Read once, however many properties of the system a query
 * asks for; NULL path when neither does. */
static const char* MachineId(const char** path)
{
    static const char* foundPath;
    static char* id;
    static int looked;
    if (!looked) {
        looked = 1;
        static const char* const paths[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
        for (size_t i = 0; i < sizeof paths / sizeof paths[0] && !foundPath; ++i) {
            char* text = ReadTrimmed(paths[i]);
            if (*text) {
                foundPath = paths[i];
                id = text;
            } else {
                free(text);
            }
        }
    }
    *path = foundPath;
    return id;
}

char* OsSerialNumber(void)
{
    const char* path;
    const char* id = MachineId(&path);
    if (!path) return Duplicate("");
    Text out = {0};
    for (size_t i = 0; i < 20 && id[i]; ++i) {
        if (i > 0 && i % 5 == 0) Append(&out, "-", 1);
        Append(&out, &id[i], 1);
    }
    char* serial = TakeText(&out);
    ToUpper(serial);
    return serial;
}

char* OsInstallDate(void)
{
    const char* path;
    MachineId(&path);
    struct stat st;
    if (!path || stat(path, &st) != 0) return Duplicate("");
    struct tm tm;
    const time_t t = st.st_mtime;
    if (gmtime_r(&t, &tm) == NULL) return Duplicate("");
    char buf[32];
    if (strftime(buf, sizeof buf, "%Y%m%d%H%M%S.000000+000", &tm) == 0) return Duplicate("");
    return Duplicate(buf);
}

char* DmiValue(const char* name)
{
    char* path = Joined("/sys/class/dmi/id/", name, NULL);
    char* value = ReadTrimmed(path);
    free(path);
    return value;
}

static int CompareTexts(const void* a, const void* b)
{
    return strcmp(*(char* const*)a, *(char* const*)b);
}

TextList ProcessorIds(void)
{
    TextList ids = {0};
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return ids;
    char buf[17];
    snprintf(buf, sizeof buf, "%08X%08X", edx, eax);
    /* Windows lists one processor per socket; they share the signature here,
     * because this process runs on one of them and packages of one board match. */
    TextList packages = {0};
    DIR* d = opendir("/sys/devices/system/cpu");
    if (d) {
        struct dirent* e;
        while ((e = readdir(d)) != NULL) {
            const char* n = e->d_name;
            if (strlen(n) > 3 && StartsWith(n, "cpu") && n[3] >= '0' && n[3] <= '9') {
                char* path = Joined("/sys/devices/system/cpu/", n, "/topology/physical_package_id");
                AddToList(&packages, ReadTrimmed(path));
                free(path);
            }
        }
        closedir(d);
    }
    size_t distinct = 0;
    if (packages.count) {
        qsort(packages.items, packages.count, sizeof(char*), CompareTexts);
        distinct = 1;
        for (size_t i = 1; i < packages.count; ++i)
            if (strcmp(packages.items[i], packages.items[i - 1]) != 0) ++distinct;
    }
    FreeTextList(&packages);
    for (size_t i = 0; i < (distinct ? distinct : 1); ++i) AddToList(&ids, Duplicate(buf));
#endif
    return ids;
}

TextList MemorySerialNumbers(void)
{
    TextList serials = {0};
    for (unsigned i = 0;; ++i) {
        char dir[64];
        snprintf(dir, sizeof dir, "/sys/firmware/dmi/entries/17-%u", i);
        if (!Exists(dir)) break;
        char* path = Joined(dir, "/raw", NULL);
        size_t size = 0;
        char* raw = ReadAll(path, &size);
        free(path);
        /* Formatted area: length at byte 1, size (word) at 0x0C, serial string
         * number at 0x18; the strings follow, numbered from 1. */
        if (size >= 0x19) {
            const unsigned char* r = (const unsigned char*)raw;
            const size_t length = r[1];
            const unsigned moduleSize = r[0x0C] | (r[0x0D] << 8);
            const unsigned index = r[0x18];
            if (moduleSize != 0 && length <= size) { /* else an empty slot */
                size_t pos = length;
                for (unsigned n = 1; pos < size && n <= index; ++n) {
                    const char* end = memchr(raw + pos, '\0', size - pos);
                    if (!end || end == raw + pos) break;
                    if (n == index) {
                        char* serial = Trimmed(raw + pos, (size_t)(end - (raw + pos)));
                        if (*serial)
                            AddToList(&serials, serial);
                        else
                            free(serial);
                    }
                    pos = (size_t)(end - raw) + 1;
                }
            }
        }
        free(raw);
    }
    return serials;
}

/* The fifth blank-separated field of a mount-table line is the mount point,
 * the third the device's major:minor. */
static int MountFields(const char* begin, const char* end, const char* field[5], size_t length[5])
{
    int count = 0;
    const char* p = begin;
    while (p < end && count < 5) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f')) ++p;
        const char* start = p;
        while (p < end && !(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f')) ++p;
        if (p > start) {
            field[count] = start;
            length[count] = (size_t)(p - start);
            ++count;
        }
    }
    return count;
}

/* The root file system's device, looked up in the mount table once: a query
 * that follows an association asks for it once per class. */
static char* FindRootBlockDevice(void)
{
    char* majMin = Duplicate("");
    char* table = ReadAll("/proc/self/mountinfo", NULL);
    /* Later mounts on "/" hide earlier ones; the last line wins. */
    const char* cursor = table;
    const char *begin, *end;
    while (NextLine(&cursor, &begin, &end)) {
        const char* field[5];
        size_t length[5];
        if (MountFields(begin, end, field, length) == 5 && length[4] == 1 && field[4][0] == '/') {
            free(majMin);
            majMin = CopyOf(field[2], length[2]);
        }
    }
    free(table);
    if (!*majMin || StartsWith(majMin, "0:")) {
        free(majMin);
        return Duplicate("");
    }
    char* path = Joined("/sys/dev/block/", majMin, "/uevent");
    free(majMin);
    char* uevent = ReadAll(path, NULL);
    free(path);
    char* name = NULL;
    cursor = uevent;
    while (!name && NextLine(&cursor, &begin, &end))
        if (StartsWith(begin, "DEVNAME=") && end - begin >= 8) name = CopyOf(begin + 8, (size_t)(end - begin) - 8);
    free(uevent);
    return name ? name : Duplicate("");
}

char* RootBlockDevice(void)
{
    static char* device;
    if (!device) device = FindRootBlockDevice();
    return Duplicate(device);
}

char* DiskOfBlockDevice(const char* name)
{
    if (!IsPlainName(name)) return Duplicate("");
    char* device = Joined("/sys/class/block/", name, NULL);
    char* partition = Joined(device, "/partition", NULL);
    char* disk = NULL;
    if (!Exists(device)) {
        disk = Duplicate("");
    } else if (!Exists(partition)) {
        disk = Duplicate(name);
    } else {
        /* A partition's folder lies inside its disk's folder. */
        char resolved[PATH_MAX];
        if (realpath(device, resolved) == NULL) {
            disk = Duplicate("");
        } else {
            char* slash = strrchr(resolved, '/');
            if (slash) *slash = '\0';
            slash = strrchr(resolved, '/');
            disk = Duplicate(slash ? slash + 1 : resolved);
        }
    }
    free(partition);
    free(device);
    return disk;
}

char* DiskSerialNumber(const char* disk)
{
    if (!IsPlainName(disk)) return Duplicate("");
    char* dir = Joined("/sys/class/block/", disk, NULL);
    static const char* const files[] = {"/device/serial", "/serial"};
    for (size_t i = 0; i < sizeof files / sizeof files[0]; ++i) {
        char* path = Joined(dir, files[i], NULL);
        char* serial = ReadTrimmed(path);
        free(path);
        if (*serial) {
            free(dir);
            return serial;
        }
        free(serial);
    }
    /* SATA and USB disks keep theirs in udev's record of the device. */
    char* devPath = Joined(dir, "/dev", NULL);
    char* dev = ReadTrimmed(devPath);
    free(devPath);
    free(dir);
    char* recordPath = Joined("/run/udev/data/b", dev, NULL);
    free(dev);
    char* record = ReadAll(recordPath, NULL);
    free(recordPath);
    static const char kKey[] = "E:ID_SERIAL_SHORT=";
    const size_t keyLength = sizeof kKey - 1;
    char* serial = NULL;
    const char* cursor = record;
    const char *begin, *end;
    while (!serial && NextLine(&cursor, &begin, &end))
        if (StartsWith(begin, kKey) && (size_t)(end - begin) > keyLength)
            serial = CopyOf(begin + keyLength, (size_t)(end - begin) - keyLength);
    free(record);
    return serial ? serial : Duplicate("");
}

char* DiskModel(const char* disk)
{
    if (!IsPlainName(disk)) return Duplicate("");
    char* path = Joined("/sys/class/block/", disk, "/device/model");
    char* model = ReadTrimmed(path);
    free(path);
    return model;
}
