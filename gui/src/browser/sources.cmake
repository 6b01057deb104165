# The file browser: connection thread, connection registry, model, requests, view, drag and drop,
# the send side's lists, the breadcrumb bar.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/apiconnectionthread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/apiselectionmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/breadcrumbbar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/breadcrumbedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/breadcrumblabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/breadcrumbwidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browserdragpayload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browserdragpixmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browserdrophandler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browserhoverexpander.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowseractions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowserdragdrop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowseritem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowseritemdelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowsermodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowsernavigation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowseroperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowserproxymodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowserrefresh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowsertreeview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesdatafromurls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fileslistrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesmodelsizerequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesproxymodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filessizelabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filestreeview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filetreepaddinglabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/indexordering.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listingcache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/models.cpp
)
