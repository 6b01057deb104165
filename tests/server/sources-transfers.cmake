list(APPEND SERVER_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/transfertestpair.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/smallfiles_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferrecords_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfersample_test.cpp
)
list(APPEND SERVER_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/reversedial_test.cpp
)
