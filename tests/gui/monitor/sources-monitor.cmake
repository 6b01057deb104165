list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/monitortestapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/records_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferstatus_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfersmodel_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfersproxies_test.cpp
)
