list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../guitestapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/records_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferstatus_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfersmodel_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfersproxies_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfersmonitor_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eventlog_test.cpp
)
# Stand-in instances that really transfer.
list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/monitorstandin_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/server/transfertestpair.cpp
)
cmake_language(DEFER CALL target_link_libraries gui_monitor_tests PRIVATE test_support)
cmake_language(DEFER CALL add_dependencies gui_monitor_tests velmorant-embedded-server)
