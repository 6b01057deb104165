if(TARGET velmorant_gui)
  add_executable(transferspage_bench ${CMAKE_CURRENT_LIST_DIR}/transferspage_bench.cpp)
  target_link_libraries(transferspage_bench PRIVATE velmorant_gui benchmark::benchmark)
endif()
