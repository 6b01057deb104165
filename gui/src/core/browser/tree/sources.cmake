# The file browser's tree model, its items, proxy and ordering.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/browserhoverexpander.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowseritem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowserlisting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowsermodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowsernavigation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowseroperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filebrowserproxymodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filenameranks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/indexordering.cpp
)
