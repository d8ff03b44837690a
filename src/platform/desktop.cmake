# Desktop integration seams: the tray icon (StatusNotifierItem over D-Bus,
# libdbus-1) and the file dialogs (zenity or kdialog through the process
# runner); on Windows the notification area and the common item dialogs.
# Kept apart from quill_platform so tools and tests that need no desktop do
# not link libdbus. Included from src/platform/CMakeLists.txt.
include_guard(GLOBAL)

# Windows: Shell_NotifyIconW and the common item dialogs, all in system DLLs.
if(WIN32)
  add_library(quill_platform_desktop STATIC
    ${CMAKE_CURRENT_LIST_DIR}/tray.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows/dialogs_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows/tray_icon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows/tray_win32.cpp)
  target_link_libraries(quill_platform_desktop
    PUBLIC quill_core quill_platform
    PRIVATE shell32 ole32 uuid user32 gdi32)
  return()
endif()

if(NOT TARGET PkgConfig::QUILL_DBUS)
  pkg_check_modules(QUILL_DBUS REQUIRED IMPORTED_TARGET GLOBAL dbus-1)
endif()

add_library(quill_platform_desktop STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tray.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix/dialogs_external.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix/tray_sni.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix/tray_sni_objects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix/tray_sni_wire.cpp)
target_link_libraries(quill_platform_desktop
  PUBLIC quill_core quill_platform PkgConfig::QUILL_DBUS)
