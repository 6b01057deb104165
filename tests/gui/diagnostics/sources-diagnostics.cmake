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

# Screenshot program for the connection test window (not a test): run it under xvfb-run.
if(NOT TARGET diagnosticsgallery)
  add_executable(diagnosticsgallery ${CMAKE_CURRENT_LIST_DIR}/diagnosticsgallery.cpp ${CMAKE_CURRENT_LIST_DIR}/diagnosticsfixture.cpp)
  target_link_libraries(diagnosticsgallery PRIVATE velmorant_gui test_support)
  target_include_directories(diagnosticsgallery PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests ${CMAKE_BINARY_DIR}/gui/velmorant_gui_autogen/include)
  target_compile_definitions(diagnosticsgallery PRIVATE VELMORANT_GALLERY_RESOURCES="${VELMORANT_RESOURCES_DIR}")
  set_target_properties(diagnosticsgallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests AUTOMOC ON)
  add_dependencies(diagnosticsgallery velmorant-embedded-server)
endif()
