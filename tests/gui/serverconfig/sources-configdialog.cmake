# The server configuration window, its routes section and the wranglers editor.
list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/configdialogserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/configlocations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverconfigform_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transportroutes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wranglers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverconfigdialog_test.cpp
)
# The tests read the message dialog's form.
cmake_language(DEFER CALL target_include_directories gui_serverconfig_tests PRIVATE ${CMAKE_BINARY_DIR}/gui/velmorant_gui_autogen/include)
include(${CMAKE_CURRENT_LIST_DIR}/configgallery.cmake)
