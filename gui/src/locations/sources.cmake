# The Locations: record, model, proxy, store and export files, pairing.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/location.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationmodelstore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationproxymodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationnamevalidatorx.cpp
)
