add_executable(json_bench ${CMAKE_CURRENT_LIST_DIR}/json_bench.cpp)
target_link_libraries(json_bench PRIVATE arch benchmark::benchmark)
target_include_directories(json_bench PRIVATE ${RAPIDJSON_INCLUDE})
