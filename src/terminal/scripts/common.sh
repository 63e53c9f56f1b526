# Property readers shared by the identifier scripts. Each prints one value a
# line (nothing when the value is unknown); the callers end each group of
# values with a "--data--" line. The values are those the property-query tool
# reports, read from the same sources.

tv_trim() {
    sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//'
}

# Read with the shell's own means: these run a dozen times a reading, and a
# child process for each would cost more than the reading itself.
tv_dmi() {
    v=
    [ -r "/sys/class/dmi/id/$1" ] && IFS= read -r v <"/sys/class/dmi/id/$1"
    v="${v#"${v%%[![:space:]]*}"}"
    v="${v%"${v##*[![:space:]]}"}"
    [ -z "$v" ] || printf '%s\n' "$v"
}

tv_machine_id_file() {
    for f in /etc/machine-id /var/lib/dbus/machine-id; do
        if [ -s "$f" ]; then
            echo "$f"
            return
        fi
    done
}

tv_os_serial() {
    f=$(tv_machine_id_file)
    [ -n "$f" ] || return 0
    tv_trim <"$f" | cut -c1-20 | tr 'a-z' 'A-Z' | sed -e 's/\(.....\)/\1-/g' -e 's/-$//'
}

tv_install_date() {
    f=$(tv_machine_id_file)
    [ -n "$f" ] || return 0
    date -u -r "$f" +%Y%m%d%H%M%S.000000+000
}

# ProcessorId as the feature word EDX and the signature EAX of CPUID leaf 1,
# rebuilt from the kernel's view of the processor, one per physical package.
tv_processor_ids() {
    awk -F: '
        function hex8(v,   s, i, d) {
            s = ""
            for (i = 0; i < 8; i++) { d = v % 16; s = substr("0123456789ABCDEF", d + 1, 1) s; v = (v - d) / 16 }
            return s
        }
        function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
        BEGIN {
            split("fpu vme de pse tsc msr pae mce cx8 apic - sep mtrr pge mca cmov pat pse36 pn clflush - dts acpi mmx fxsr sse sse2 ss ht tm ia64 pbe", names, " ")
            for (b = 1; b <= 32; b++) bit[names[b]] = 2 ^ (b - 1)
        }
        { key = trim($1); val = trim($2) }
        key == "physical id" { pkg[val] = 1 }
        key == "cpu family" && family == "" { family = val + 0 }
        key == "model" && model == "" { model = val + 0 }
        key == "stepping" && stepping == "" { stepping = val + 0 }
        key == "flags" && edx == "" {
            edx = 0
            n = split(val, f, " ")
            for (i = 1; i <= n; i++) if (f[i] in bit) edx += bit[f[i]]
        }
        END {
            if (family == "") exit
            fam = family; extfam = 0
            if (family >= 15) { fam = 15; extfam = family - 15 }
            mod = model; extmod = 0
            if (family == 6 || family >= 15) { mod = model % 16; extmod = int(model / 16) }
            eax = stepping + mod * 16 + fam * 256 + extmod * 65536 + extfam * 1048576
            count = 0
            for (p in pkg) count++
            if (count == 0) count = 1
            for (i = 0; i < count; i++) print hex8(edx) hex8(eax)
        }' /proc/cpuinfo 2>/dev/null
}

# Serial numbers of installed memory modules from the SMBIOS type 17 records.
tv_memory_serials() {
    for d in /sys/firmware/dmi/entries/17-*; do
        [ -r "$d/raw" ] || continue
        od -An -v -tu1 "$d/raw" | awk '
            { for (i = 1; i <= NF; i++) b[n++] = $i }
            END {
                if (n < 25) exit
                len = b[1]; size = b[12] + 256 * b[13]; idx = b[24]
                if (size == 0 || idx == 0) exit
                p = len; k = 1; s = ""
                while (p < n && k <= idx) {
                    if (b[p] == 0) { if (s == "") exit; if (k == idx) { print s; exit } k++; s = ""; p++; continue }
                    s = s sprintf("%c", b[p]); p++
                }
            }' | tv_trim
    done
}
