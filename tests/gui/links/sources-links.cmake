list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../guitestapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkcreation_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkdialogs_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkmessages_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkmodels_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkrequests_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkspagefixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkviews_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sharedlinkinfo_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sharedlinkswidget_test.cpp
)
# The link requests and the links page run against real stand-in servers.
cmake_language(DEFER CALL add_dependencies gui_links_tests velmorant-embedded-server)
cmake_language(DEFER CALL target_include_directories gui_links_tests PRIVATE ${CMAKE_BINARY_DIR}/gui/velmorant_gui_autogen/include)

# Screenshot program for the link message dialogs (not a test): run it under xvfb-run.
if(NOT TARGET linksgallery)
  add_executable(linksgallery ${CMAKE_CURRENT_LIST_DIR}/linksgallery.cpp)
  target_link_libraries(linksgallery PRIVATE velmorant_gui)
  target_include_directories(linksgallery PRIVATE ${CMAKE_BINARY_DIR}/gui/velmorant_gui_autogen/include)
  target_compile_definitions(linksgallery PRIVATE VELMORANT_GALLERY_RESOURCES="${VELMORANT_RESOURCES_DIR}")
  set_target_properties(linksgallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
