# The file browser: connection thread, model, requests, view.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/apiconnectionthread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowseractions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browserdragpayload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowseritem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowseritemdelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowsermodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowsernavigation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowseroperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowserproxymodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowserrefresh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowsertreeview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fileslistrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesmodelsizerequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/indexordering.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listingcache.cpp
)
