# The file browser's connections: the connection thread, the per-panel registry and the
# requests that run on a connection.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/apiconnectionthread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/apiselectionmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fileslistrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesmodelsizerequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listingcache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/models.cpp
  ${CMAKE_CURRENT_LIST_DIR}/servercapabilities.cpp
)
