list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/apphelpers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/embeddedserverlaunch_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/privatestring_test.cpp
)
