list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sendlisttestapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesmodel_test.cpp
)
list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/filesviews_test.cpp
)
list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/breadcrumb_test.cpp
)
