list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/coretestapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/apphelpers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asyncapirequest_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/embeddedserverlaunch_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/privatestring_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statuswidget_test.cpp
)
