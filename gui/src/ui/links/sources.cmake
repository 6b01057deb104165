# Shared links: the link creation dialogs and flows, the link message views and dialogs, and the
# links page with its lists, delegates and the update dialog.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/createdownloadlinkdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/createlinkflows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/createuploadlinkdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/downloadlinkdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/downloadlinkstreeview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/downloadlinktemplate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkaddresscombo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkitemdelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linksinstall.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkstreeview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sharedlinkswidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updatelinkdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uploadlinkdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uploadlinkstreeview.cpp
)
