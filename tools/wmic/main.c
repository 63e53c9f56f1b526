/* wmic: a stand-in for the Windows property-query tool, answering the queries
 * the client sends from Linux sources, and printing them as the Windows tool
 * does (see README.md).
 *
 * The client starts it a dozen times and more for every identifier reading,
 * so it is written in C and linked static: a start then costs little more
 * than the system's own work of starting a program. */
#include "SystemProperties.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The Windows tool ends every line with CR CR LF. */
#define EOL "\r\r\n"
#define FAILURE 1
/* SetProperties takes exactly this many names, and Put relies on no instance receiving more. The
   operating-system class already fills all four, so a class with a fifth property needs both this
   limit and SetProperties changed. */
#define MAX_PROPERTIES 4

/* One instance of a class: its properties (names as the class spells them)
 * with their values, empty when unknown. */
typedef struct {
    /* The names are borrowed string literals and are not freed; the values below are allocated and
       belong to the instance. */
    const char* name[MAX_PROPERTIES];
    char* value[MAX_PROPERTIES];
    /* Only entries below count are set; the rest of both arrays is uninitialised. */
    size_t count;
} Instance;

typedef struct {
    Instance* items;
    size_t count;
} Instances;

/* Every property a class knows, so that an unknown one is an invalid query. */
typedef struct {
    /* Filled in even when a class has no instances, so that asking for a known property then
       reports no instances instead of an invalid query. */
    const char* name[MAX_PROPERTIES];
    size_t count;
} Properties;

static void WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        /* A write may take only part of the data, so the loop goes on from where it stopped. An
           interrupted write is repeated; on any other error the rest is dropped and the exit
           status stays as it was. */
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        size -= (size_t)n;
    }
}

static void Out(const Text* text)
{
    /* The data pointer is NULL until something has been appended. */
    if (text->data) WriteAll(STDOUT_FILENO, text->data, text->size);
}

static void Err(const Text* text)
{
    if (text->data) WriteAll(STDERR_FILENO, text->data, text->size);
}

static int SameName(const char* a, const char* b)
{
    char* la = Lowered(a);
    char* lb = Lowered(b);
    const int same = strcmp(la, lb) == 0;
    free(la);
    free(lb);
    return same;
}

static int ErrorDescription(const char* description)
{
    /* The preset name stays if the call fails. A name cut to fit may lack its terminator, hence
       the zero written into the last byte. */
    char host[256] = "localhost";
    gethostname(host, sizeof host - 1);
    host[sizeof host - 1] = '\0';
    ToUpper(host);
    Text e = {0};
    AppendString(&e, "Node - ");
    AppendString(&e, host);
    AppendString(&e, EOL "ERROR:" EOL "Description = ");
    AppendString(&e, description);
    AppendString(&e, EOL EOL);
    Err(&e);
    free(e.data);
    /* Returning the status lets callers report an error and leave in one statement. */
    return FAILURE;
}

static int NoInstances(void)
{
    static const char kText[] = "No Instance(s) Available." EOL;
    /* The message goes to standard error, yet the status is 0: an empty result is not a failed
       query. The size leaves out the terminating zero. */
    WriteAll(STDERR_FILENO, kText, sizeof kText - 1);
    return 0;
}

/* The class an alias of the Windows tool stands for; NULL when unknown. */
static const char* AliasClass(const char* alias)
{
    /* Both columns are in lower case because the alias is lowered before this exact comparison,
       and ClassInstances compares class names exactly too. */
    static const char* const table[][2] = {
        {"os", "win32_operatingsystem"},      {"bios", "win32_bios"},
        {"cpu", "win32_processor"},           {"csproduct", "win32_computersystemproduct"},
        {"computersystem", "win32_computersystem"}, {"memorychip", "win32_physicalmemory"},
        {"logicaldisk", "win32_logicaldisk"}, {"partition", "win32_diskpartition"},
        {"diskdrive", "win32_diskdrive"},
    };
    for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i)
        if (strcmp(alias, table[i][0]) == 0) return table[i][1];
    return NULL;
}

