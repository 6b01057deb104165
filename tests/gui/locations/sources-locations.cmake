list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/locationstestapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/location_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationmodel_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationstore_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exportsettingsdialog_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pairlocationrequest_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setlocationidentitydialog_test.cpp
)
# Pairing runs against real stand-in servers.
cmake_language(DEFER CALL add_dependencies gui_locations_tests velmorant-embedded-server)
cmake_language(DEFER CALL target_link_libraries gui_locations_tests PRIVATE test_support)
