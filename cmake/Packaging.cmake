# SPDX-License-Identifier: Apache-2.0
# Installation and the Debian package: the executable (its resource archive
# included), the man page, and tarvix-make-side-archive, the operator's
# command that makes the executable trust a private CA.

include(GNUInstallDirs)

# The tool's one-line description: the package summary and the man page's
# NAME line say the same.
set(TARVIX_DESCRIPTION "Check credentials on QUIL utility")

# The resources are appended behind the ELF image, and strip writes out the
# ELF image only. install(TARGETS) strips under `cmake --install --strip` or
# CPACK_STRIP_FILES; install(PROGRAMS) copies the linked file as it is, which
# the build has already stripped before appending the archive.
install(PROGRAMS $<TARGET_FILE:tarvix> DESTINATION ${CMAKE_INSTALL_BINDIR})

# The command is the script beside the two modules it imports, reached
# through a relative link, so the installed tree can move as a whole.
set(TARVIX_SCRIPT_DIR ${CMAKE_INSTALL_DATADIR}/tarvix)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/make_side_archive.py DESTINATION ${TARVIX_SCRIPT_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/tools/make_archive.py ${PROJECT_SOURCE_DIR}/tools/make_resource_table.py
        DESTINATION ${TARVIX_SCRIPT_DIR})
file(RELATIVE_PATH _tarvix_script_link ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/tarvix/make_side_archive.py)
file(CREATE_LINK ${_tarvix_script_link} ${CMAKE_BINARY_DIR}/tarvix-make-side-archive SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/tarvix-make-side-archive DESTINATION ${CMAKE_INSTALL_BINDIR})

# Compresses file as Debian installs documentation (gzip -9, no name or
# time stamp inside) under the target name, and installs the result into
# destination.
find_program(TARVIX_GZIP gzip REQUIRED)
function(tarvix_install_gzipped file target destination)
  add_custom_command(
    OUTPUT ${file}.gz
    COMMAND ${TARVIX_GZIP} -9 -n -k -f ${file}
    DEPENDS ${file}
    COMMENT "Compressing ${file}")
  add_custom_target(${target} ALL DEPENDS ${file}.gz)
  install(FILES ${file}.gz DESTINATION ${destination})
endfunction()

# The page names the configured default host and version, so it is filled in
# at configure time.
set(TARVIX_MAN_PAGE ${CMAKE_BINARY_DIR}/docs/tarvix.1)
configure_file(${PROJECT_SOURCE_DIR}/docs/tarvix.1.in ${TARVIX_MAN_PAGE} @ONLY)
tarvix_install_gzipped(${TARVIX_MAN_PAGE} tarvix_man_page ${CMAKE_INSTALL_MANDIR}/man1)
# The side-archive command is described in the same page.
file(CREATE_LINK tarvix.1.gz ${CMAKE_BINARY_DIR}/docs/tarvix-make-side-archive.1.gz SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/docs/tarvix-make-side-archive.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# What Debian wants in every package's documentation directory: the
# licences of the project and of what the executable carries, and the
# changelog.
set(TARVIX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(TARVIX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tarvix)
file(STRINGS ${TARVIX_PACKAGING_DIR}/changelog _tarvix_changelog_head LIMIT_COUNT 1)
if(NOT _tarvix_changelog_head MATCHES "^tarvix \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not start with an entry for version ${PROJECT_VERSION}")
endif()
set(TARVIX_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog)
configure_file(${TARVIX_PACKAGING_DIR}/changelog ${TARVIX_CHANGELOG} COPYONLY)
tarvix_install_gzipped(${TARVIX_CHANGELOG} tarvix_changelog ${TARVIX_DOC_DIR})
install(FILES ${TARVIX_PACKAGING_DIR}/copyright DESTINATION ${TARVIX_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "tarvix maintainers <maintainers@tarvix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TARVIX_DESCRIPTION}")
# Kept in lines under 80 characters, as the control file wants them; CPack
# turns the empty line into the control file's paragraph mark.
set(CPACK_PACKAGE_DESCRIPTION [[
tarvix signs in to an account of a QUIL storage service over HTTPS, gets
the account's storage hosts and tries a TCP connection to every address of
every host, printing Ok or FAILED for each host and each address. Its
message catalog, trust certificates and Unicode data travel inside the
executable; tarvix-make-side-archive makes it trust a private CA too.

tarvix-monitor runs the same check for monitoring systems, bounded in time
and probing in parallel: as a monitoring plugin, linked as
/usr/lib/nagios/plugins/check_tarvix, as a textfile for the Prometheus
node exporter, or as JSON. The systemd units tarvix-monitor@.service and
tarvix-monitor@.timer run it on a schedule for each configuration in
/etc/tarvix/monitor; tarvix-monitor-exporter.service serves those accounts
to Prometheus instead, each checked when it is scraped.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# CPack names the build machine's architecture; the 32-bit x86 build
# (cmake/i386-toolchain.cmake) links the i386 multiarch libraries, so its
# package is for i386.
if(CMAKE_LIBRARY_ARCHITECTURE STREQUAL "i386-linux-gnu")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# Depends: what tarvix-make-side-archive runs, then the libraries the
# executable links (dpkg-shlibdeps). No ca-certificates: the tool trusts only
# the certificates it carries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, python3-cryptography, openssl")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The maintainer scripts keep /usr/bin/tarvix.dat in step with the executable
# (packaging/postinst); dpkg wants them 0755, which CPack keeps only when strict.
# conffiles: what dpkg keeps as the operator changed it across upgrades.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${TARVIX_PACKAGING_DIR}/postinst ${TARVIX_PACKAGING_DIR}/postrm ${TARVIX_PACKAGING_DIR}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The package's date: the changelog's, unless SOURCE_DATE_EPOCH is set.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageDate.cmake)
set(CPACK_TARVIX_CHANGELOG ${TARVIX_PACKAGING_DIR}/changelog)
include(CPack)
