# The rows gallery: screenshots of the transfer list rows and the rate popup in both themes
# (not a test; run under a display or offscreen).
if(TARGET widgets AND NOT TARGET rowsgallery)
  add_executable(rowsgallery ${CMAKE_CURRENT_LIST_DIR}/rowsgallery.cpp)
  target_link_libraries(rowsgallery PRIVATE velmorant_gui widgets)
  target_compile_definitions(rowsgallery PRIVATE VELMORANT_GALLERY_RESOURCES="${VELMORANT_RESOURCES_DIR}")
  set_target_properties(rowsgallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
