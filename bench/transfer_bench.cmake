# Throughput of one transfer between two stand-in instances on loopback, against cat and a raw
# socket copy of the same file (needs the test fixture library).
if(TARGET test_support)
  add_executable(transfer_bench ${CMAKE_CURRENT_LIST_DIR}/transfer_bench.cpp)
  target_link_libraries(transfer_bench PRIVATE bench_standin benchmark::benchmark)
  add_dependencies(transfer_bench velmorant-embedded-server)
endif()
