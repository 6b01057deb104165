list(APPEND ARCH_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/logger_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crashlogrecords_test.cpp
)
