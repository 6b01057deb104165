if(TARGET velmorant_gui)
  add_executable(monitor_scale_bench ${CMAKE_CURRENT_LIST_DIR}/monitor_scale_bench.cpp)
  target_link_libraries(monitor_scale_bench PRIVATE velmorant_gui benchmark::benchmark)
endif()
