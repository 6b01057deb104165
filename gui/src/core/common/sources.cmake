# Services without widgets: background requests, the one login and command cycle, the local server, the status hub, the
# client's identity and the seams the windows fill.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/apphelpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asyncapirequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clientinfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clientlicenses.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commandcycle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commandqueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commandthread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/damagedcopy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/embeddedserverlaunch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instancechannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instancelock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/localserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logfiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ownlinks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/privatefile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quitsignals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverlogin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serversettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sleepinhibitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startupsettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statushub.cpp
  ${CMAKE_CURRENT_LIST_DIR}/storestatus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/volumes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ownercalls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wakeupchannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wholestore.cpp
)

# The licence texts of the shipped components come from the system's package copyright files.
set(client_licence_texts ${CMAKE_CURRENT_BINARY_DIR}/generated/clientlicensetexts.cpp)
add_custom_command(
  OUTPUT ${client_licence_texts}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${client_licence_texts} -P ${CMAKE_CURRENT_LIST_DIR}/writeclientlicenses.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/writeclientlicenses.cmake
          /usr/share/doc/libssl3/copyright /usr/share/doc/libqt6core6/copyright
          /usr/share/doc/zlib1g/copyright /usr/share/doc/libboost-filesystem1.74.0/copyright
          /usr/share/doc/rapidjson-dev/copyright /usr/share/doc/fonts-roboto-unhinted/copyright
  COMMENT "Collecting the licence texts of the shipped components")
list(APPEND GUI_SOURCES ${client_licence_texts})
