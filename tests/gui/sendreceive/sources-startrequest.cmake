list(APPEND GUI_TEST_SOURCES
  # Transfer starts between two stand-in instances with command logs.
  ${CMAKE_CURRENT_LIST_DIR}/startfixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/starttransferrequest_test.cpp
)
