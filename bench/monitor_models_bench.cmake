if(TARGET velmorant_gui)
  add_executable(monitor_models_bench ${CMAKE_CURRENT_LIST_DIR}/monitor_models_bench.cpp)
  target_link_libraries(monitor_models_bench PRIVATE velmorant_gui benchmark::benchmark)
endif()
