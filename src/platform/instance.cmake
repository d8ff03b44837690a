# One running instance per data folder (single_instance.h): a named mutex and
# a message-only window on Windows, an abstract Unix socket on Linux. Kept
# apart from quill_platform so the tools and tests that need no window do not
# link user32. Included from src/platform/CMakeLists.txt.
include_guard(GLOBAL)

add_library(quill_platform_instance STATIC ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp)
if(WIN32)
  target_sources(quill_platform_instance PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/windows/single_instance.cpp)
  target_link_libraries(quill_platform_instance PUBLIC quill_core PRIVATE user32)
else()
  target_sources(quill_platform_instance PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/posix/single_instance.cpp)
  target_link_libraries(quill_platform_instance PUBLIC quill_core)
endif()
