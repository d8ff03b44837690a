# Tests of the window shell: the close and quit rules, and the window stage's
# hooks driven through a fake platform application (no display needed).
# Included from tests/app/CMakeLists.txt.
if(TARGET quill_shell)
  quill_test(app_quit_tests LABEL app
    SOURCES quit_test.cpp app_icon_test.cpp
    LIBS quill_shell)
endif()
if(TARGET quill_entry AND TARGET quill_platform_gui)
  quill_test(app_shell_tests LABEL app
    SOURCES second_stage_test.cpp
    LIBS quill_entry)
endif()
