# The discovery gallery: screenshots of the discovery dialog over stand-in servers on loopback,
# in both themes (not a test; run under a display).
if(TARGET test_support AND NOT TARGET discoverygallery)
  add_executable(discoverygallery ${CMAKE_CURRENT_LIST_DIR}/discoverygallery.cpp)
  target_link_libraries(discoverygallery PRIVATE velmorant_gui test_support)
  target_include_directories(discoverygallery PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_BINARY_DIR}/gui/velmorant_gui_autogen/include)
  target_compile_definitions(discoverygallery PRIVATE VELMORANT_GALLERY_RESOURCES="${VELMORANT_RESOURCES_DIR}")
  set_target_properties(discoverygallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(discoverygallery velmorant-embedded-server)
endif()
