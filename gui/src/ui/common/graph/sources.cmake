# Shared widgets of the client: the graph widget, its axes and strips.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/graphaxis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphstriprenderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphwidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphwidgetseries.cpp
)
