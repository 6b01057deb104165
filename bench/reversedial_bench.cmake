# Reverse dial against forward dial between two paired stand-in instances on loopback (needs the
# test fixture library and the transfer pair of the server tests, which reports through GoogleTest).
if(TARGET test_support)
  add_executable(reversedial_bench ${CMAKE_CURRENT_LIST_DIR}/reversedial_bench.cpp
                                   ${CMAKE_SOURCE_DIR}/tests/server/transfertestpair.cpp)
  target_link_libraries(reversedial_bench PRIVATE test_support apiclient benchmark::benchmark GTest::gtest)
  add_dependencies(reversedial_bench velmorant-embedded-server)
endif()
