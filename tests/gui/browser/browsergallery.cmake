# The browser gallery: screenshots of the file browser on a stand-in's folder and of its empty
# states, in both themes (not a test; run under a display).
if(TARGET widgets AND TARGET test_support AND NOT TARGET browsergallery)
  add_executable(browsergallery ${CMAKE_CURRENT_LIST_DIR}/browsergallery.cpp ${CMAKE_CURRENT_LIST_DIR}/browsertestsupport.cpp)
  target_link_libraries(browsergallery PRIVATE velmorant_gui widgets test_support)
  target_include_directories(browsergallery PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(browsergallery PRIVATE VELMORANT_GALLERY_RESOURCES="${VELMORANT_RESOURCES_DIR}")
  set_target_properties(browsergallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(browsergallery velmorant-embedded-server)
endif()
