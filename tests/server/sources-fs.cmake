list(APPEND SERVER_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/filesystem_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/token_test.cpp
)
