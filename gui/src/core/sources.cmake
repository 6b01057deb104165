# Services without widgets.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/apphelpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asyncapirequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/embeddedserverlaunch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/localserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statushub.cpp
)
