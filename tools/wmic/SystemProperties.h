/* Where the property-query stand-in finds each property on Linux. A property
 * that cannot be read (DMI files readable only by root, no DMI at all in a
 * container) comes back empty and is simply not printed.
 *
 * Every text returned is allocated and owned by the caller (an empty text
 * when unknown, never NULL). */
#ifndef WMIC_SYSTEM_PROPERTIES_H
#define WMIC_SYSTEM_PROPERTIES_H

#include "Text.h"

/* The operating-system version reported: fixed, see README.md for why. */
#define WMIC_OS_VERSION "10.0.0"
/* Name under which the root file system stands for the system drive. */
#define WMIC_SYSTEM_DRIVE "/"

/* /etc/machine-id (or the D-Bus copy) as five-digit groups "XXXXX-XXXXX-XXXXX-XXXXX". */
char* OsSerialNumber(void);
/* Modification time of the machine id, written once at installation, in the
 * tool's date form "yyyymmddHHMMSS.000000+000" (UTC). */
char* OsInstallDate(void);
/* One of the files of /sys/class/dmi/id, trimmed; empty when unreadable. */
char* DmiValue(const char* name);
/* ProcessorId as Windows forms it from CPUID leaf 1 (feature word EDX, then
 * signature EAX, eight upper-case hexadecimal digits each), once per
 * physical package. */
TextList ProcessorIds(void);
/* Serial numbers of the installed memory modules (SMBIOS type 17 records,
 * readable only by root). */
TextList MemorySerialNumbers(void);

/* Kernel name of the block device holding the root file system ("sda2",
 * "nvme0n1p1", "vda"); empty when it is not a block device (overlay, tmpfs). */
char* RootBlockDevice(void);
/* Whole disk of a block device ("sda" for "sda2"); empty for a name that is
 * not a block device of this system. */
char* DiskOfBlockDevice(const char* name);
/* Serial number of a whole disk: its device's serial file, the block
 * device's own, or what udev recorded; empty when none is known. */
char* DiskSerialNumber(const char* disk);
/* Model of a whole disk, when known. */
char* DiskModel(const char* disk);

#endif
