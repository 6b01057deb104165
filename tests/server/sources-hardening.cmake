list(APPEND SERVER_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/hostilepeer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostilepeers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostiletransfers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostilefiles_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostilelinks_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkscope_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostileproof_test.cpp
)
