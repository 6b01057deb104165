# The Locations: record, model, proxy, store and export files, the manager page, pairing.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/certificatesummary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connectlinkdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/editordialogsize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/focuswatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/identityfetcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkidentity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/location.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationeditorlistview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationeditorwidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationmodelstore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationproxymodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locationnamevalidatorx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pairlocationrequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setlocationidentitydialog.cpp
)
