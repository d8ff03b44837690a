# The window shell's part of the application: the close and quit rules, the
# tray menu and the icon artwork. Included from src/app/CMakeLists.txt.
add_library(quill_shell STATIC quit.cpp tray.cpp app_icon.cpp)
target_link_libraries(quill_shell PUBLIC quill_app quill_platform_desktop)
