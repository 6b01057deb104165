# The breadcrumb bar.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/breadcrumbbar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/breadcrumbedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/breadcrumblabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/breadcrumbwidget.cpp
)
