# Server configuration without widgets: the command queue and the sandbox mappings model.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sandboxmappingsmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverconfigrequest.cpp
)
