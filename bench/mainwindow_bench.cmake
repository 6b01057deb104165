# The log view under a flood of status messages, shown and hidden.
if(TARGET velmorant_gui)
  add_executable(mainwindow_bench ${CMAKE_CURRENT_LIST_DIR}/mainwindow_bench.cpp)
  target_link_libraries(mainwindow_bench PRIVATE velmorant_gui benchmark::benchmark)
  target_compile_definitions(mainwindow_bench PRIVATE VELMORANT_RESOURCES_DIR="${VELMORANT_RESOURCES_DIR}")
endif()
