# Cross-compiles for Windows x64 with Debian's MinGW-w64 (posix threads).
# Libraries come from scripts/windows-deps: QUILL_WINDOWS_DEPS names their
# prefix, else the cache's "current" link is used (kept as a link in cached
# paths, so a rebuilt dependency set is picked up without a fresh configure).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

if(DEFINED ENV{QUILL_WINDOWS_DEPS})
  set(QUILL_WINDOWS_DEPS "$ENV{QUILL_WINDOWS_DEPS}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(QUILL_WINDOWS_DEPS "$ENV{XDG_CACHE_HOME}/quill-wsl/windows-deps/current")
else()
  set(QUILL_WINDOWS_DEPS "$ENV{HOME}/.cache/quill-wsl/windows-deps/current")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${_triple} "${QUILL_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${QUILL_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Everything static, so the program needs only Windows' own DLLs. GCC 12's
# static libstdc++ defines type_info::operator== twice under C++23.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--allow-multiple-definition")
