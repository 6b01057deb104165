# A 100,000-file watch folder: planning a pass and storing its snapshot.
add_executable(watchfolders_bench ${CMAKE_CURRENT_LIST_DIR}/watchfolders_bench.cpp)
target_link_libraries(watchfolders_bench PRIVATE velmorant_gui benchmark::benchmark)
