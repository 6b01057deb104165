# Shared links: the listed link record, the list, delete, update and create requests, and the
# link messages.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/createdownloadlinkrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/createuploadlinkrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deletelinksrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/getlinksrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkchoices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkmessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkpassword.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkrequestwait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sharedlinkinfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updatelinkrequest.cpp
)
