// Where the property-query stand-in finds each property on Linux. A property
// that cannot be read (DMI files readable only by root, no DMI at all in a
// container) comes back empty and is simply not printed.
#pragma once

#include <string>
#include <vector>

namespace WmicStandIn {

/// The operating-system version reported: fixed, see README.md for why.
constexpr const char* kOsVersion = "10.0.0";
/// Name under which the root file system stands for the system drive.
constexpr const char* kSystemDrive = "/";

/// /etc/machine-id (or the D-Bus copy) as five-digit groups "XXXXX-XXXXX-XXXXX-XXXXX".
std::string OsSerialNumber();
/// Modification time of the machine id, written once at installation, in the
/// tool's date form "yyyymmddHHMMSS.000000+000" (UTC).
std::string OsInstallDate();
/// One of the files of /sys/class/dmi/id, trimmed; empty when unreadable.
std::string DmiValue(const char* name);
/// ProcessorId as Windows forms it from CPUID leaf 1 (feature word EDX, then
/// signature EAX, eight upper-case hexadecimal digits each), once per
/// physical package.
std::vector<std::string> ProcessorIds();
/// Serial numbers of the installed memory modules (SMBIOS type 17 records,
/// readable only by root).
std::vector<std::string> MemorySerialNumbers();

/// Kernel name of the block device holding the root file system ("sda2",
/// "nvme0n1p1", "vda"); empty when it is not a block device (overlay, tmpfs).
std::string RootBlockDevice();
/// Whole disk of a block device ("sda" for "sda2"); empty for a name that is
/// not a block device of this system.
std::string DiskOfBlockDevice(const std::string& name);
/// Serial number of a whole disk: its device's serial file, the block
/// device's own, or what udev recorded; empty when none is known.
std::string DiskSerialNumber(const std::string& disk);
/// Model of a whole disk, when known.
std::string DiskModel(const std::string& disk);

}  // namespace WmicStandIn
