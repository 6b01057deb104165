# Transfer starts: the requests that start one transfer, or one per file, between two servers,
# the page's serial start queue with what it reports about each start, the legs of watch folders,
# and the test transfers' generated files with the short file commands behind them.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/folderwriteaccess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkkinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverfilejobs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverfilerequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startoutcome.cpp
  ${CMAKE_CURRENT_LIST_DIR}/starttransferfilesonebyonerequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/starttransfermanifest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/starttransferrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/starttransferrules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testfilejobs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testtransferaction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testtransferitem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferqueuereports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferrequestparams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferstartqueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderleg.cpp
)
