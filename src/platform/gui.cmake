# The GUI host: GLFW + OpenGL 3 window, event loop and UI-thread queue, with
# Dear ImGui's GLFW and OpenGL 3 backends compiled in from Debian's
# libimgui-dev examples. Included from src/platform/CMakeLists.txt.
include_guard(GLOBAL)

# libimgui.a carries the FreeType font builder, so FreeType follows it on
# every link line.
if(NOT TARGET PkgConfig::QUILL_IMGUI)
  pkg_check_modules(QUILL_IMGUI REQUIRED IMPORTED_TARGET GLOBAL imgui)
  pkg_check_modules(QUILL_FREETYPE REQUIRED IMPORTED_TARGET GLOBAL freetype2)
  set_property(TARGET PkgConfig::QUILL_IMGUI APPEND PROPERTY INTERFACE_LINK_LIBRARIES PkgConfig::QUILL_FREETYPE)
endif()
pkg_check_modules(QUILL_GLFW REQUIRED IMPORTED_TARGET GLOBAL glfw3)
find_package(OpenGL REQUIRED)
# Debian's libimgui-dev ships the backends as examples; the Windows
# dependency build installs them under its prefix.
if(WIN32)
  set(_backends ${QUILL_WINDOWS_DEPS}/share/imgui/backends)
else()
  set(_backends /usr/share/doc/libimgui-dev/examples/backends)
endif()
find_path(QUILL_IMGUI_BACKENDS imgui_impl_glfw.cpp
  PATHS ${_backends} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)

add_library(quill_platform_gui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/window_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glfw_app.cpp
  ${QUILL_IMGUI_BACKENDS}/imgui_impl_glfw.cpp
  ${QUILL_IMGUI_BACKENDS}/imgui_impl_opengl3.cpp)
# The frame and the appearance settings differ by system.
if(WIN32)
  target_sources(quill_platform_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/windows/window_frame.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows/system_settings.cpp)
else()
  target_sources(quill_platform_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/posix/window_frame.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/system_settings.cpp)
endif()
# Third-party sources: not held to our warning set, and kept out of UBSan
# (the OpenGL loader indexes a union of function pointers as an array).
set_source_files_properties(
  ${QUILL_IMGUI_BACKENDS}/imgui_impl_glfw.cpp ${QUILL_IMGUI_BACKENDS}/imgui_impl_opengl3.cpp
  PROPERTIES COMPILE_OPTIONS "-w;-fno-sanitize=undefined")
if(WIN32)
  target_include_directories(quill_platform_gui PUBLIC ${QUILL_WINDOWS_DEPS}/include/imgui/backends)
else()
  target_include_directories(quill_platform_gui PUBLIC /usr/include/imgui/backends)
endif()
target_link_libraries(quill_platform_gui
  PUBLIC quill_core quill_platform PkgConfig::QUILL_IMGUI
  PRIVATE PkgConfig::QUILL_GLFW OpenGL::GL ${CMAKE_DL_LIBS})
if(WIN32)
  target_link_libraries(quill_platform_gui PRIVATE dwmapi advapi32)
endif()
