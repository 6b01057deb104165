# Diagnostics without widgets: the integrity check's comparison and the connection console.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/connectionconsole.cpp
  ${CMAKE_CURRENT_LIST_DIR}/consolehistory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/consoletext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fileshashlistmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/integrityreport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rowcomparison.cpp
)
