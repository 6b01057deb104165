list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/apptestapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/application_test.cpp
)
