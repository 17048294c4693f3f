# SPDX-License-Identifier: Apache-2.0
# Read by cpack before it packs. Without SOURCE_DATE_EPOCH, every file and
# member of the package carries the date of the changelog's latest entry, as
# Debian's own tools date a package, so two builds of one commit give the
# same bytes; a date the builder sets wins.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND dpkg-parsechangelog -l ${CPACK_TARVIX_CHANGELOG} -STimestamp
                  OUTPUT_VARIABLE _tarvix_changelog_time OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  set(ENV{SOURCE_DATE_EPOCH} ${_tarvix_changelog_time})
endif()
