# Every library comes from Debian's packages (scripts/setup installs them); for
# the Windows build from Debian's source packages, built by scripts/windows-deps
# into the prefix the toolchain file names.
if(WIN32)
  # Paths through the prefix's "current" link, not the folder it named at
  # configure time, so a rebuilt dependency set needs no fresh configure.
  set(PKG_CONFIG_ARGN --define-prefix)
endif()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(fmt REQUIRED)
find_package(CURL REQUIRED)
if(WIN32)
  # RE2's CMake build installs a package config rather than re2.pc.
  find_package(re2 CONFIG REQUIRED)
  add_library(PkgConfig::RE2 ALIAS re2::re2)
  # SHA-256 comes from BCrypt there; nlohmann-json is copied in as headers.
  find_path(QUILL_NLOHMANN_INCLUDE nlohmann/json.hpp REQUIRED)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${QUILL_NLOHMANN_INCLUDE})
else()
  pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
  find_package(nlohmann_json REQUIRED)
  find_package(OpenSSL REQUIRED)
  find_package(benchmark QUIET)
endif()
