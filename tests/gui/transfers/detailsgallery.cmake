# The details gallery: screenshots of both transfer details panes in both themes (not a test;
# run under a display or offscreen).
if(TARGET widgets AND NOT TARGET detailsgallery)
  add_executable(detailsgallery ${CMAKE_CURRENT_LIST_DIR}/detailsgallery.cpp)
  target_link_libraries(detailsgallery PRIVATE velmorant_gui widgets)
  target_compile_definitions(detailsgallery PRIVATE VELMORANT_GALLERY_RESOURCES="${VELMORANT_RESOURCES_DIR}")
  set_target_properties(detailsgallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
