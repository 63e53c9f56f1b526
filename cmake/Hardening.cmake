# Debian's hardening flags, as dpkg-buildflags gives them on Debian 12 with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all, for every program of the build and
# of the packages: position-independent executables, the stack protector,
# checked string and memory functions (_FORTIFY_SOURCE), format-string checks,
# and relocations read-only after they are bound at start (relro, bindnow).
#
# The sanitizer and fuzz builds leave out _FORTIFY_SOURCE only: its checked
# functions stand between AddressSanitizer and the calls it intercepts.

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security -Wdate-time)
add_link_options(LINKER:-z,relro LINKER:-z,now)
if(NOT TOLVANE_SANITIZE AND NOT TOLVANE_FUZZ)
  # The checks need the optimiser; a Debug build without them stays quiet
  # instead of failing on glibc's warning.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
