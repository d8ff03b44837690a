# Compiler warnings and sanitizers shared by every target of ours.
add_library(quill_options INTERFACE)
target_compile_options(quill_options INTERFACE -Wall -Wextra -Wpedantic
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wno-missing-field-initializers)

# Off by default so a newer compiler's new warnings do not stop a newcomer's
# build; scripts/test (and so CI) turns it on. Only targets linking
# quill_options get it; third-party sources compiled into them build with -w.
option(QUILL_WERROR "Treat warnings in our own code as errors" OFF)
if(QUILL_WERROR)
  target_compile_options(quill_options INTERFACE -Werror)
endif()

if(QUILL_SANITIZE STREQUAL "address")
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(QUILL_SANITIZE STREQUAL "fuzzer")
  # clang only (scripts/fuzz): libFuzzer's coverage on everything, its main
  # linked into the fuzz targets alone (tests/fuzz).
  set(_san -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
elseif(QUILL_SANITIZE STREQUAL "thread")
  set(_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT QUILL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QUILL_SANITIZE must be empty, address, thread or fuzzer")
endif()
if(_san)
  # Applied globally so GoogleTest's own code and ours agree on instrumentation.
  add_compile_options(${_san})
  add_link_options(${_san})
endif()
