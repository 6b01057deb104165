list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/apptestapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/application_test.cpp
)
# A listener that never answers stands in for a stalled server.
cmake_language(DEFER CALL target_link_libraries gui_app_tests PRIVATE test_support)