static void SetProperties(Properties* p, const char* a, const char* b, const char* c, const char* d)
{
    const char* names[] = {a, b, c, d};
    p->count = 0;
    /* The first NULL ends the list, so unused places must come last: "Manufacturer", "Model",
       NULL, NULL gives a count of 2. */
    for (size_t i = 0; i < MAX_PROPERTIES && names[i]; ++i) p->name[p->count++] = names[i];
}

static Instance* NewInstance(Instances* list)
{
    /* Keeps the size multiplied out below from overflowing. */
    if (list->count >= (size_t)-1 / (2 * sizeof(Instance))) _exit(FAILURE);
    Instance* grown = realloc(list->items, (list->count + 1) * sizeof(Instance));
    if (!grown) _exit(FAILURE);
    list->items = grown;
    /* The pointer holds only until the next NewInstance on the same list, because growing may move
       the array. Fill one instance before asking for another. */
    Instance* instance = &list->items[list->count++];
    /* Memory from realloc is not cleared, and Put uses count as its index. */
    instance->count = 0;
    return instance;
}

/* The value is taken over by the instance. */
static void Put(Instance* instance, const char* name, char* value)
{
    /* The caller must have put fewer than MAX_PROPERTIES values so far. */
    instance->name[instance->count] = name;
    instance->value[instance->count] = value;
    ++instance->count;
}

static void FreeInstance(Instance* instance)
{
    for (size_t k = 0; k < instance->count; ++k) free(instance->value[k]);
    /* With the count at 0, a second call frees nothing. */
    instance->count = 0;
}

static void FreeInstances(Instances* list)
{
    for (size_t i = 0; i < list->count; ++i) FreeInstance(&list->items[i]);
    free(list->items);
    list->items = NULL;
    list->count = 0;
}

/* Every value of a list becomes the one property of an instance of its own. */
static void PutEach(Instances* instances, const char* name, TextList values)
{
    for (size_t i = 0; i < values.count; ++i) Put(NewInstance(instances), name, values.items[i]);
    /* Only the array is released, since its strings now belong to the instances; FreeTextList here
       would lead to freeing them twice. */
    free(values.items);
}

/* The properties of a class in the order of a list output, and its
 * instances; 0 for a class this tool does not know. */
