list(APPEND SERVER_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/session_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serving_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reliability_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commandlog_test.cpp
)
