# The views of the main window: the root View, the title bar, the sidebar
# directory and the distributions page, the workspace, the status bar and
# activity page, the confirmation dialog, the page headers of pages still to
# come, and the per-frame design setup. Built over the toolkit in src/ui.
add_library(quill_views STATIC
  design.cpp titlebar.cpp view.cpp view_confirm.cpp view_distros.cpp view_pages.cpp view_tasks.cpp
  workbench.cpp)
target_link_libraries(quill_views PUBLIC quill_app quill_ui)
target_sources(quill_views PRIVATE view_details.cpp)
target_sources(quill_views PRIVATE view_actions.cpp)
target_sources(quill_views PRIVATE file_picker.cpp view_install.cpp view_backup.cpp view_mirror.cpp)
target_sources(quill_views PRIVATE config_fields.cpp view_settings.cpp)
