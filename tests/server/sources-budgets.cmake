list(APPEND SERVER_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/hostilebudgets_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostileconfig_test.cpp
)
