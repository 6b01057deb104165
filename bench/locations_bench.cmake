# The Location list at 1,000 entries: store read and write, lookups by id, proxy sort.
add_executable(locations_bench ${CMAKE_CURRENT_LIST_DIR}/locations_bench.cpp)
target_link_libraries(locations_bench PRIVATE velmorant_gui benchmark::benchmark)
