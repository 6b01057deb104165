# Records and texts without widgets: values that several subsystems share.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/incrementnamesuffix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkurl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logincredentials.cpp
  ${CMAKE_CURRENT_LIST_DIR}/privatestring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sendratestream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statusmessage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderentry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfolderentrystream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchfoldertimer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/makerwebsite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shownpath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tokenmask.cpp
)
