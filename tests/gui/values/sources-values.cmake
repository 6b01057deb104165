list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/incrementnamesuffix_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sendratestream_test.cpp
)
