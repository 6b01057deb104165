# Drop handling, the send side's lists, their views and the breadcrumb bar.
list(APPEND GUI_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/breadcrumb_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browserdrop_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browserviewdrop_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesmodel_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesviews_test.cpp
)

# Screenshots of the breadcrumb bar and the send files view in both themes (not a test; run it
# under a display: xvfb-run -a build/tests/sendlistgallery <folder>).
if(TARGET widgets AND NOT TARGET sendlistgallery)
  add_executable(sendlistgallery ${CMAKE_CURRENT_LIST_DIR}/sendlistgallery.cpp)
  target_link_libraries(sendlistgallery PRIVATE velmorant_gui widgets)
  target_compile_definitions(sendlistgallery PRIVATE VELMORANT_GALLERY_RESOURCES="${VELMORANT_RESOURCES_DIR}")
  set_target_properties(sendlistgallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests AUTOMOC ON)
endif()
