list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/graphdata_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphwidget_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texts_test.cpp
)
include(${CMAKE_CURRENT_LIST_DIR}/graphgallery.cmake)
