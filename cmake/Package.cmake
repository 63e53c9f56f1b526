# Installation layout and the Debian packages (scripts/package builds them).
#
#   tolvane-standalone-client  the client, tolvane-trace, the wmic stand-in
#                              (private: /usr/libexec/tolvane-standalone-client,
#                              never on PATH) with the libcurl and cipher modules
#                              the client loads on first use, menu entry, icons, metainfo,
#                              man pages
#   tolvane-service            the stand-in authentication service
include(GNUInstallDirs)

# The packages are built per Debian release: one built on 12 depends on 12's
# libraries (libc6, libstdc++6, libre2-9, ...) and does not install on 13, nor
# the reverse. Each says which release it is for, in Debian's form for a stable
# release's own build of a version: 1.4.2+deb12u1 on Debian 12, 1.4.2+deb13u1
# on 13 (the later release's sorts higher, so an upgrade of the system
# upgrades the package too). The release is the build machine's.
set(TOLVANE_DEBIAN_RELEASE "")
set(TOLVANE_DEBIAN_CODENAME "")
foreach(_os_release /etc/os-release /usr/lib/os-release)
  if(EXISTS ${_os_release})
    file(STRINGS ${_os_release} _os_lines REGEX "^(ID|VERSION_ID|VERSION_CODENAME)=")
    set(_os_id "")
    set(_os_version "")
    set(_os_codename "")
    foreach(_line IN LISTS _os_lines)
      string(REGEX REPLACE "^([A-Z_]+)=\"?([^\"]*)\"?$" "\\1;\\2" _pair "${_line}")
      list(GET _pair 0 _name)
      list(GET _pair 1 _value)
      if(_name STREQUAL "ID")
        set(_os_id "${_value}")
      elseif(_name STREQUAL "VERSION_ID")
        set(_os_version "${_value}")
      else()
        set(_os_codename "${_value}")
      endif()
    endforeach()
    if(_os_id STREQUAL "debian" AND _os_version MATCHES "^[1-9][0-9]?[0-9]?$" AND _os_codename MATCHES "^[a-z]+$")
      set(TOLVANE_DEBIAN_RELEASE ${_os_version})
      set(TOLVANE_DEBIAN_CODENAME ${_os_codename})
    endif()
    break()
  endif()
endforeach()
if(TOLVANE_DEBIAN_RELEASE)
  # The client's download takes the package of the release it runs on by this
  # same name (exchanges/PackageRelease.h).
  set(TOLVANE_PACKAGE_VERSION ${PROJECT_VERSION}+deb${TOLVANE_DEBIAN_RELEASE}u1)
  set(TOLVANE_CHANGELOG_DISTRIBUTION ${TOLVANE_DEBIAN_CODENAME})
  set(TOLVANE_CHANGELOG_RELEASE "Debian ${TOLVANE_DEBIAN_RELEASE} (${TOLVANE_DEBIAN_CODENAME})")
else()
  message(WARNING "Not a numbered Debian release: the packages built here are for no release (${PROJECT_VERSION}, UNRELEASED)")
  set(TOLVANE_PACKAGE_VERSION ${PROJECT_VERSION})
  set(TOLVANE_CHANGELOG_DISTRIBUTION UNRELEASED)
  set(TOLVANE_CHANGELOG_RELEASE "no Debian release")
endif()

