# Sorting 100,000 browser rows through the proxy, and refreshing an expanded tree of 10,000 rows.
if(TARGET test_support AND TARGET velmorant_gui)
  add_executable(browserview_bench ${CMAKE_CURRENT_LIST_DIR}/browserview_bench.cpp)
  target_link_libraries(browserview_bench PRIVATE test_support velmorant_gui benchmark::benchmark)
  add_dependencies(browserview_bench velmorant-embedded-server)
endif()