static int ClassInstances(const char* cls, Properties* properties, Instances* instances)
{
    /* The class name must already be in lower case. Each branch puts its values in the order given
       to SetProperties, as PrintList follows the order in the instance. */
    if (strcmp(cls, "win32_operatingsystem") == 0) {
        SetProperties(properties, "InstallDate", "SerialNumber", "SystemDrive", "Version");
        Instance* os = NewInstance(instances);
        Put(os, "InstallDate", OsInstallDate());
        Put(os, "SerialNumber", OsSerialNumber());
        Put(os, "SystemDrive", Duplicate(WMIC_SYSTEM_DRIVE));
        Put(os, "Version", Duplicate(WMIC_OS_VERSION));
    } else if (strcmp(cls, "win32_bios") == 0) {
        SetProperties(properties, "Description", "Manufacturer", "SerialNumber", NULL);
        Instance* bios = NewInstance(instances);
        Put(bios, "Description", DmiValue("bios_version"));
        Put(bios, "Manufacturer", DmiValue("bios_vendor"));
        Put(bios, "SerialNumber", DmiValue("product_serial"));
    } else if (strcmp(cls, "win32_processor") == 0) {
        SetProperties(properties, "ProcessorId", NULL, NULL, NULL);
        /* An empty list creates no instances, which a query then reports as none available. */
        PutEach(instances, "ProcessorId", ProcessorIds());
    } else if (strcmp(cls, "win32_computersystemproduct") == 0) {
        SetProperties(properties, "IdentifyingNumber", "UUID", NULL, NULL);
        Instance* product = NewInstance(instances);
        Put(product, "IdentifyingNumber", DmiValue("product_serial"));
        char* uuid = DmiValue("product_uuid");
        /* Changed in place before Put, while the string still belongs to this function. */
        ToUpper(uuid);
        Put(product, "UUID", uuid);
    } else if (strcmp(cls, "win32_computersystem") == 0) {
        SetProperties(properties, "Manufacturer", "Model", NULL, NULL);
        Instance* system = NewInstance(instances);
        Put(system, "Manufacturer", DmiValue("sys_vendor"));
        Put(system, "Model", DmiValue("product_name"));
    } else if (strcmp(cls, "cim_physicalmemory") == 0 || strcmp(cls, "win32_physicalmemory") == 0) {
        SetProperties(properties, "SerialNumber", NULL, NULL, NULL);
        PutEach(instances, "SerialNumber", MemorySerialNumbers());
    } else if (strcmp(cls, "win32_logicaldisk") == 0) {
        SetProperties(properties, "DeviceID", NULL, NULL, NULL);
        Put(NewInstance(instances), "DeviceID", Duplicate(WMIC_SYSTEM_DRIVE));
    } else if (strcmp(cls, "win32_diskpartition") == 0) {
        SetProperties(properties, "DeviceID", NULL, NULL, NULL);
        char* dev = RootBlockDevice();
        /* A root file system without a block device gives no partition instance. The name is
           either taken over by the instance or freed here. */
        if (*dev)
            Put(NewInstance(instances), "DeviceID", dev);
        else
            free(dev);
    } else if (strcmp(cls, "win32_diskdrive") == 0) {
        SetProperties(properties, "DeviceID", "Model", "SerialNumber", NULL);
        char* dev = RootBlockDevice();
        /* Goes from the root device to its whole disk, for example from "sda2" to "sda"; an empty
           result at either step leaves the class without an instance. */
        char* disk = *dev ? DiskOfBlockDevice(dev) : Duplicate("");
        free(dev);
        if (*disk) {
            Instance* drive = NewInstance(instances);
            /* From here the drive owns disk, but the string stays alive in the list, so the two
               calls below can still read it. */
            Put(drive, "DeviceID", disk);
            Put(drive, "Model", DiskModel(disk));
            Put(drive, "SerialNumber", DiskSerialNumber(disk));
        } else {
            free(disk);
        }
    } else {
        /* Neither properties nor instances has been touched at this point. */
        return 0;
    }
    return 1;
}

/* The value of a property of an instance, "" when it has none. */
static const char* ValueOf(const Instance* instance, const char* property)
{
    /* The returned text still belongs to the instance and must not be freed by the caller. */
    for (size_t k = 0; k < instance->count; ++k)
        if (SameName(instance->name[k], property)) return instance->value[k];
    return "";
}

static void AppendPadded(Text* out, const char* text, size_t width)
{
    AppendString(out, text);
    /* The width must be at least the length of the text, or the unsigned subtraction wraps to a
       huge count; PrintColumn guarantees this by measuring every value first. */
    AppendBlanks(out, width - strlen(text));
    AppendString(out, EOL);
}

/* One column: header and values padded with blanks to the widest plus two. */
static int PrintColumn(const char* header, const Instances* instances)
{
    size_t width = strlen(header);
    for (size_t i = 0; i < instances->count; ++i) {
        const size_t w = strlen(ValueOf(&instances->items[i], header));
        if (w > width) width = w;
    }
    /* For the header "SerialNumber" (12 characters) and the value "ABC" the width is 14, so 2
       blanks follow the header and 11 the value. */
    width += 2;
    Text out = {0};
    AppendPadded(&out, header, width);
    for (size_t i = 0; i < instances->count; ++i) AppendPadded(&out, ValueOf(&instances->items[i], header), width);
    AppendString(&out, EOL);
    Out(&out);
    free(out.data);
    return 0;
}

