# Stand-ins for pages and parts of subsystems not built yet. One class per file pair.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sendreceivewidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sharedlinkswidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferssummarywidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferstraywidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferswidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderswidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/placeholderpage.cpp
)
