# The watch-folders page, its list and the automation dialog: offscreen, and against two stand-in
# instances for registration, pairing and deletion.
list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/pagefixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderautomationdialog_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderslist_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderspage_test.cpp
)
cmake_language(DEFER CALL target_include_directories gui_watchfolders_tests PRIVATE
  ${CMAKE_BINARY_DIR}/gui/velmorant_gui_autogen/include)

# Screenshot program for the page and the automation dialog (not a test): run it under xvfb-run.
if(NOT TARGET watchfoldersgallery)
  add_executable(watchfoldersgallery ${CMAKE_CURRENT_LIST_DIR}/watchfoldersgallery.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pagefixture.cpp)
  target_link_libraries(watchfoldersgallery PRIVATE velmorant_gui)
  target_include_directories(watchfoldersgallery PRIVATE ${CMAKE_BINARY_DIR}/gui/velmorant_gui_autogen/include
    ${CMAKE_CURRENT_LIST_DIR})
  target_compile_definitions(watchfoldersgallery PRIVATE VELMORANT_GALLERY_RESOURCES="${VELMORANT_RESOURCES_DIR}")
  set_target_properties(watchfoldersgallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
