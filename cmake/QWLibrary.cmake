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

# CI's sanitizer stage (QW_SANITIZED_TWINS): every library gets a twin
# "<name>_asan" compiled from the same sources at -O0 with AddressSanitizer
# and UBSan, and every test program, fuzz harness and the program a twin
# linked from the same objects against the twin libraries, so that the tests'
# own code is compiled once. Twins are built only when asked for
# (qw_sanitized_twins); their tests carry the label "sanitized".
# qw_twin(name [DEFINITIONS ...]): the twin of name, made when the calling
# folder is done (after the folder's own additions to name); DEFINITIONS are
# the twin's alone
function(qw_twin name)
  if(NOT QW_SANITIZED_TWINS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "DEFINITIONS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY QW_TWINS ${name})
  set_property(GLOBAL PROPERTY QW_TWIN_DEFINITIONS_${name} ${A_DEFINITIONS})
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _qw_make_twin [[${name}]])")
endfunction()

function(_qw_make_twin name)
  set(twin ${name}_asan)
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    get_target_property(srcs ${name} SOURCES)
    add_library(${twin} STATIC EXCLUDE_FROM_ALL ${srcs})
    # a folder outside the project is another's headers: read as the system's
    # (as the original reads them), so that their warnings stay theirs
    get_target_property(dirs ${name} INCLUDE_DIRECTORIES)
    if(dirs STREQUAL "dirs-NOTFOUND")
      set(dirs)
    endif()
    foreach(d ${dirs})
      string(FIND "${d}" "${PROJECT_SOURCE_DIR}" in_source)
      string(FIND "${d}" "${PROJECT_BINARY_DIR}" in_binary)
      if(in_source EQUAL 0 OR in_binary EQUAL 0 OR d MATCHES "^\\$<")
        target_include_directories(${twin} PRIVATE "${d}")
      else()
        target_include_directories(${twin} SYSTEM PRIVATE "${d}")
      endif()
    endforeach()
    foreach(p COMPILE_DEFINITIONS COMPILE_OPTIONS INTERFACE_INCLUDE_DIRECTORIES
              INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS AUTOMOC AUTORCC AUTOUIC UNITY_BUILD)
      get_target_property(v ${name} ${p})
      if(NOT v STREQUAL "v-NOTFOUND")
        set_property(TARGET ${twin} PROPERTY ${p} "${v}")
      endif()
    endforeach()
    # a sanitized library is read more often than it is optimised: batches of
    # 16 read the headers half as often
    set_property(TARGET ${twin} PROPERTY UNITY_BUILD_BATCH_SIZE 16)
    target_compile_options(${twin} PRIVATE -O0 -UNDEBUG -UQT_NO_DEBUG -fsanitize=address,undefined -fno-omit-frame-pointer)
  else()
    add_executable(${twin} EXCLUDE_FROM_ALL $<TARGET_OBJECTS:${name}>)
    target_link_options(${twin} PRIVATE -fsanitize=address,undefined)
    add_dependencies(${twin} ${name})
  endif()
  get_property(defs GLOBAL PROPERTY QW_TWIN_DEFINITIONS_${name})
  if(defs)
    target_compile_definitions(${twin} PRIVATE ${defs})
  endif()
endfunction()

# the twins' links and dependencies: those of their originals, each twinned
# target in them replaced by its twin (called once every folder is done)
function(qw_link_twins)
  get_property(twins GLOBAL PROPERTY QW_TWINS)
  foreach(t ${twins})
    foreach(p LINK_LIBRARIES INTERFACE_LINK_LIBRARIES MANUALLY_ADDED_DEPENDENCIES)
      get_target_property(v ${t} ${p})
      if(v STREQUAL "v-NOTFOUND" OR NOT v)
        continue()
      endif()
      set(mapped)
      foreach(item ${v})
        if(item IN_LIST twins)
          set(item ${item}_asan)
        elseif(item MATCHES "^\\$<LINK_ONLY:([A-Za-z0-9_]+)>$" AND CMAKE_MATCH_1 IN_LIST twins)
          set(item "$<LINK_ONLY:${CMAKE_MATCH_1}_asan>")
        endif()
        list(APPEND mapped "${item}")
      endforeach()
      if(p STREQUAL "MANUALLY_ADDED_DEPENDENCIES")
        add_dependencies(${t}_asan ${mapped})
      else()
        set_property(TARGET ${t}_asan PROPERTY ${p} "${mapped}")
      endif()
    endforeach()
  endforeach()
  _qw_check_twins("${twins}")
  get_property(programs GLOBAL PROPERTY QW_TWIN_TESTED)
  add_custom_target(qw_sanitized_twins)
  add_dependencies(qw_sanitized_twins ${programs})
