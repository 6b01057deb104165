# Many small files between two stand-in instances on loopback, against `tar | tar` and an rsync
# daemon on the same data (needs the test fixture library).
if(TARGET test_support)
  add_executable(smallfiles_bench ${CMAKE_CURRENT_LIST_DIR}/smallfiles_bench.cpp)
  target_link_libraries(smallfiles_bench PRIVATE bench_standin benchmark::benchmark)
  add_dependencies(smallfiles_bench velmorant-embedded-server)
endif()
