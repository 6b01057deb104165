# The actions gallery: the transfers page's menus, the summary and the tray popup over a real,
# rate-capped transfer between two stand-in instances on loopback, which it suspends, resumes and
# deletes through the page's menu (not a test; needs the built server).
if(TARGET widgets AND TARGET test_support AND NOT TARGET actionsgallery)
  add_executable(actionsgallery ${CMAKE_CURRENT_LIST_DIR}/actionsgallery.cpp
                                ${CMAKE_SOURCE_DIR}/tests/server/transfertestpair.cpp)
  target_link_libraries(actionsgallery PRIVATE velmorant_gui widgets test_support GTest::gtest)
  target_include_directories(actionsgallery PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(actionsgallery PRIVATE VELMORANT_GALLERY_RESOURCES="${VELMORANT_RESOURCES_DIR}")
  set_target_properties(actionsgallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
