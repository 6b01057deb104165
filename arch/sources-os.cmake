list(APPEND ARCH_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/secret.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/textutil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/systeminfo.cpp
)
list(APPEND ARCH_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/folders.cpp
)
list(APPEND ARCH_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/process.cpp)
list(APPEND ARCH_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/redaction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/crashlogger.cpp
)
