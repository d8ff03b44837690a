# quill_test(<name> LABEL <module> SOURCES <files...> [LIBS <targets...>])
#
# Builds one GoogleTest executable and registers each of its cases with CTest
# under the module's label, so `ctest -L <module>` runs one module. Every test
# links the shared helpers of tests/support (quill_test_support).
include(GoogleTest)

function(quill_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "quill_test(${name}) needs a LABEL")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quill_test_support quill_options GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUILL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUILL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL})
endfunction()
