# Services without widgets.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/apphelpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asyncapirequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/embeddedserverlaunch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/localserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statushub.cpp
)
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/instancechannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instancelock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logfiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/privatefile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quitsignals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serversettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sleepinhibitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startupsettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/volumes.cpp
)
