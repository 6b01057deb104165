# The configuration queue against stand-in servers, the sandbox mappings model and its view.
list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../guitestapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverconfigrequest_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sandboxmappingsmodel_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sandboxmappingsview_test.cpp
)
cmake_language(DEFER CALL add_dependencies gui_serverconfig_tests velmorant-embedded-server)
cmake_language(DEFER CALL target_link_libraries gui_serverconfig_tests PRIVATE test_support)
include(${CMAKE_CURRENT_LIST_DIR}/mappingsgallery.cmake)
