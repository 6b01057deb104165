list(APPEND SERVER_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/hostiledataport_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostilesender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostilereceiver_test.cpp
)
list(APPEND SERVER_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/hostilememory_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostilelogins_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverlog_test.cpp
)
