list(APPEND SERVER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/keyedrate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer/dialmessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer/registrationbackoff.cpp
)
