# Shared widgets of the client: dialogs and their parts.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/buttonmark.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogbanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialoggeometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exportsettingsdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gettextdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/messagedialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modaldimmer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/overwritedialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scrollablepropertywidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/smalldialogframe.cpp
)
