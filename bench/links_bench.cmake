# The links page: 1,000 shared folders on 10 stand-in servers listed and merged into the page,
# and the merge of 10 replies against building the same rows in one reset.
if(TARGET test_support AND TARGET velmorant_gui)
  add_executable(links_bench ${CMAKE_CURRENT_LIST_DIR}/links_bench.cpp)
  target_link_libraries(links_bench PRIVATE test_support velmorant_gui benchmark::benchmark)
  add_dependencies(links_bench velmorant-embedded-server)
endif()
