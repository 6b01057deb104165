# Shared links: the link message views and dialogs, the links page with its lists, delegates and
# the update dialog.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/downloadlinkdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/downloadlinkstreeview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/downloadlinktemplate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkitemdelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkstreeview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sharedlinkswidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updatelinkdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uploadlinkdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uploadlinkstreeview.cpp
)