set(TOLVANE_PACKAGE tolvane-standalone-client)
set(TOLVANE_APP_ID com.tolvane.StandaloneClient)
set(TOLVANE_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS TolvaneStandaloneClient tolvane-trace
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
# The client takes its wmic from ../libexec/<package> beside its own folder.
# tolvane-pcid (the digests by which the service knows this PC, for registering
# it with a stand-in service) finds the same wmic beside itself.
install(TARGETS wmic tolvane-pcid
        RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/${TOLVANE_PACKAGE} COMPONENT client)
# The modules the client loads on first use (libcurl's and the ciphers'), beside its helpers.
install(TARGETS tolvane-curl tolvane-ciphers LIBRARY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/${TOLVANE_PACKAGE} COMPONENT client)
install(TARGETS tolvane-service RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT service)

install(FILES ${TOLVANE_PACKAGING}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${TOLVANE_PACKAGE} COMPONENT client)
install(FILES ${TOLVANE_PACKAGING}/${TOLVANE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT client)
install(FILES ${TOLVANE_PACKAGING}/${TOLVANE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT client)
# Commented examples of the files an administrator puts in /etc/xdg/Tolvane/Standalone.
install(FILES ${TOLVANE_PACKAGING}/examples/TolvaneService.ini ${TOLVANE_PACKAGING}/examples/TolvaneStandaloneClient.ini
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${TOLVANE_PACKAGE}/examples COMPONENT client)

# The window icon, at the sizes desktops look for (ImageMagick, metadata stripped
# so that two builds give the same files).
find_program(TOLVANE_CONVERT convert)
set(_icon_sizes 16 22 24 32 48 64 128 256)
set(_icons "")
if(TOLVANE_CONVERT)
  foreach(size IN LISTS _icon_sizes)
    set(_icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${TOLVANE_PACKAGE}.png)
    add_custom_command(OUTPUT ${_icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${TOLVANE_CONVERT} ${PROJECT_SOURCE_DIR}/res/AppIcon.png -filter Lanczos
              -resize ${size}x${size} -strip -define png:exclude-chunks=date,time PNG32:${_icon}
      DEPENDS ${PROJECT_SOURCE_DIR}/res/AppIcon.png VERBATIM)
    list(APPEND _icons ${_icon})
    install(FILES ${_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT client)
  endforeach()
  add_custom_target(tolvane_icons ALL DEPENDS ${_icons})
endif()

# Man pages and the documents Debian asks for, compressed reproducibly.
find_program(TOLVANE_GZIP gzip)
function(tolvane_gzip_install source destination component)
  get_filename_component(_name ${source} NAME)
  set(_out ${CMAKE_BINARY_DIR}/packaging/${component}/${_name}.gz)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/${component}
    COMMAND sh -c "${TOLVANE_GZIP} -9n < \"$1\" > \"$2\"" sh ${source} ${_out}
    DEPENDS ${source} VERBATIM)
  set_property(GLOBAL APPEND PROPERTY TOLVANE_GZIPPED ${_out})
  install(FILES ${_out} DESTINATION ${destination} COMPONENT ${component})
endfunction()

foreach(page TolvaneStandaloneClient.1 tolvane-trace.1)
  tolvane_gzip_install(${TOLVANE_PACKAGING}/man/${page} ${CMAKE_INSTALL_MANDIR}/man1 client)
endforeach()
tolvane_gzip_install(${TOLVANE_PACKAGING}/man/tolvane-service.1 ${CMAKE_INSTALL_MANDIR}/man1 service)
foreach(component client service)
  if(component STREQUAL "client")
    set(_pkg ${TOLVANE_PACKAGE})
  else()
    set(_pkg tolvane-service)
  endif()
  install(FILES ${TOLVANE_PACKAGING}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_pkg}
          COMPONENT ${component})
  set(_log ${CMAKE_BINARY_DIR}/packaging/${component}/changelog)
  set(TOLVANE_CHANGELOG_PACKAGE ${_pkg})
  configure_file(${TOLVANE_PACKAGING}/changelog.in ${_log} @ONLY)
  tolvane_gzip_install(${_log} ${CMAKE_INSTALL_DATADIR}/doc/${_pkg} ${component})
endforeach()
get_property(_gzipped GLOBAL PROPERTY TOLVANE_GZIPPED)
add_custom_target(tolvane_packaging_docs ALL DEPENDS ${_gzipped})

# ---- Debian packages -------------------------------------------------------
# CPack indents the description's lines itself: they are written flush left.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TOLVANE_PACKAGE})
set(CPACK_PACKAGE_VENDOR "Tolvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_VERSION ${TOLVANE_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "Tolvane developers <tolvane@example.com>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client service)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME ${TOLVANE_PACKAGE})
# Japanese labels need a CJK font; without one every label is a row of boxes.
# Every library comes from what the shipped programs and modules link
# (dpkg-shlibdeps, above): a library the client loads must be linked by one of them.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "fonts-noto-cjk | fonts-ipafont-gothic | fonts-vlgothic")
# GIO's proxy resolvers (GNOME's proxy settings, libproxy): the desktop's proxy.
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "xdg-utils, glib-networking")
set(CPACK_DEBIAN_CLIENT_PACKAGE_SUGGESTS "tolvane-service")
set(CPACK_COMPONENT_CLIENT_DESCRIPTION
    "single sign-on client for the Tolvane authentication service
Tolvane Standalone Client opens web sites protected by the Tolvane
authentication service: the user types a site's address, the client performs
the service's hand-over and logon with enciphered credentials and opens the
browser at the signed-in page. It has a Japanese interface.
.
The package also holds tolvane-trace, which prints the client's trace records
as they arrive.")
set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME tolvane-service)
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION
    "stand-in Tolvane authentication service for tests and demonstrations
tolvane-service is a small HTTP and HTTPS server that answers every exchange
of the Tolvane Standalone Client (logon, terminal registration, password
change and reissue, version check) with its state in SQLite, so that the
client can be tried and tested on one machine.")
include(CPack)
