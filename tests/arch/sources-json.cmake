list(APPEND ARCH_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/mutex_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jsonnode_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jsonreads_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jsonreader_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jsonwriter_test.cpp
)
