list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/connectionconsole_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/consoletext_test.cpp
)
# The console talks to a stand-in server.
cmake_language(DEFER CALL target_link_libraries gui_diagnostics_tests PRIVATE test_support)
cmake_language(DEFER CALL add_dependencies gui_diagnostics_tests velmorant-embedded-server)
