# The Locations' windows: the manager page, the editor, identity and discovery dialogs.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/connectlinkdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/editordialogsize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkidentity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationeditorlistview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationeditorwidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationsdialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationsinstall.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverdiscoverydetailsdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverdiscoverydialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverdiscoveryitem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setlocationidentitydialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sidetripwindows.cpp
)
