# sources (paths from the project's root) that a unity batch cannot take
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/unity_skip.txt QW_UNITY_SKIP REGEX "^[^#]")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/unity_skip.txt)

# qw_unity_skip(files...): the listed ones among them are compiled alone
function(qw_unity_skip)
  foreach(f ${ARGN})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
    if(rel IN_LIST QW_UNITY_SKIP)
      set_source_files_properties(${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# qw_library(name DEPS ... [QT]): a static library made of every source of the
# calling folder (sub-folders listed in SUBDIRS are taken too).
function(qw_library name)
  cmake_parse_arguments(A "QT" "" "DEPS;SUBDIRS;PRIVATE_DEPS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(d ${A_SUBDIRS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h)
  endforeach()
  file(GLOB files CONFIGURE_DEPENDS ${globs})
  set(cpps ${files})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(NOT cpps)
    # a library whose sources are still to come
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "")
    list(APPEND files ${empty})
  endif()
  add_library(${name} STATIC ${files})
  qw_unity_skip(${cpps})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC OFF)
  endif()
endfunction()

# qw_test(name LABEL core|gui|gl DEPS ...): one test program of a tests/ folder
function(qw_test name)
  cmake_parse_arguments(A "QT" "LABEL" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  qw_unity_skip(${srcs})
  # a test's own code at -O1 in the optimised builds: a third less compile
  # time, and a test spends its time in the libraries, which stay at -O2
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O1>)
  target_link_libraries(${name} PRIVATE ${A_DEPS} qw_test_main GTest::gtest GTest::gmock)
  add_dependencies(${name} qw_data)
  set_property(GLOBAL APPEND PROPERTY QW_TEST_PROGRAMS_${A_LABEL} ${name})
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  if(QW_SANITIZE)
    # the sanitizers check the libraries the tests drive; in the tests' own
    # code they would add half again to its compile time (the programs still
    # link the runtime: every free and every leak is checked)
    target_compile_options(${name} PRIVATE -fno-sanitize=address,undefined)
  endif()
  if(A_LABEL STREQUAL "gl")
    # GL needs an X server: the whole program runs under its own Xvfb
    find_program(QW_XVFB_RUN xvfb-run)
    if(QW_XVFB_RUN)
      add_test(NAME ${name} COMMAND ${QW_XVFB_RUN} -a $<TARGET_FILE:${name}> WORKING_DIRECTORY ${QW_BIN_DIR})
    else()
      add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${QW_BIN_DIR})
    endif()
    # a whole program in one process is the longest test of a run: it starts first
    set_tests_properties(${name} PROPERTIES LABELS gl COST 100 ENVIRONMENT "QT_QPA_PLATFORM=xcb;${QW_SANITIZER_ENV}")
    return()
  endif()
  # sanitizer options come with the test program (tests/common/test_main.cpp)
  if(QW_TEST_SHARDS GREATER 0)
    # the program in a few processes, each running its share of the tests:
    # a sanitizer build takes most of a second to start a test program
    math(EXPR last "${QW_TEST_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}_shard${i} COMMAND ${name} WORKING_DIRECTORY ${QW_BIN_DIR})
      set_tests_properties(${name}_shard${i} PROPERTIES LABELS ${A_LABEL}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${QW_TEST_SHARDS};GTEST_SHARD_INDEX=${i}")
    endforeach()
  else()
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${QW_BIN_DIR}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${A_LABEL} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
