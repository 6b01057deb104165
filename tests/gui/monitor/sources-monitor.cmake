list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../guitestapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/records_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferstatus_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfersmodel_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfersproxies_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfersmonitor_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eventlog_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eventlogrequest_test.cpp
  # A scripted peer answering each command.
  ${CMAKE_SOURCE_DIR}/tests/api/commandpeer.cpp
  ${CMAKE_SOURCE_DIR}/tests/api/transporttestsupport.cpp
)
cmake_language(DEFER CALL target_include_directories gui_monitor_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/api)
# Stand-in instances that really transfer.
list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/monitorstandin_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/monitorscenarios_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/monitorscale_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/soloinstance.cpp
  ${CMAKE_SOURCE_DIR}/tests/server/transfertestpair.cpp
)
cmake_language(DEFER CALL target_link_libraries gui_monitor_tests PRIVATE test_support)
cmake_language(DEFER CALL add_dependencies gui_monitor_tests velmorant-embedded-server)
# The scale test runs on its own with the server tests; the quick run of the binary skips it.
cmake_language(DEFER CALL add_test NAME gui_monitor_scale
  COMMAND gui_monitor_tests --gtest_brief=1 --gtest_filter=MonitorScale.*)
cmake_language(DEFER CALL set_tests_properties gui_monitor_scale PROPERTIES LABELS server TIMEOUT 900
  ENVIRONMENT "VELMORANT_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QT_QPA_PLATFORM=offscreen;VELMORANT_SCALE_TESTS=1")
cmake_language(DEFER CALL velmorant_sanitizer_env gui_monitor_scale)
