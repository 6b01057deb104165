list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fileshashlistmodel_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/integritycheck_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/integritysortproxymodel_test.cpp
)
# The check talks to two stand-in servers.
cmake_language(DEFER CALL target_link_libraries gui_diagnostics_tests PRIVATE test_support)
cmake_language(DEFER CALL add_dependencies gui_diagnostics_tests velmorant-embedded-server)

# Screenshot program for the console and the integrity check (not a test): run it under xvfb-run.
if(NOT TARGET consolegallery)
  add_executable(consolegallery ${CMAKE_CURRENT_LIST_DIR}/consolegallery.cpp)
  target_link_libraries(consolegallery PRIVATE velmorant_gui test_support Qt6::Test)
  target_include_directories(consolegallery PRIVATE ${CMAKE_BINARY_DIR}/gui/velmorant_gui_autogen/include)
  target_compile_definitions(consolegallery PRIVATE VELMORANT_GALLERY_RESOURCES="${VELMORANT_RESOURCES_DIR}")
  set_target_properties(consolegallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
