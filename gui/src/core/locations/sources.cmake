# The Locations: record, model, proxy, store and export files, pairing, discovery on the
# local network.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/certificatesummary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/discoverydatagram.cpp
  ${CMAKE_CURRENT_LIST_DIR}/focuswatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/identityfetcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/location.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationcount.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationmodeledits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationmodelexport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationmodelstore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationnamevalidatorx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationproxymodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pairingonrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pairlocationrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverdiscovery.cpp
)
