# Second generation: every system, BIOS, processor, product, computer and
# memory value; the system disk part may follow.
tv_os_serial
echo "--data--"
tv_dmi bios_version
echo "--data--"
tv_dmi bios_vendor
echo "--data--"
tv_dmi product_serial
echo "--data--"
tv_processor_ids
echo "--data--"
tv_install_date
echo "--data--"
tv_dmi product_serial
echo "--data--"
tv_dmi product_uuid | tr 'a-z' 'A-Z'
echo "--data--"
tv_dmi sys_vendor
echo "--data--"
tv_dmi product_name
echo "--data--"
tv_memory_serials
echo "--data--"
