# What a receiver keeps of an upload link's endless file list: memory and CPU of a stand-in instance
# on loopback (needs the test fixture library and the server tests' hostile sender).
if(TARGET test_support)
  add_executable(incoming_bench ${CMAKE_CURRENT_LIST_DIR}/incoming_bench.cpp
                                ${CMAKE_SOURCE_DIR}/tests/server/hostilesender.cpp
                                ${CMAKE_SOURCE_DIR}/tests/server/hostilepeer.cpp)
  target_link_libraries(incoming_bench PRIVATE test_support apiclient benchmark::benchmark GTest::gtest)
  add_dependencies(incoming_bench velmorant-embedded-server)
endif()
