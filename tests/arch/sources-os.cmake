list(APPEND ARCH_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/textutil_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_test.cpp
)
