list(APPEND SERVER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/commandparameters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/configstore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filetree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folderlisting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/helddescriptor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jsonsecrets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sandbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linksession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tokenstore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/useraccess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands/configcommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands/filesystemcommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands/synccommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands/tokencommands.cpp
)
