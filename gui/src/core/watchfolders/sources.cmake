# Watch folders without widgets: the scheduler and its sync pass, the planner, its paths, the
# store and the timing rules.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/pathindex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/syncexpiry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/syncfolderscheduler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/syncpass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/syncpaths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/syncplanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderstore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfoldertiming.cpp
)
