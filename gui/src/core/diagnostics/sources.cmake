# The connection test: its thread and stages, the test transfers and the report.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/connectiontest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/localsnapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reachability.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverdetails.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testtransfercleanup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testtransferrunner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tokenmask.cpp
)
