# End-to-end runs of the real quill-wsl in a private X server against the
# simulated WSL (label gui). Screenshots land in <build>/artefacts/gui. The
# script skips (exit 77) where Xvfb, xdotool or ImageMagick is missing.
# Included from tests/gui/CMakeLists.txt.
if(TARGET quill-wsl AND TARGET wslsim_wsl AND TARGET wslsim)
  foreach(scenario IN ITEMS flow screens)
    add_test(NAME gui_e2e_${scenario}
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/e2e_window.sh $<TARGET_FILE:quill-wsl>
              $<TARGET_FILE_DIR:wslsim_wsl> ${PROJECT_BINARY_DIR}/artefacts/gui ${scenario})
    set_tests_properties(gui_e2e_${scenario} PROPERTIES
      LABELS gui
      SKIP_RETURN_CODE 77
      TIMEOUT 300
      # Mesa unloads the modules whose allocations it leaks before
      # LeakSanitizer reports, so they cannot be suppressed by name: no leak
      # check for the real program in a real X server (the headless tests
      # check our code for leaks).
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/e2e_tsan.supp")
  endforeach()
endif()
