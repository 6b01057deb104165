# Theme switch over many windows, against setting the same sheets directly.
add_executable(widgets_bench ${CMAKE_CURRENT_LIST_DIR}/widgets_bench.cpp)
target_link_libraries(widgets_bench PRIVATE widgets benchmark::benchmark)
target_compile_definitions(widgets_bench PRIVATE VELMORANT_RESOURCES_DIR="${VELMORANT_RESOURCES_DIR}")
