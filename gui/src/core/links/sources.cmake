# Shared links: the listed link record, the list, delete, update and create requests, the link
# messages, and the models and filter of the links page.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/connectionhash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/createdownloadlinkrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/createuploadlinkrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deletelinksrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/downloadlinkitem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/downloadlinksmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/getlinksrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkcelltext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkchoices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkcopytext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkmessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkpassword.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkrequestwait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linksfilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linksmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linktimelimit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sharedlinkinfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updatelinkrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uploadlinkitem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uploadlinksmodel.cpp
)
