# The diagnostics windows: the connection test, the connection console and the integrity check.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/connectionconsoledialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connectiontestdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connectiontestwindows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/consolecommandlineedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/consoleplaintextedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/diagnosticsinstall.cpp
  ${CMAKE_CURRENT_LIST_DIR}/integritycheckdialog.cpp
)
