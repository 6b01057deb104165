list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../guitestapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/location_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationmodel_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationstore_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exportsettingsdialog_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pairlocationrequest_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setlocationidentitydialog_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationdialog_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connectlinkdialog_test.cpp
)
# Pairing runs against real stand-in servers.
cmake_language(DEFER CALL add_dependencies gui_locations_tests velmorant-embedded-server velmorant-demo-store)
cmake_language(DEFER CALL target_link_libraries gui_locations_tests PRIVATE test_support)
cmake_language(DEFER CALL target_include_directories gui_locations_tests PRIVATE ${CMAKE_BINARY_DIR}/gui/velmorant_gui_autogen/include)

# Screenshot program for the Locations windows (not a test): run it under xvfb-run.
if(NOT TARGET locationsgallery)
  add_executable(locationsgallery ${CMAKE_CURRENT_LIST_DIR}/locationsgallery.cpp)
  target_link_libraries(locationsgallery PRIVATE velmorant_gui)
  target_include_directories(locationsgallery PRIVATE ${CMAKE_BINARY_DIR}/gui/velmorant_gui_autogen/include)
  target_compile_definitions(locationsgallery PRIVATE VELMORANT_GALLERY_RESOURCES="${VELMORANT_RESOURCES_DIR}")
  set_target_properties(locationsgallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
