# Adding paths one by one to the send side's files list.
add_executable(filesmodel_bench ${CMAKE_CURRENT_LIST_DIR}/filesmodel_bench.cpp)
target_link_libraries(filesmodel_bench PRIVATE velmorant_gui benchmark::benchmark)
