# Server configuration without widgets: the command queue, the sandbox mappings model and the
# editor's rules.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sandboxmappingeditrules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sandboxmappingsmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverconfigrequest.cpp
)
