list(APPEND API_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/apicall_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverinfo_test.cpp
)
