list(APPEND ARCH_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/mutex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/jsonnode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/jsonreader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/jsonchunkmemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/jsonwriter.cpp
)
