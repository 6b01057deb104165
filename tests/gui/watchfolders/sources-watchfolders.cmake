list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../guitestapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pathindex_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/syncpaths_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/syncplanner_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderedit_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderentry_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfoldersnapshotfiles_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderstore_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderstorewriter_test.cpp
)
