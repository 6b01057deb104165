list(APPEND API_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/transporttestsupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/net_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framing_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tls_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/websocket_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/apiconnection_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tlsinterop_test.cpp
)
