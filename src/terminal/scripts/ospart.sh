# System values that older systems add: serial number, install date, BIOS description.
tv_os_serial
echo "--data--"
tv_install_date
echo "--data--"
tv_dmi bios_version
echo "--data--"
