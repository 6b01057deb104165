list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/locationstestapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/location_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationmodel_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationstore_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exportsettingsdialog_test.cpp
)
