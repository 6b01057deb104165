list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../guitestapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/diagnosticsfixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connectiontest_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connectiontestdialog_test.cpp
)
# The tests run against the embedded server and stand-in instances.
cmake_language(DEFER CALL target_link_libraries gui_diagnostics_tests PRIVATE test_support)
cmake_language(DEFER CALL add_dependencies gui_diagnostics_tests velmorant-embedded-server)
cmake_language(DEFER CALL target_include_directories gui_diagnostics_tests PRIVATE ${CMAKE_BINARY_DIR}/gui/velmorant_gui_autogen/include)
