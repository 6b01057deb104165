# Status line messages: cost per message over many rounds of messages and a clear.
if(TARGET velmorant_gui)
  add_executable(statuswidget_bench ${CMAKE_CURRENT_LIST_DIR}/statuswidget_bench.cpp)
  target_link_libraries(statuswidget_bench PRIVATE velmorant_gui benchmark::benchmark)
endif()
