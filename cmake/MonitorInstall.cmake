# SPDX-License-Identifier: Apache-2.0
# Installation of tarvix-monitor: the executable, its man page, the name
# monitoring systems look plugins up by, the systemd units that run it for
# node_exporter's textfile collector or as an exporter, and the exporter's
# Prometheus scrape job. Included after Packaging.cmake,
# whose GNU directories and gzipped install it uses.

# Installed as built, like tarvix: the build has stripped it already and
# appended its resources after, which another strip would cut off.
install(PROGRAMS $<TARGET_FILE:tarvix-monitor> DESTINATION ${CMAKE_INSTALL_BINDIR})

# Plugins are looked up in lib/nagios/plugins, whatever the multiarch libdir.
set(TARVIX_PLUGIN_DIR lib/nagios/plugins)
file(RELATIVE_PATH _tarvix_plugin_link ${CMAKE_INSTALL_PREFIX}/${TARVIX_PLUGIN_DIR}
     ${CMAKE_INSTALL_FULL_BINDIR}/tarvix-monitor)
file(CREATE_LINK ${_tarvix_plugin_link} ${CMAKE_BINARY_DIR}/check_tarvix SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/check_tarvix DESTINATION ${TARVIX_PLUGIN_DIR})

set(TARVIX_MONITOR_MAN_PAGE ${CMAKE_BINARY_DIR}/docs/tarvix-monitor.1)
configure_file(${PROJECT_SOURCE_DIR}/docs/tarvix-monitor.1.in ${TARVIX_MONITOR_MAN_PAGE} @ONLY)
tarvix_install_gzipped(${TARVIX_MONITOR_MAN_PAGE} tarvix_monitor_man_page ${CMAKE_INSTALL_MANDIR}/man1)

# lib/systemd/system under the /usr prefix: merged-/usr Debian reads units
# there as from /lib/systemd/system.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/systemd/tarvix-monitor@.service
              ${PROJECT_SOURCE_DIR}/packaging/systemd/tarvix-monitor@.timer
              ${PROJECT_SOURCE_DIR}/packaging/systemd/tarvix-monitor-exporter.service
        DESTINATION lib/systemd/system)

# Starting points for the monitoring systems: alert rules and the Icinga 2
# CheckCommand to copy from the examples, and the Nagios command definitions
# where monitoring-plugins keeps its own.
set(TARVIX_MONITORING_DIR ${PROJECT_SOURCE_DIR}/packaging/monitoring)
install(FILES ${TARVIX_MONITORING_DIR}/tarvix-alerts.yml ${TARVIX_MONITORING_DIR}/tarvix-icinga2.conf
        DESTINATION ${TARVIX_DOC_DIR}/examples)
# By the rule of GNUInstallDirs, a prefix of /usr keeps its configuration in
# /etc and any other prefix in its own etc; the prefix is known only at
# install time (cmake --install --prefix, CPack's /usr), so the rule is
# applied then. file(INSTALL) puts DESTDIR in front by itself.
string(CONFIGURE [[
  if(CMAKE_INSTALL_PREFIX MATCHES "/usr/?$")
    get_filename_component(_tarvix_root "${CMAKE_INSTALL_PREFIX}" DIRECTORY)
    string(REGEX REPLACE "/$" "" _tarvix_root "${_tarvix_root}")
    set(_tarvix_etc "${_tarvix_root}/etc")
  else()
    set(_tarvix_etc "${CMAKE_INSTALL_PREFIX}/etc")
  endif()
  file(INSTALL "@TARVIX_MONITORING_DIR@/tarvix.cfg" DESTINATION "${_tarvix_etc}/nagios-plugins/config")
]] _tarvix_install_nagios_config @ONLY)
install(CODE "${_tarvix_install_nagios_config}")

# The scrape job of the exporter, for operators to copy into prometheus.yml.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/prometheus/tarvix-monitor-exporter.yml
        DESTINATION ${TARVIX_DOC_DIR}/examples)

# The exporter's unit has no init.d script: its sandbox (a dynamic user,
# credentials, system call filter) is systemd's alone. The override says so.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME tarvix)
