# quill_test(<name> LABEL <module> SOURCES <files...> [LIBS <targets...>])
#
# Builds one GoogleTest executable and registers each of its cases with CTest
# under the module's label, so `ctest -L <module>` runs one module. Every test
# links the shared helpers of tests/support (quill_test_support). In the
# Windows test build the cases run under wine (cmake/wine-run).
include(GoogleTest)

option(QUILL_BUILD_TESTS "Build the test programs" ON)

if(WIN32 AND CMAKE_CROSSCOMPILING)
  # One wine prefix per build folder, so two builds' tests never share a registry.
  set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env WINEPREFIX=${PROJECT_BINARY_DIR}/wineprefix ${PROJECT_SOURCE_DIR}/cmake/wine-run)
  # Wine shows the Linux root as drive Z:.
  set(QUILL_TEST_PATH_PREFIX "Z:")
endif()

function(quill_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "quill_test(${name}) needs a LABEL")
  endif()
  if(NOT QUILL_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quill_test_support quill_options GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUILL_SOURCE_DIR="${QUILL_TEST_PATH_PREFIX}${PROJECT_SOURCE_DIR}"
    QUILL_BINARY_DIR="${QUILL_TEST_PATH_PREFIX}${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS ${ARG_LABEL})
endfunction()
