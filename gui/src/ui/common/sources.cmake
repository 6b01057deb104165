# Shared widgets of the client.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/decoratedlineedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/emptylistpage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icontoolbutton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listtreeview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menuplace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/multistate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pagehost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pageregistry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/privatelineedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statuswidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/styleicons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/throbbericonbutton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/userdialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/validatedlineedit.cpp
)
