# The transfer details panes with their views, delegates and graphs.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/allitemdelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/buttonhoverstate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/detailspanesetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/detailstreeviewbase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eventitemdelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filtercombo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/itemdelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progressgroove.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recvitemdelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recvtransferdetailswidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recvtransferstatsitemdelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serversfilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statusitemcolour.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfercontrols.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferdetailswidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferrowstyle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferstatsitemdelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferstreeview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferswidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfervaluefilters.cpp
)
