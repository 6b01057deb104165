# A later start of the real client, from process start to its main window shown.
if(TARGET client_run AND TARGET velmorant)
  add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
  target_link_libraries(startup_bench PRIVATE client_run benchmark::benchmark)
  add_dependencies(startup_bench velmorant velmorant-embedded-server)
endif()
