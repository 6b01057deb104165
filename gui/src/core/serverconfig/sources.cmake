# Server configuration without widgets: the command queue, the sandbox mappings model, the
# editor's rules, the form's change rules, the routes table and its host look-up, the wranglers.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/hostlookup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostresolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sandboxmappingeditrules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sandboxmappingsmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverconfigform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverconfigrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transportroutes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transportroutesmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wranglersmodel.cpp
)
