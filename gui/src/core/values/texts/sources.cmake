# Texts for sizes, rates, durations and tooltips.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bytesize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formatduration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ratetext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tooltiptext.cpp
)
