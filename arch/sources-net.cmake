list(APPEND ARCH_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/netaddress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/socket.cpp
)
