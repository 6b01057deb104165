list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/paintedcontrast.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paintedcontrast_test.cpp
)
