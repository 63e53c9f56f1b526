# Serial number of the disk that holds the root file system.
tv_disk_serial() {
    majmin=$(awk '$5 == "/" { mm = $3 } END { print mm }' /proc/self/mountinfo 2>/dev/null)
    case "$majmin" in "" | 0:*) return 0 ;; esac
    dev=$(sed -n 's/^DEVNAME=//p' "/sys/dev/block/$majmin/uevent" 2>/dev/null)
    [ -n "$dev" ] || return 0
    disk=$dev
    if [ -e "/sys/class/block/$dev/partition" ]; then
        disk=$(basename "$(dirname "$(readlink -f "/sys/class/block/$dev")")")
    fi
    for f in "/sys/class/block/$disk/device/serial" "/sys/class/block/$disk/serial"; do
        [ -r "$f" ] || continue
        s=$(tv_trim <"$f")
        if [ -n "$s" ]; then
            echo "$s"
            return 0
        fi
    done
    dd=$(cat "/sys/class/block/$disk/dev" 2>/dev/null)
    sed -n 's/^E:ID_SERIAL_SHORT=//p' "/run/udev/data/b$dd" 2>/dev/null
}
tv_disk_serial
echo "--data--"
