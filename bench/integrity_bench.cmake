# The integrity check's comparison model over 100,000 files: set, sort by each column, verdict.
add_executable(integrity_bench ${CMAKE_CURRENT_LIST_DIR}/integrity_bench.cpp)
target_link_libraries(integrity_bench PRIVATE velmorant_core benchmark::benchmark)
