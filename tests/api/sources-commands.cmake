list(APPEND API_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/commandpeer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commandrequests_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commandresults_test.cpp
)
