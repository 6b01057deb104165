# The diagnostics windows: the connection test.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/connectiontestdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connectiontestwindows.cpp
)
