# Screenshot program for the server configuration window and the wranglers editor (not a test):
# run it under xvfb-run; it starts a stand-in server of its own.
if(NOT TARGET configgallery)
  add_executable(configgallery ${CMAKE_CURRENT_LIST_DIR}/configgallery.cpp)
  target_link_libraries(configgallery PRIVATE velmorant_gui test_support)
  target_compile_definitions(configgallery PRIVATE VELMORANT_GALLERY_RESOURCES="${VELMORANT_RESOURCES_DIR}")
  set_target_properties(configgallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests AUTOMOC ON)
endif()
