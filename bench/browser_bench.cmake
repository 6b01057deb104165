# A folder of 100,000 files listed into the browser model from a stand-in instance.
if(TARGET test_support AND TARGET velmorant_gui)
  add_executable(browser_bench ${CMAKE_CURRENT_LIST_DIR}/browser_bench.cpp)
  target_link_libraries(browser_bench PRIVATE test_support velmorant_gui benchmark::benchmark)
  add_dependencies(browser_bench velmorant-embedded-server)
endif()
