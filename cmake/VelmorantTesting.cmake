# One test binary per area. Areas list their sources in sources-*.cmake files next to them,
# so several areas of work can add files without touching one shared list.
find_package(GTest REQUIRED)

# velmorant_test_binary(<name> LABEL <label> [GUI] SOURCES ... LIBS ...)
function(velmorant_test_binary name)
  cmake_parse_arguments(T "GUI" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set(env "VELMORANT_BIN_DIR=${CMAKE_BINARY_DIR}/bin" "VELMORANT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(T_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "${env}" TIMEOUT 900)
  velmorant_sanitizer_env(${name})
endfunction()

# Gives the tests the sanitizer options of this build (none without a sanitizer).
function(velmorant_sanitizer_env)
  if(VELMORANT_SANITIZER_ENV)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT ${VELMORANT_SANITIZER_ENV})
  endif()
endfunction()
