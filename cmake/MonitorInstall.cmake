# SPDX-License-Identifier: Apache-2.0
# Installation of tarvix-monitor: the executable, its man page, the name
# monitoring systems look plugins up by, and the systemd units that run it
# for node_exporter's textfile collector. Included after Packaging.cmake,
# whose GNU directories and gzip it uses.

# Copied as linked, like tarvix: strip would drop the appended resources.
install(PROGRAMS $<TARGET_FILE:tarvix-monitor> DESTINATION ${CMAKE_INSTALL_BINDIR})

# Plugins are looked up in lib/nagios/plugins, whatever the multiarch libdir.
set(TARVIX_PLUGIN_DIR lib/nagios/plugins)
file(RELATIVE_PATH _tarvix_plugin_link ${CMAKE_INSTALL_PREFIX}/${TARVIX_PLUGIN_DIR}
     ${CMAKE_INSTALL_FULL_BINDIR}/tarvix-monitor)
file(CREATE_LINK ${_tarvix_plugin_link} ${CMAKE_BINARY_DIR}/check_tarvix SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/check_tarvix DESTINATION ${TARVIX_PLUGIN_DIR})

set(TARVIX_MONITOR_MAN_PAGE ${CMAKE_BINARY_DIR}/docs/tarvix-monitor.1)
configure_file(${PROJECT_SOURCE_DIR}/docs/tarvix-monitor.1.in ${TARVIX_MONITOR_MAN_PAGE} @ONLY)
add_custom_command(
  OUTPUT ${TARVIX_MONITOR_MAN_PAGE}.gz
  COMMAND ${TARVIX_GZIP} -9 -n -k -f ${TARVIX_MONITOR_MAN_PAGE}
  DEPENDS ${TARVIX_MONITOR_MAN_PAGE}
  COMMENT "Compressing the man page of tarvix-monitor")
add_custom_target(tarvix_monitor_man_page ALL DEPENDS ${TARVIX_MONITOR_MAN_PAGE}.gz)
install(FILES ${TARVIX_MONITOR_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# lib/systemd/system under the /usr prefix: merged-/usr Debian reads units
# there as from /lib/systemd/system.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/systemd/tarvix-monitor@.service
              ${PROJECT_SOURCE_DIR}/packaging/systemd/tarvix-monitor@.timer
        DESTINATION lib/systemd/system)
