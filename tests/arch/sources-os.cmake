list(APPEND ARCH_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/secret_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/textutil_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/time_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/redaction_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crashlogger_test.cpp
)

# Small programs that the process and crash tests start as children.
add_executable(arch_childprobe ${CMAKE_CURRENT_LIST_DIR}/childprobe.cpp)
add_executable(arch_crashprobe ${CMAKE_CURRENT_LIST_DIR}/crashprobe.cpp)
target_link_libraries(arch_crashprobe PRIVATE arch)
set_target_properties(arch_childprobe arch_crashprobe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/process_test.cpp PROPERTIES
  COMPILE_DEFINITIONS "CHILDPROBE_PATH=\"$<TARGET_FILE:arch_childprobe>\"")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/crashlogger_test.cpp PROPERTIES
  COMPILE_DEFINITIONS "CRASHPROBE_PATH=\"$<TARGET_FILE:arch_crashprobe>\"")
# The test binary is made after this list is read.
cmake_language(DEFER CALL add_dependencies arch_tests arch_childprobe arch_crashprobe)
