if(TARGET velmorant_gui)
  add_executable(transferdetails_bench ${CMAKE_CURRENT_LIST_DIR}/transferdetails_bench.cpp)
  target_link_libraries(transferdetails_bench PRIVATE velmorant_gui benchmark::benchmark)
endif()
