# getServerInfo round trips against a stand-in instance (needs the test fixture library).
if(TARGET test_support)
  add_executable(server_bench ${CMAKE_CURRENT_LIST_DIR}/server_bench.cpp)
  target_link_libraries(server_bench PRIVATE test_support apiclient benchmark::benchmark)
  add_dependencies(server_bench velmorant-embedded-server)
endif()
