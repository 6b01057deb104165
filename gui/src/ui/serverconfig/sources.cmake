# Server configuration: the configuration dialog, its editors and views.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sandboxmappingeditdialog.cpp
)
