# A drop of 1,000 files between two stand-in instances, through the preview to the transfer id
# (needs the client library and the test fixture library).
if(TARGET velmorant_gui AND TARGET test_support)
  add_executable(sendreceive_bench ${CMAKE_CURRENT_LIST_DIR}/sendreceive_bench.cpp)
  target_link_libraries(sendreceive_bench PRIVATE velmorant_gui test_support benchmark::benchmark)
  add_dependencies(sendreceive_bench velmorant-embedded-server)
endif()
