# A later start of the real client, from process start to its main window shown, and to its first
# window mapped on an X server of its own beside a minimal Qt Widgets program.
if(TARGET client_run AND TARGET velmorant)
  find_library(XCB_LIBRARY xcb)
  add_executable(minimalwindow ${CMAKE_CURRENT_LIST_DIR}/minimalwindow.cpp)
  target_link_libraries(minimalwindow PRIVATE Qt6::Widgets)
  add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
  target_link_libraries(startup_bench PRIVATE client_run benchmark::benchmark ${XCB_LIBRARY})
  add_dependencies(startup_bench velmorant velmorant-embedded-server minimalwindow)
endif()
