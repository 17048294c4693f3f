# SPDX-License-Identifier: Apache-2.0
# tarvix_add_e2e_tests(PREFIX SCRIPT script GROUPS class... [ENV VAR=value...]): one CTest
# test PREFIX.CLASS per test class of a Python unittest script, the way every
# end-to-end test is registered. Each runs inside a network namespace of its
# own (tarvix_own_network), so the fixed loopback addresses and port 443 its
# services bind never meet another run's; with -v, so tools/skip_reasons.py
# finds every skip's reason in the log. CTest counts a class that passed
# with skips as skipped, and one that failed as failed. Needs the targets
# tarvix and tarvix_own_network, and tarvix_SOURCE_DIR and tarvix_BINARY_DIR.
function(tarvix_add_e2e_tests prefix)
  cmake_parse_arguments(ARG "" "SCRIPT" "GROUPS;ENV" ${ARGN})
  foreach(group IN LISTS ARG_GROUPS)
    add_test(NAME ${prefix}.${group}
      COMMAND tarvix_own_network ${Python3_EXECUTABLE} ${ARG_SCRIPT} -v ${group})
    set_tests_properties(${prefix}.${group} PROPERTIES
      ENVIRONMENT "TARVIX_EXE=$<TARGET_FILE:tarvix>;TARVIX_SOURCE_DIR=${tarvix_SOURCE_DIR};TARVIX_BINARY_DIR=${tarvix_BINARY_DIR};${ARG_ENV}"
      SKIP_REGULAR_EXPRESSION "OK \\(skipped="
      TIMEOUT 300)
  endforeach()
endfunction()
