# The server configuration window, its routes section and the wranglers editor.
list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/configdialogserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/configlocations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverconfigform_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transportroutes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wranglers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverconfigdialog_test.cpp
)
