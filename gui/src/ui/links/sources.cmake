# Shared links: the link creation dialogs and flows, the link message view and the download-link
# and shared-folder message dialogs.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/createdownloadlinkdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/createlinkflows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/createuploadlinkdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/downloadlinkdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/downloadlinktemplate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uploadlinkdialog.cpp
)
