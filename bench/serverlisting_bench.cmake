# A stand-in's folder listing of 10,000 to 1,000,000 entries against `find -printf` on the same
# folder (needs the test fixture library).
if(TARGET test_support)
  add_executable(serverlisting_bench ${CMAKE_CURRENT_LIST_DIR}/serverlisting_bench.cpp)
  target_link_libraries(serverlisting_bench PRIVATE bench_standin benchmark::benchmark)
  add_dependencies(serverlisting_bench velmorant-embedded-server)
endif()
