# Drop handling, the send side's lists, their views and the breadcrumb bar.
list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/breadcrumb_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browserdrop_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesmodel_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesviews_test.cpp
)
