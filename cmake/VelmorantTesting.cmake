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
  velmorant_tsan_qt(${name})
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

# The client's test binaries share one precompiled header of Qt Core and GoogleTest: the first
# one builds it, the others reuse it, so those headers are parsed once, not per source.
function(velmorant_client_test_pch target)
  get_property(host GLOBAL PROPERTY VELMORANT_CLIENT_TEST_PCH)
  if(host)
    target_precompile_headers(${target} REUSE_FROM ${host})
  else()
    target_precompile_headers(${target} PRIVATE <QtCore> <gtest/gtest.h> <gmock/gmock.h>)
    set_property(GLOBAL PROPERTY VELMORANT_CLIENT_TEST_PCH ${target})
  endif()
endfunction()

# Under ThreadSanitizer, <target> runs Qt's hand-overs where the sanitizer can follow them.
function(velmorant_tsan_qt target)
  if(VELMORANT_TSAN)
    target_link_libraries(${target} PRIVATE velmorant_tsan_qt)
  endif()
endfunction()

# Gives the tests the sanitizer options of this build (none without a sanitizer).
function(velmorant_sanitizer_env)
  if(VELMORANT_SANITIZER_ENV)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT ${VELMORANT_SANITIZER_ENV})
  endif()
endfunction()

# Appends to <out> every target defined in <dir> and the folders below it.
function(velmorant_targets_below dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    velmorant_targets_below(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# velmorant_exclude_from_all(<group> <dir> <name regex>): the executables below <dir> whose name
# matches (all of them for an empty regex) leave the default build and are built together by the
# target <group>.
function(velmorant_exclude_from_all group dir regex)
  velmorant_targets_below(${dir} targets)
  set(members)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND (regex STREQUAL "" OR target MATCHES "${regex}"))
      set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
      list(APPEND members ${target})
    endif()
  endforeach()
  add_custom_target(${group})
  if(members)
    add_dependencies(${group} ${members})
  endif()
endfunction()
