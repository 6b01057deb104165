# Server configuration windows: the sandbox mappings view.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sandboxmappingsview.cpp
)
