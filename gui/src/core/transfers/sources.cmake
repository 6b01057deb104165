# The transfer details: summary, user data, file list and event log models, graph texts.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bottleneckname.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktopfolderopener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eventdetailstext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eventlogmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fileslistfilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fileslistmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filtervaluecounts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filtervalues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/monitoredlocations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recvfilelist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recvtransferstatsmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selectiontext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferactions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfergraphtexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferstatsmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/userdatamodel.cpp
)
