# SPDX-License-Identifier: Apache-2.0
# The resource archive the program carries: the message catalog, the resource
# table, the three trust certificates and the trimmed ICU data package,
# packed into one ZIP archive that is appended to the executable after every
# link, so that the single linked file is the whole program.
#
# Other parts of the build (tests, the demo) pack archives of their own with
# TARVIX_MAKE_ARCHIVE and may reuse TARVIX_ICU_DATA.

find_program(TARVIX_OPENSSL openssl REQUIRED)

set(TARVIX_ARCHIVE_DIR ${CMAKE_BINARY_DIR}/archive)
string(REGEX MATCH "^[0-9]+" _tarvix_icu_major "${ICU_VERSION}")
# ICU's own package name: "icudt", the major version, the byte-order letter.
if(CMAKE_CXX_BYTE_ORDER STREQUAL "BIG_ENDIAN")
  set(TARVIX_ICU_PACKAGE icudt${_tarvix_icu_major}b)
else()
  set(TARVIX_ICU_PACKAGE icudt${_tarvix_icu_major}l)
endif()
set(TARVIX_ICU_DATA ${TARVIX_ARCHIVE_DIR}/${TARVIX_ICU_PACKAGE}.dat CACHE INTERNAL "")
set(TARVIX_ARCHIVE ${TARVIX_ARCHIVE_DIR}/tarvix.zip CACHE INTERNAL "")
set(TARVIX_MAKE_ARCHIVE ${PROJECT_SOURCE_DIR}/tools/make_archive.py CACHE INTERNAL "")
set(TARVIX_CERTIFICATES
  ${PROJECT_SOURCE_DIR}/resources/certificates/DigiCert_Global_Root_G2.pem
  ${PROJECT_SOURCE_DIR}/resources/certificates/DigiCert_Global_Root_G3.pem
  ${PROJECT_SOURCE_DIR}/resources/certificates/ISRG_Root_X1.pem)

add_custom_command(
  OUTPUT ${TARVIX_ICU_DATA}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TARVIX_ARCHIVE_DIR}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make_icu_data.py
          ${ICU_DATA_LIBRARY_RELEASE} ${TARVIX_ICU_PACKAGE} ${ICU_ICUPKG_EXECUTABLE} ${TARVIX_ICU_DATA}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_icu_data.py ${ICU_DATA_LIBRARY_RELEASE}
  COMMENT "Trimming the ICU data package")

set(_tarvix_certificate_arguments)
foreach(certificate IN LISTS TARVIX_CERTIFICATES)
  list(APPEND _tarvix_certificate_arguments --certificate ${certificate})
endforeach()
add_custom_command(
  OUTPUT ${TARVIX_ARCHIVE}
  COMMAND Python3::Interpreter ${TARVIX_MAKE_ARCHIVE} ${TARVIX_ARCHIVE}
          --openssl ${TARVIX_OPENSSL} ${_tarvix_certificate_arguments} ${TARVIX_CATALOG} ${TARVIX_ICU_DATA}
  DEPENDS ${TARVIX_MAKE_ARCHIVE} ${PROJECT_SOURCE_DIR}/tools/make_resource_table.py
          ${TARVIX_CERTIFICATES} ${TARVIX_CATALOG} ${TARVIX_ICU_DATA}
  COMMENT "Packing the resource archive")
add_custom_target(tarvix_archive DEPENDS ${TARVIX_ARCHIVE})
add_dependencies(tarvix_archive tarvix_catalog)

# Makes the target's linked file the whole program after each link: strips
# it, then appends the archive, which a later strip would cut off. The
# symbols and debug information go to <file>.debug beside it, which gdb and
# valgrind find through the debug link. A sanitizer build keeps them in the
# file, where the sanitizers' reports read them; it is never shipped. A new
# archive relinks the executable, so it never carries a stale one.
function(tarvix_append_resource_archive target)
  add_dependencies(${target} tarvix_archive)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TARVIX_ARCHIVE})
  set(file $<TARGET_FILE:${target}>)
  set(strip)
  set(comment "Appending the resource archive to ${target}")
  if(NOT (TARVIX_SANITIZE OR TARVIX_FUZZ OR TARVIX_SANITIZE_THREAD))
    # What Debian's dh_strip does to an executable.
    set(strip
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
      COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note ${file}
      COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${file}.debug ${file})
    set(comment "Stripping ${target} and appending the resource archive")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    ${strip}
    COMMAND Python3::Interpreter ${TARVIX_MAKE_ARCHIVE} --append ${TARVIX_ARCHIVE} ${file}
    COMMENT "${comment}")
endfunction()
