list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/mainwindowtestapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindow_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logwidget_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/navbarwidget_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/welcomepage_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/activetransfers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trayicon_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/softwarelicensesdialog_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settingsdialog_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainwindowlinks_test.cpp
)
# The settings and link tests run the real embedded server and a TLS stand-in instance.
cmake_language(DEFER CALL add_dependencies gui_mainwindow_tests velmorant-embedded-server)
# The dialog tests reach the dialogs' designer forms.
cmake_language(DEFER CALL target_include_directories gui_mainwindow_tests PRIVATE
               ${CMAKE_BINARY_DIR}/gui/velmorant_gui_autogen/include)
# The test application loads the drawn images and fonts from the run-time resource folder.
cmake_language(DEFER CALL target_compile_definitions gui_mainwindow_tests PRIVATE
               VELMORANT_TEST_RESOURCES="${VELMORANT_RESOURCES_DIR}")

# Screenshot program for the main window (not a test): run it under xvfb-run.
if(NOT TARGET mainwindowgallery)
  add_executable(mainwindowgallery ${CMAKE_CURRENT_LIST_DIR}/mainwindowgallery.cpp)
  target_link_libraries(mainwindowgallery PRIVATE velmorant_gui)
  target_compile_definitions(mainwindowgallery PRIVATE VELMORANT_GALLERY_RESOURCES="${VELMORANT_RESOURCES_DIR}")
endif()
