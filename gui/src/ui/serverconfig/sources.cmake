# Server configuration windows: the configuration dialog with its routes section and delegate,
# the wranglers editor, the sandbox mapping editor and the mappings view.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/editwranglersdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sandboxmappingeditdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sandboxmappingsview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverconfigdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverconfiginstall.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transportroutedelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transportroutessection.cpp
)
