# Stand-ins for subsystems not built yet; each goes when its real class lands.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/syncfolderscheduler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfersmonitor.cpp
)
