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
  target_link_libraries(${name} PRIVATE ${A_DEPS} qw_test_main GTest::gtest GTest::gmock)
  add_dependencies(${name} qw_data)
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${QW_BIN_DIR}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${A_LABEL} ENVIRONMENT "${env}")
endfunction()