/* "Name=value" lines of the associated instances; unknown values are left out. */
static int PrintList(const Instances* instances)
{
    Text out = {0};
    AppendString(&out, EOL);
    for (size_t i = 0; i < instances->count; ++i) {
        const Instance* instance = &instances->items[i];
        AppendString(&out, EOL);
        for (size_t k = 0; k < instance->count; ++k) {
            /* Only the line is left out; an instance with no known value still prints its
               surrounding blank lines. */
            if (!*instance->value[k]) continue;
            AppendString(&out, instance->name[k]);
            AppendString(&out, "=");
            AppendString(&out, instance->value[k]);
            AppendString(&out, EOL);
        }
        AppendString(&out, EOL);
    }
    AppendString(&out, EOL);
    Out(&out);
    free(out.data);
    return 0;
}

/* The one association this client follows from each class; NULL otherwise. */
static const char* AssociatedClass(const char* cls, const char* assocClass, const char* resultClass)
{
    /* Comparison is exact, so all three names must arrive in lower case, as Answer passes them. */
    if (strcmp(cls, "win32_logicaldisk") == 0 && strcmp(assocClass, "win32_logicaldisktopartition") == 0 &&
        strcmp(resultClass, "win32_diskpartition") == 0)
        return "win32_diskpartition";
    if (strcmp(cls, "win32_diskpartition") == 0 && strcmp(assocClass, "win32_diskdrivetodiskpartition") == 0 &&
        strcmp(resultClass, "win32_diskdrive") == 0)
        return "win32_diskdrive";
    return NULL;
}

/* "(DeviceID='C:')" -> "C:"; NULL when the clause has another form. */
static char* DeviceIdOfWhere(const char* clause)
{
    /* The key is searched in a lowered copy, while the id is cut from the original clause and
       keeps its case. */
    char* lower = Lowered(clause);
    const int hasKey = strstr(lower, "deviceid") != NULL;
    free(lower);
    const char* open = strchr(clause, '\'');
    const char* close = strrchr(clause, '\'');
    /* A single quote mark makes open and close the same place, which is refused. With two or more,
       the id runs from the first to the last. */
    if (!hasKey || !open || close <= open) return NULL;
    return CopyOf(open + 1, (size_t)(close - open - 1));
}

/* Keeps the instances whose DeviceID is the one asked for. */
static void KeepDevice(Instances* instances, const char* id)
{
    size_t kept = 0;
    for (size_t i = 0; i < instances->count; ++i) {
        Instance* instance = &instances->items[i];
        if (SameName(ValueOf(instance, "DeviceID"), id)) {
            /* Kept instances move to the front, and their values move with them. If the first and
               third of three match, they end in slots 0 and 1. */
            instances->items[kept++] = *instance;
        } else {
            FreeInstance(instance);
        }
    }
    /* Cuts off the leftover slots, whose values were either moved or freed, so that FreeInstances
       does not free them again. */
    instances->count = kept;
}

/* Parses "path CLASS" or an alias, then an optional where clause, then the verb, and returns the
   exit status. What it collects in instances is left for main to free on every way out; its own
   strings it frees itself. */
