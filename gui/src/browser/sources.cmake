# File browser: the send side's lists, the breadcrumb bar and the drag-and-drop helpers.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/breadcrumbbar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/breadcrumbedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/breadcrumblabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/breadcrumbwidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browserdragpayload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesdatafromurls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesproxymodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filessizelabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filestreeview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filetreepaddinglabel.cpp
)
