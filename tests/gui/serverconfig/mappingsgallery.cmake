# Screenshots of the sandbox mappings view in both themes (not a test; run it under a display:
# xvfb-run -a build/tests/mappingsgallery <folder>).
if(TARGET widgets AND NOT TARGET mappingsgallery)
  add_executable(mappingsgallery ${CMAKE_CURRENT_LIST_DIR}/mappingsgallery.cpp)
  target_link_libraries(mappingsgallery PRIVATE velmorant_gui widgets)
  target_compile_definitions(mappingsgallery PRIVATE VELMORANT_GALLERY_RESOURCES="${VELMORANT_RESOURCES_DIR}")
  set_target_properties(mappingsgallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests AUTOMOC ON)
endif()
