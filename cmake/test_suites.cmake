# Registers the tests of a GoogleTest executable with CTest in groups of up to
# KX_TESTS_PER_PROCESS tests, instead of one process per test: starting a sanitizer build of a
# large test program (its instrumented globals registered, then scanned for leaks at exit) costs
# more than most of its tests. Small suites are packed together, in the order the program lists
# them, and a larger suite is split into runs of that many, so that the two cores of CI stay busy
# to the end. The list is read from the executable when CTest runs (as gtest_discover_tests does
# in PRE_TEST mode) and read again whenever the executable is newer than the list.
#
# A failing test is named by GoogleTest's own "[  FAILED  ] Suite.Test" lines, which CTest shows
# with --output-on-failure; the CTest name is "<folder>/<Suite>+<Suite>..." for a pack of suites
# and "<folder>/<Suite>#1", "#2"... for the runs of a split suite.
#
# The suites named after ISOLATED run one process per test, named "<folder>/<Suite>.<Test>".
# With TOGETHER, a regular expression, the isolated tests whose full names differ only in a last
# part it matches (the ways one walk is run, say) share one process, named by what they share.
#
# kx_add_test_suites(<target> <folder> [ISOLATED <suite>...] [TOGETHER <regex>]
#                    [PROPERTIES <name> <value>...])

set(KX_TESTS_PER_PROCESS 40 CACHE STRING "Largest number of tests a CTest entry runs in one process")

function(kx_add_test_suites target folder)
  cmake_parse_arguments(A "" "TOGETHER" "ISOLATED;PROPERTIES" ${ARGN})
  set(_include ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  set(_list ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(_props "")
  foreach(_p IN LISTS A_PROPERTIES)
    string(APPEND _props " [==[${_p}]==]")
  endforeach()
  file(GENERATE OUTPUT ${_include} CONTENT "\
set(KX_SUITES_EXE [==[$<TARGET_FILE:${target}>]==])
set(KX_SUITES_LIST [==[${_list}]==])
set(KX_SUITES_INCLUDE [==[${_include}]==])
set(KX_SUITES_FOLDER [==[${folder}]==])
set(KX_SUITES_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(KX_SUITES_PER_PROCESS ${KX_TESTS_PER_PROCESS})
set(KX_SUITES_PROPERTIES ${_props})
set(KX_SUITES_ISOLATED [==[${A_ISOLATED}]==])
set(KX_SUITES_TOGETHER [==[${A_TOGETHER}]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/test_suites_list.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()
