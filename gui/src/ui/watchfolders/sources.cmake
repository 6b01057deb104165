# The watch-folders page with its list view and delegate, and the automation dialog.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/edit/watchfolderedits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list/watchfolderslist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registration/watchfolderregistration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderautomationdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderautomationwindows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderitemdelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfoldersinstall.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderstreeview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderswidget.cpp
)
