# The transfer monitor: records, status table, list models and proxies. One source file per line.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/alltransferscolumnproxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/alltransfersproxymodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/destination.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationaddress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manifestinfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/overlayicon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recvtransfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recvtransfersmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recvtransfersproxymodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reportingserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/searchtext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfermetrics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfersmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfersproxymodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferstatus.cpp
)
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/eventlog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eventlogrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eventlogwindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manifestfilesrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/monitorid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfercommandrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfersmonitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfersmonitorcommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfersmonitorpublish.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfersrequest.cpp
)
