# The file browser: connection thread, model, requests.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/apiconnectionthread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browserdragpayload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowseritem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowsermodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowsernavigation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowseroperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fileslistrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesmodelsizerequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listingcache.cpp
)
