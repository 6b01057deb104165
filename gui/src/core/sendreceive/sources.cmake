# Transfer starts: the requests that start one transfer, or one per file, between two servers,
# the page's serial start queue with what it reports about each start, and the legs of watch folders.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/startoutcome.cpp
  ${CMAKE_CURRENT_LIST_DIR}/starttransferfilesonebyonerequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/starttransferrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/starttransferrules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferqueuereports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferrequestparams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferstartqueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderleg.cpp
)
