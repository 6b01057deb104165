# Shared links: the link message view and the download-link and shared-folder message dialogs.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/downloadlinkdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/downloadlinktemplate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uploadlinkdialog.cpp
)
