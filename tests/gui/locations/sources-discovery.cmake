list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/serverdiscovery_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverdiscoverydialog_test.cpp
)
include(${CMAKE_CURRENT_LIST_DIR}/discoverygallery.cmake)
