# Transfer starts between two stand-in instances and the duplicate check over large manifests
# (needs the client library and the test fixture library).
if(TARGET velmorant_gui AND TARGET test_support)
  add_executable(transferstart_bench ${CMAKE_CURRENT_LIST_DIR}/transferstart_bench.cpp)
  target_link_libraries(transferstart_bench PRIVATE velmorant_gui test_support benchmark::benchmark)
  add_dependencies(transferstart_bench velmorant-embedded-server)
endif()
