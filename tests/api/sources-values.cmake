list(APPEND API_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/remotepath_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listingparser_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filelisting_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesrcdata_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sandboxmapping_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valuetypes_test.cpp
)
