# Records and texts without widgets.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/linkurl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logincredentials.cpp
  ${CMAKE_CURRENT_LIST_DIR}/privatestring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sendratestream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statusmessage.cpp
)
