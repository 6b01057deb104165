list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../guitestapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/detailsmodels_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfergraphs_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/detailspanes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferrows_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfercontrols_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferfilters_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferlistrows_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferswidget_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferactions_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferpageactions_test.cpp
)
include(${CMAKE_CURRENT_LIST_DIR}/detailsgallery.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/livedetailsgallery.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/rowsgallery.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/actionsgallery.cmake)
