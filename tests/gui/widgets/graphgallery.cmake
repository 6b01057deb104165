# The graph gallery: screenshots of the graph widget in both themes (not a test; run under a display).
if(TARGET widgets AND NOT TARGET graphgallery)
  add_executable(graphgallery ${CMAKE_CURRENT_LIST_DIR}/graphgallery.cpp)
  target_link_libraries(graphgallery PRIVATE velmorant_gui widgets)
  target_compile_definitions(graphgallery PRIVATE VELMORANT_GALLERY_RESOURCES="${VELMORANT_RESOURCES_DIR}")
  set_target_properties(graphgallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
