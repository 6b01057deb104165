list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sandboxmappingeditrules_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sandboxmappingeditdialog_test.cpp
)
include(${CMAKE_CURRENT_LIST_DIR}/sandboxmappinggallery.cmake)
