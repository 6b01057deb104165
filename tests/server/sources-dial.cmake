list(APPEND SERVER_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fakesender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostiledial_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostiledestination_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostilepairing_test.cpp
)
