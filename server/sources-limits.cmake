list(APPEND SERVER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/loginslots.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loginthrottle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/peerwarnings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rollinglog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cutforlog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utf8text.cpp
)
