list(APPEND ARCH_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/logger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/crashlogrecords.cpp
)
