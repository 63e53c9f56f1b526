// wmic: a stand-in for the Windows property-query tool, answering the queries
// the client sends from Linux sources, and printing them as the Windows tool
// does (see README.md).
#include "SystemProperties.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace WmicStandIn;

namespace {

// The Windows tool ends every line with CR CR LF.
constexpr const char* kEol = "\r\r\n";
constexpr int kFailure = 1;

using Instance = std::vector<std::pair<std::string, std::string>>;  // property, value

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

void Out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void Err(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

int ErrorDescription(const std::string& description)
{
    char host[256] = "localhost";
    ::gethostname(host, sizeof host - 1);
    std::string upper(host);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    Err("Node - " + upper + kEol + "ERROR:" + kEol + "Description = " + description + kEol + kEol);
    return kFailure;
}

int NoInstances()
{
    Err(std::string("No Instance(s) Available.") + kEol);
    return 0;
}

// The class an alias of the Windows tool stands for.
std::string AliasClass(const std::string& alias)
{
    static const std::pair<const char*, const char*> table[] = {
        {"os", "win32_operatingsystem"},      {"bios", "win32_bios"},
        {"cpu", "win32_processor"},           {"csproduct", "win32_computersystemproduct"},
        {"computersystem", "win32_computersystem"}, {"memorychip", "win32_physicalmemory"},
        {"logicaldisk", "win32_logicaldisk"}, {"partition", "win32_diskpartition"},
        {"diskdrive", "win32_diskdrive"},
    };
    for (const auto& row : table)
        if (alias == row.first) return row.second;
    return std::string();
}

// Every property the class knows (so an unknown one is an invalid query), in
// the order of a list output; instances with their values, empty when unknown.
bool ClassInstances(const std::string& cls, std::vector<std::string>& properties,
                    std::vector<Instance>& instances)
{
    if (cls == "win32_operatingsystem") {
        properties = {"InstallDate", "SerialNumber", "SystemDrive", "Version"};
        instances = {{{"InstallDate", OsInstallDate()},
                      {"SerialNumber", OsSerialNumber()},
                      {"SystemDrive", kSystemDrive},
                      {"Version", kOsVersion}}};
    } else if (cls == "win32_bios") {
        properties = {"Description", "Manufacturer", "SerialNumber"};
        instances = {{{"Description", DmiValue("bios_version")},
                      {"Manufacturer", DmiValue("bios_vendor")},
                      {"SerialNumber", DmiValue("product_serial")}}};
    } else if (cls == "win32_processor") {
        properties = {"ProcessorId"};
        for (const std::string& id : ProcessorIds()) instances.push_back({{"ProcessorId", id}});
    } else if (cls == "win32_computersystemproduct") {
        properties = {"IdentifyingNumber", "UUID"};
        instances = {{{"IdentifyingNumber", DmiValue("product_serial")},
                      {"UUID", DmiValue("product_uuid")}}};
        std::string& uuid = instances[0][1].second;
        std::transform(uuid.begin(), uuid.end(), uuid.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    } else if (cls == "win32_computersystem") {
        properties = {"Manufacturer", "Model"};
        instances = {{{"Manufacturer", DmiValue("sys_vendor")}, {"Model", DmiValue("product_name")}}};
    } else if (cls == "cim_physicalmemory" || cls == "win32_physicalmemory") {
        properties = {"SerialNumber"};
        for (const std::string& s : MemorySerialNumbers()) instances.push_back({{"SerialNumber", s}});
    } else if (cls == "win32_logicaldisk") {
        properties = {"DeviceID"};
        instances = {{{"DeviceID", kSystemDrive}}};
    } else if (cls == "win32_diskpartition") {
        properties = {"DeviceID"};
        const std::string dev = RootBlockDevice();
        if (!dev.empty()) instances = {{{"DeviceID", dev}}};
    } else if (cls == "win32_diskdrive") {
        properties = {"DeviceID", "Model", "SerialNumber"};
        const std::string dev = RootBlockDevice();
        const std::string disk = dev.empty() ? std::string() : DiskOfBlockDevice(dev);
        if (!disk.empty())
            instances = {{{"DeviceID", disk}, {"Model", DiskModel(disk)}, {"SerialNumber", DiskSerialNumber(disk)}}};
    } else {
        return false;
    }
    return true;
}

std::string ValueOf(const Instance& instance, const std::string& property)
{
    for (const auto& pv : instance)
        if (Lower(pv.first) == Lower(property)) return pv.second;
    return std::string();
}

// One column: header and values padded with blanks to the widest plus two.
int PrintColumn(const std::string& header, const std::vector<Instance>& instances)
{
    size_t width = header.size();
    for (const Instance& i : instances) width = std::max(width, ValueOf(i, header).size());
    width += 2;
    auto padded = [width](const std::string& s) { return s + std::string(width - s.size(), ' ') + kEol; };
    std::string out = padded(header);
    for (const Instance& i : instances) out += padded(ValueOf(i, header));
    out += kEol;
    Out(out);
    return 0;
}

// "Name=value" lines of the associated instances; unknown values are left out.
int PrintList(const std::vector<Instance>& instances)
{
    std::string out = kEol;
    for (const Instance& i : instances) {
        out += kEol;
        for (const auto& pv : i)
            if (!pv.second.empty()) out += pv.first + "=" + pv.second + kEol;
        out += kEol;
    }
    out += kEol;
    Out(out);
    return 0;
}

// The one association this client follows from each class.
std::string AssociatedClass(const std::string& cls, const std::string& assocClass,
                            const std::string& resultClass)
{
    if (cls == "win32_logicaldisk" && assocClass == "win32_logicaldisktopartition" &&
        resultClass == "win32_diskpartition")
        return resultClass;
    if (cls == "win32_diskpartition" && assocClass == "win32_diskdrivetodiskpartition" &&
        resultClass == "win32_diskdrive")
        return resultClass;
    return std::string();
}

// "(DeviceID='C:')" -> "C:"; empty when the clause has another form.
bool DeviceIdOfWhere(const std::string& clause, std::string& id)
{
    const std::string l = Lower(clause);
    const size_t key = l.find("deviceid");
    const size_t open = clause.find('\'');
    const size_t close = clause.rfind('\'');
    if (key == std::string::npos || open == std::string::npos || close <= open) return false;
    id = clause.substr(open + 1, close - open - 1);
    return true;
}

int Answer(const std::vector<std::string>& args)
{
    size_t i = 0;
    std::string cls;
    if (args.empty()) return ErrorDescription("Invalid query");
    if (Lower(args[0]) == "path") {
        if (args.size() < 2) return ErrorDescription("Invalid query");
        cls = Lower(args[1]);
        i = 2;
    } else {
        cls = AliasClass(Lower(args[0]));
        if (cls.empty()) {
            Err(args[0] + " - Alias not found." + kEol);
            return kFailure;
        }
        i = 1;
    }
    std::vector<std::string> properties;
    std::vector<Instance> instances;
    if (!ClassInstances(cls, properties, instances)) return ErrorDescription("Invalid class.");

    if (i < args.size() && Lower(args[i]) == "where") {
        std::string clause;
        for (++i; i < args.size(); ++i) {
            clause += (clause.empty() ? "" : " ") + args[i];
            if (args[i].find(')') != std::string::npos) {
                ++i;
                break;
            }
        }
        std::string id;
        if (!DeviceIdOfWhere(clause, id)) return ErrorDescription("Invalid query");
        std::vector<Instance> kept;
        for (const Instance& inst : instances)
            if (Lower(ValueOf(inst, "DeviceID")) == Lower(id)) kept.push_back(inst);
        instances.swap(kept);
    }
    if (i >= args.size()) return ErrorDescription("Invalid query");

    const std::string verb = Lower(args[i]);
    if (verb == "get" && i + 2 == args.size()) {
        const std::string wanted = Lower(args[i + 1]);
        for (const std::string& p : properties)
            if (Lower(p) == wanted) return instances.empty() ? NoInstances() : PrintColumn(p, instances);
        return ErrorDescription("Invalid query");
    }
    if (verb == "assoc:list") {
        std::string assocClass, resultClass;
        for (size_t k = i + 1; k < args.size(); ++k) {
            const std::string opt = Lower(args[k]);
            if (opt.compare(0, 12, "/assocclass:") == 0) assocClass = opt.substr(12);
            if (opt.compare(0, 13, "/resultclass:") == 0) resultClass = opt.substr(13);
        }
        const std::string target = AssociatedClass(cls, assocClass, resultClass);
        if (target.empty()) return ErrorDescription("Invalid query");
        if (instances.empty()) return NoInstances();
        std::vector<Instance> associated;
        ClassInstances(target, properties, associated);
        return associated.empty() ? NoInstances() : PrintList(associated);
    }
    return ErrorDescription("Invalid query");
}

}  // namespace

int main(int argc, char** argv)
{
    const int rc = Answer(std::vector<std::string>(argv + 1, argv + argc));
    std::fflush(stdout);
    return rc;
}
