# Network and digest seams: the HTTP client (libcurl) and SHA-256 (OpenSSL;
# BCrypt on Windows, where curl's static library brings Schannel and the
# system libraries it needs). Kept apart from quill_platform so programs that
# never download do not link curl. Included from src/platform/CMakeLists.txt.
include_guard(GLOBAL)

add_library(quill_platform_net STATIC
  ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_client_curl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sha256.cpp)
target_link_libraries(quill_platform_net PUBLIC quill_core PRIVATE CURL::libcurl)
if(WIN32)
  target_sources(quill_platform_net PRIVATE ${CMAKE_CURRENT_LIST_DIR}/windows/sha256_bcrypt.cpp)
  target_link_libraries(quill_platform_net PRIVATE bcrypt)
else()
  target_sources(quill_platform_net PRIVATE ${CMAKE_CURRENT_LIST_DIR}/posix/sha256_openssl.cpp)
  target_link_libraries(quill_platform_net PRIVATE OpenSSL::Crypto)
endif()
