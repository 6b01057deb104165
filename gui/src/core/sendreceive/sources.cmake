# Transfer starts: the requests that start one transfer, or one per file, between two servers,
# and the legs of watch folders.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/starttransferfilesonebyonerequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/starttransferrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/starttransferrules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderleg.cpp
)
