# The live details gallery: both panes on a real, rate-capped transfer between two stand-in
# instances on loopback (not a test; needs the built server).
if(TARGET widgets AND TARGET test_support AND NOT TARGET livedetailsgallery)
  add_executable(livedetailsgallery ${CMAKE_CURRENT_LIST_DIR}/livedetailsgallery.cpp
                                    ${CMAKE_SOURCE_DIR}/tests/server/transfertestpair.cpp)
  target_link_libraries(livedetailsgallery PRIVATE velmorant_gui widgets test_support GTest::gtest)
  target_include_directories(livedetailsgallery PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(livedetailsgallery PRIVATE VELMORANT_GALLERY_RESOURCES="${VELMORANT_RESOURCES_DIR}")
  set_target_properties(livedetailsgallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
