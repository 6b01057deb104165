if(TARGET velmorant_gui)
  add_executable(monitor_merge_bench ${CMAKE_CURRENT_LIST_DIR}/monitor_merge_bench.cpp)
  target_link_libraries(monitor_merge_bench PRIVATE velmorant_gui benchmark::benchmark)
endif()
