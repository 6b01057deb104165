# The main window and what it shows on the application's behalf.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/localserverlostdialog.cpp
)
