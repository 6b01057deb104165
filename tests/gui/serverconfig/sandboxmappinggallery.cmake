# Screenshot program for the sandbox mapping editor (not a test): run it under xvfb-run.
if(NOT TARGET sandboxmappinggallery)
  add_executable(sandboxmappinggallery ${CMAKE_CURRENT_LIST_DIR}/sandboxmappinggallery.cpp)
  target_link_libraries(sandboxmappinggallery PRIVATE velmorant_gui)
  target_compile_definitions(sandboxmappinggallery PRIVATE VELMORANT_GALLERY_RESOURCES="${VELMORANT_RESOURCES_DIR}")
  set_target_properties(sandboxmappinggallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
