# Network and digest seams: the HTTP client (libcurl) and SHA-256 (OpenSSL).
# Kept apart from quill_platform so programs that never download do not link
# curl. Included from src/platform/CMakeLists.txt.
include_guard(GLOBAL)

add_library(quill_platform_net STATIC
  ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sha256.cpp)
target_link_libraries(quill_platform_net PUBLIC quill_core PRIVATE CURL::libcurl)
if(NOT WIN32)
  target_sources(quill_platform_net PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/posix/http_client_curl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/sha256_openssl.cpp)
  target_link_libraries(quill_platform_net PRIVATE OpenSSL::Crypto)
endif()
