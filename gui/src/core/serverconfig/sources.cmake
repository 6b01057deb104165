# Server configuration: requests, models and the editors' widget-free rules.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sandboxmappingeditrules.cpp
)
