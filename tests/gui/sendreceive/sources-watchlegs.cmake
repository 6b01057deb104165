list(APPEND GUI_TEST_SOURCES
  # The watch-folder legs: their start against stand-in instances, their bookkeeping alone.
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderleg_test.cpp
)
