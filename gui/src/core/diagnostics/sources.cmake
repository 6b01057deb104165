# Diagnostics without widgets: the connection test (its thread, stages, test transfers and
# report), the integrity check's comparison and report, and the connection console.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/connectionconsole.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connectiontest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/consolehistory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/consoletext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fileshashlistmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/integrityreport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/integritysortproxymodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/localsnapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reachability.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rowcomparison.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serverdetails.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testtransfercleanup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testtransferrunner.cpp
)
