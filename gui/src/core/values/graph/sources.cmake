# The graph's data sets and their reductions, without widgets.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/graphdataset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdecimation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphdownsampleddataset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphflagruns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphparallel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphreduction.cpp
)
