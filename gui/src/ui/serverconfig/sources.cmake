# Server configuration windows: the sandbox mapping editor and the mappings view.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sandboxmappingeditdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sandboxmappingsview.cpp
)