static int Answer(int argc, char** args, Properties* properties, Instances* instances)
{
    if (argc == 0) return ErrorDescription("Invalid query");
    int i = 0;
    char* cls = NULL;
    char* first = Lowered(args[0]);
    if (strcmp(first, "path") == 0) {
        free(first);
        if (argc < 2) return ErrorDescription("Invalid query");
        cls = Lowered(args[1]);
        i = 2;
    } else {
        const char* aliased = AliasClass(first);
        free(first);
        if (!aliased) {
            Text e = {0};
            AppendString(&e, args[0]);
            AppendString(&e, " - Alias not found." EOL);
            Err(&e);
            free(e.data);
            return FAILURE;
        }
        /* Copied so that cls is an allocated string on both routes and can be freed alike. */
        cls = Duplicate(aliased);
        i = 1;
    }
    /* The data is collected before the rest of the query is looked at, because the where clause
       and the verb both work on these instances. */
    const int known = ClassInstances(cls, properties, instances);
    if (!known) {
        free(cls);
        return ErrorDescription("Invalid class.");
    }

    if (i < argc && SameName(args[i], "where")) {
        /* The shell may have split the clause, so arguments are joined with single blanks up to
           the first one containing ")": "(DeviceID", "=", "'/')" become "(DeviceID = '/')".
           Without a closing parenthesis all remaining arguments are used up, and the missing verb
           then makes the query invalid. */
        Text clause = {0};
        for (++i; i < argc; ++i) {
            if (clause.size) AppendString(&clause, " ");
            AppendString(&clause, args[i]);
            if (strchr(args[i], ')')) {
                ++i;
                break;
            }
        }
        char* text = TakeText(&clause);
        char* id = DeviceIdOfWhere(text);
        free(text);
        if (!id) {
            free(cls);
            return ErrorDescription("Invalid query");
        }
        KeepDevice(instances, id);
        free(id);
    }
    if (i >= argc) {
        free(cls);
        return ErrorDescription("Invalid query");
    }

    /* A negative value means not answered yet; it stops the property search below at the first
       match and shows afterwards whether there was one. */
    int rc = -1;
    char* verb = Lowered(args[i]);
    /* Exactly one argument may follow "get"; with any other number the query ends in the last
       branch as invalid. */
    if (strcmp(verb, "get") == 0 && i + 2 == argc) {
        for (size_t k = 0; k < properties->count && rc < 0; ++k)
            if (SameName(properties->name[k], args[i + 1]))
                rc = instances->count == 0 ? NoInstances() : PrintColumn(properties->name[k], instances);
        if (rc < 0) rc = ErrorDescription("Invalid query");
    } else if (strcmp(verb, "assoc:list") == 0) {
        /* Starting from allocated strings lets an option free and replace the old value without a
           test; when one is repeated, the last counts. */
        char* assocClass = Duplicate("");
        char* resultClass = Duplicate("");
        for (int k = i + 1; k < argc; ++k) {
            char* opt = Lowered(args[k]);
            if (StartsWith(opt, "/assocclass:")) {
                free(assocClass);
                /* The prefix "/assocclass:" has 12 characters and "/resultclass:" below has 13.
                   The names are cut from the lowered option, as AssociatedClass requires. */
                assocClass = Duplicate(opt + 12);
            }
            if (StartsWith(opt, "/resultclass:")) {
                free(resultClass);
                resultClass = Duplicate(opt + 13);
            }
            free(opt);
        }
        const char* target = AssociatedClass(cls, assocClass, resultClass);
        free(assocClass);
        free(resultClass);
        if (!target) {
            rc = ErrorDescription("Invalid query");
        } else if (instances->count == 0) {
            /* When the where clause matched nothing, there is no starting point to follow the
               association from. */
            rc = NoInstances();
        } else {
            Instances associated = {0};
            /* The target's instances are taken without filtering by the source, which fits because
               both disk classes describe only the root device. The call also overwrites
               properties, which is not read again after this. */
            ClassInstances(target, properties, &associated);
            rc = associated.count == 0 ? NoInstances() : PrintList(&associated);
            FreeInstances(&associated);
        }
    } else {
        rc = ErrorDescription("Invalid query");
    }
    free(verb);
    free(cls);
    return rc;
}

int main(int argc, char** argv)
{
    Properties properties = {0};
    Instances instances = {0};
    /* The program's own name is left out, so args[0] in Answer is the first word of the query. */
    const int rc = Answer(argc - 1, argv + 1, &properties, &instances);
    FreeInstances(&instances);
    return rc;
}
