# Screenshot program for the transfers page, summary, graph, links page and log (not a test): run
# it under xvfb-run.
if(NOT TARGET pagesgallery)
  add_executable(pagesgallery ${CMAKE_CURRENT_LIST_DIR}/pagesgallery.cpp)
  target_link_libraries(pagesgallery PRIVATE velmorant_gui)
  target_compile_definitions(pagesgallery PRIVATE VELMORANT_GALLERY_RESOURCES="${VELMORANT_RESOURCES_DIR}")
endif()