endfunction()

# a property that an original carries and _qw_make_twin does not copy would be
# silently missing from its twin (and one set on the original after its twin
# was made would be too): once every folder is done, every documented target
# property of each original is compared with its twin's, and the configure
# stops at one that the twin lacks. The twin may append to a list (its own
# options after the original's). A twin's own by design: its name and its
# exclusion from all, the links and dependencies (mapped above), the unity
# batch of a library twin, output names; a program's twin is linked from the
# original's objects, so what only compiles them is not its concern.
function(_qw_check_twins twins)
  execute_process(COMMAND ${CMAKE_COMMAND} --help-property-list
    OUTPUT_VARIABLE documented RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --help-property-list failed: the twins' properties cannot be checked")
  endif()
  string(REGEX REPLACE "\n" ";" documented "${documented}")
  set(configs ${CMAKE_BUILD_TYPE} Debug Release RelWithDebInfo MinSizeRel)
  list(TRANSFORM configs TOUPPER)
  list(REMOVE_DUPLICATES configs)
  set(names)
  foreach(p ${documented})
    set(expanded ${p})
    if(p MATCHES "<CONFIG>")
      set(expanded)
      foreach(c ${configs})
        string(REPLACE "<CONFIG>" "${c}" e "${p}")
        list(APPEND expanded ${e})
      endforeach()
    endif()
    if(p MATCHES "<LANG>")
      set(langs ${expanded})
      set(expanded)
      foreach(l C CXX)
        foreach(e ${langs})
          string(REPLACE "<LANG>" "${l}" e "${e}")
          list(APPEND expanded ${e})
        endforeach()
      endforeach()
    endif()
    # other placeholders name what the project never sets (IDE attributes)
    list(FILTER expanded EXCLUDE REGEX "<")
    list(APPEND names ${expanded})
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(own "^(NAME|EXCLUDE_FROM_ALL|(.*_)?LOCATION(_.*)?|LINK_LIBRARIES|INTERFACE_LINK_LIBRARIES|MANUALLY_ADDED_DEPENDENCIES|(.*_)?OUTPUT_NAME(_.*)?)$")
  set(library_own "^UNITY_BUILD_BATCH_SIZE$")
  set(compile_only "^(SOURCES|INCLUDE_DIRECTORIES|COMPILE_.*|PRECOMPILE_HEADERS.*|AUTO(MOC|UIC|RCC|GEN).*|UNITY_BUILD.*|(C|CXX)_(STANDARD|STANDARD_REQUIRED|EXTENSIONS|VISIBILITY_PRESET|COMPILER_LAUNCHER|CLANG_TIDY|CPPCHECK|CPPLINT|INCLUDE_WHAT_YOU_USE)|VISIBILITY_INLINES_HIDDEN)$")
  list(FILTER names EXCLUDE REGEX "${own}")
  set(library_names ${names})
  list(FILTER library_names EXCLUDE REGEX "${library_own}")
  set(program_names ${names})
  list(FILTER program_names EXCLUDE REGEX "${compile_only}")
  set(missing)
  foreach(t ${twins})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      set(checked ${library_names})
    else()
      set(checked ${program_names})
    endif()
    foreach(p ${checked})
      get_property(set TARGET ${t} PROPERTY ${p} SET)
      if(NOT set)
        continue()
      endif()
      get_property(v TARGET ${t} PROPERTY ${p})
      if(v STREQUAL "")
        continue()
      endif()
      get_property(w TARGET ${t}_asan PROPERTY ${p})
      string(FIND "${w};" "${v};" at)
      if(NOT at EQUAL 0)
        string(APPEND missing "\n  ${t}: ${p} is \"${v}\", its twin ${t}_asan has \"${w}\"")
      endif()
    endforeach()
  endforeach()
  if(missing)
    message(FATAL_ERROR "properties of these targets are missing from their sanitized twins "
      "(in cmake/QWLibrary.cmake: copy them in _qw_make_twin, or name them as the twin's own in _qw_check_twins):${missing}")
  endif()
endfunction()

# qw_twin_tests(name LABEL core|gui|gl): the twin of a test program, run as
# the program itself is run in a sanitizer build
function(qw_twin_tests name)
  cmake_parse_arguments(A "" "LABEL" "" ${ARGN})
  if(NOT QW_SANITIZED_TWINS)
    return()
  endif()
  qw_twin(${name})
  set(twin ${name}_asan)
  set_property(GLOBAL APPEND PROPERTY QW_TWIN_TESTED ${twin})
  _qw_program_tests(${twin} ${A_LABEL} sanitized 4)
endfunction()

# the tests of a test program: a gl program under Xvfb, whole in one process
# or, with `shards` above 0, in that many processes each under an Xvfb of its
# own; any other in `shards` processes, each running its share of the tests (a
# sanitizer build takes most of a second to start a test program), or with
# shards 0 one process a test; labelled `label`
function(_qw_program_tests program kind label shards)
  if(kind STREQUAL "gl")
    # GL needs an X server: each process runs under its own Xvfb, which picks
    # a free display itself (scripts/xvfb-test; processes started side by
    # side race for one under `xvfb-run -a`)
    find_program(QW_XVFB Xvfb)
    set(command $<TARGET_FILE:${program}>)
    if(QW_XVFB)
      set(command ${PROJECT_SOURCE_DIR}/scripts/xvfb-test $<TARGET_FILE:${program}>)
    endif()
    set(environment "QT_QPA_PLATFORM=xcb;${QW_SANITIZER_ENV}")
    if(shards GREATER 0)
      # the shards of a gl program are the longest tests of a run: they start first
      math(EXPR last "${shards} - 1")
      foreach(i RANGE ${last})
        add_test(NAME ${program}_shard${i} COMMAND ${command} WORKING_DIRECTORY ${QW_BIN_DIR})
        set_tests_properties(${program}_shard${i} PROPERTIES LABELS ${label} COST 100
          ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
      endforeach()
    else()
      add_test(NAME ${program} COMMAND ${command} WORKING_DIRECTORY ${QW_BIN_DIR})
      # a whole program in one process is the longest test of a run: it starts first
      set_tests_properties(${program} PROPERTIES LABELS ${label} COST 100 ENVIRONMENT "${environment}")
    endif()
    return()
  endif()
  # sanitizer options come with the test program (tests/common/test_main.cpp)
  if(shards GREATER 0)
    math(EXPR last "${shards} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${program}_shard${i} COMMAND ${program} WORKING_DIRECTORY ${QW_BIN_DIR})
      set_tests_properties(${program}_shard${i} PROPERTIES LABELS ${label}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
    endforeach()
  else()
    gtest_discover_tests(${program}
      WORKING_DIRECTORY ${QW_BIN_DIR}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${label} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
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
  qw_twin(${name})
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
  qw_twin_tests(${name} LABEL ${A_LABEL})
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  if(QW_SANITIZE)
    # the sanitizers check the libraries the tests drive; in the tests' own
    # code they would add half again to its compile time (the programs still
    # link the runtime: every free and every leak is checked)
    target_compile_options(${name} PRIVATE -fno-sanitize=address,undefined)
  endif()
  _qw_program_tests(${name} ${A_LABEL} ${A_LABEL} ${QW_TEST_SHARDS})
endfunction()
