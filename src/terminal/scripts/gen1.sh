# First generation: system serial number, BIOS description, manufacturer and
# serial number, processor ids.
tv_os_serial
echo "--data--"
tv_dmi bios_version
echo "--data--"
tv_dmi bios_vendor
echo "--data--"
tv_dmi product_serial
echo "--data--"
tv_processor_ids
