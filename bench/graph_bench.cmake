if(TARGET velmorant_gui)
  add_executable(graph_bench ${CMAKE_CURRENT_LIST_DIR}/graph_bench.cpp)
  target_link_libraries(graph_bench PRIVATE velmorant_gui benchmark::benchmark)
endif()
