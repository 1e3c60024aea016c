# Sources are found by directory convention: every .cpp under a layer's directory belongs to its
# library, except *_test.cpp (the tests), *_fuzz.cpp (fuzz targets) and *_wasm.cpp (guest-only
# stand-ins). CONFIGURE_DEPENDS re-globs on each build, so adding a file needs no edit here.
#
# platform/: one library per layer, declared with its dependencies in platform/CMakeLists.txt; a
# layer's tests are one binary that links the layer and what it uses, with a test main that runs
# no system start-up.
# pkg/ and internal/: the system, one library per package directory, its dependencies read from
# the package's includes (cmake/includes.cmake); the system's tests link all of it and run the
# start-up first.

include("${CMAKE_CURRENT_LIST_DIR}/includes.cmake")

function(vorlane_sources out dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${dir}/*.cpp")
  vorlane_exclude_subdirs(all)
  list(FILTER all EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER all EXCLUDE REGEX "_wasm\\.cpp$")
  list(FILTER all EXCLUDE REGEX "_fuzz\\.cpp$")
  list(FILTER all EXCLUDE REGEX "/testdata/")
  list(FILTER all EXCLUDE REGEX "/testmain/")
  set(${out} "${all}" PARENT_SCOPE)
endfunction()

function(vorlane_test_sources out dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  vorlane_exclude_subdirs(all)
  list(FILTER all EXCLUDE REGEX "/testdata/")
  set(${out} "${all}" PARENT_SCOPE)
endfunction()

# Drops the files under the subdirectories in VORLANE_LAYER_EXCLUDE (absolute paths), which are
# layers of their own inside another layer's directory.
macro(vorlane_exclude_subdirs var)
  set(_kept "")
  foreach(f IN LISTS ${var})
    cmake_path(NORMAL_PATH f OUTPUT_VARIABLE _norm)
    set(_drop FALSE)
    foreach(sub IN LISTS VORLANE_LAYER_EXCLUDE)
      cmake_path(IS_PREFIX sub "${_norm}" NORMALIZE _inside)
      if(_inside)
        set(_drop TRUE)
      endif()
    endforeach()
    if(NOT _drop)
      list(APPEND _kept "${f}")
    endif()
  endforeach()
  set(${var} "${_kept}")
endmacro()

# A library of <srcs> (absolute paths) for the project directory <dir>; INTERFACE when it has no
# sources. Portable directories are also compiled for wasm32 as a check.
function(vorlane_library target dir srcs)
  if(srcs)
    vorlane_unity_sources(compiled ${target} "${srcs}")
    add_library(${target} STATIC ${compiled})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} "${PROJECT_SOURCE_DIR}")
  target_compile_definitions(${target} ${scope} VORLANE_VERSION="${PROJECT_VERSION}")
  vorlane_is_portable(portable "${dir}")
  if(portable)
    file(GLOB standins CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*_wasm.cpp")
    set(checked ${standins})
    foreach(src IN LISTS srcs)
      string(REGEX REPLACE "\\.cpp$" "_wasm.cpp" standin "${src}")
      if(NOT EXISTS "${standin}")
        list(APPEND checked "${src}")
      endif()
    endforeach()
    if(checked)
      # In the same batches as the host build, so the check costs a few compilations per layer.
      vorlane_unity_sources(batches ${target}_wasm "${checked}")
      list(FILTER batches INCLUDE REGEX "/unity/")
      if(NOT batches)
        set(batches ${checked})
      endif()
      vorlane_wasm_check(${target} "${batches}")
    endif()
  endif()
endfunction()

# Unity builds: a library's sources are compiled a batch at a time, through generated files that
# include them by their path below the source root, so the generated text is the same in every
# checkout and the compiler cache serves other clones. VORLANE_UNITY=OFF compiles file by file.
set(VORLANE_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")
function(vorlane_unity_sources out target srcs)
  list(LENGTH srcs n)
  if(NOT VORLANE_UNITY OR n LESS 2)
    set(${out} "${srcs}" PARENT_SCOPE)
    return()
  endif()
  list(SORT srcs)
  set(generated "")
  set(batch 0)
  set(text "")
  set(count 0)
  foreach(src IN LISTS srcs)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${src}")
    string(APPEND text "#include \"${rel}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL VORLANE_UNITY_BATCH)
      vorlane_unity_file(file ${target} ${batch} "${text}")
      list(APPEND generated "${file}")
      math(EXPR batch "${batch} + 1")
      set(text "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    vorlane_unity_file(file ${target} ${batch} "${text}")
    list(APPEND generated "${file}")
  endif()
  # The sources stay visible to IDEs and the compilation database without being compiled twice.
  set_source_files_properties(${srcs} PROPERTIES HEADER_FILE_ONLY ON)
  set(${out} ${generated} ${srcs} PARENT_SCOPE)
endfunction()

function(vorlane_unity_file out target batch text)
  set(file "${PROJECT_BINARY_DIR}/unity/${target}_${batch}.cpp")
  vorlane_write_if_changed("${file}" "// Generated: one unity batch of ${target}.\n${text}")
  set(${out} "${file}" PARENT_SCOPE)
endfunction()

# The paths tests use, relative to the source root (the test mains start there), so a test's
# object code is the same in every checkout.
function(vorlane_test_paths out)
  file(RELATIVE_PATH bin "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}")
  if(VORLANE_TESTDATA_DIR)
    file(RELATIVE_PATH data "${PROJECT_SOURCE_DIR}" "${VORLANE_TESTDATA_DIR}")
  else()
    set(data "../shared/testdata")
  endif()
  set(${out} VORLANE_SOURCE_DIR="." VORLANE_BINARY_DIR="${bin}" VORLANE_TESTDATA_DIR="${data}" PARENT_SCOPE)
endfunction()

# vorlane_test_binary(<target> <sources> LIBS <libraries>...): a GoogleTest binary, compiled in
# unity batches as the libraries are, its cases run by ctest from the source root in shards (see
# vorlane_test_shards). Every test binary has the same flags, so they share one precompiled header
# of GoogleTest and the heavy standard headers.
function(vorlane_test_binary target)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  vorlane_unity_sources(compiled ${target} "${T_SOURCES}")
  add_executable(${target} ${compiled})
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gmock)
  vorlane_link_included(${target})
  vorlane_test_paths(paths)
  target_compile_definitions(${target} PRIVATE ${paths})
  vorlane_test_optimisation(${target})
  if(VORLANE_PCH)
    target_precompile_headers(${target} REUSE_FROM vorlane_test_pch)
  endif()
  vorlane_test_shards(${target} "${T_SOURCES}")
endfunction()

# How a test binary's cases reach ctest. Launching a sanitized binary of the whole system costs
# seconds before its first case runs, so the cases run a shard at a time (GoogleTest's own
# sharding), VORLANE_TEST_SHARDS shards per binary (default: twice the cores, no more than the
# binary has test files); a failing shard's output names its failing cases. A case that needs a
# process of its own (signals, the start-up, the environment) says so in its test file with a line
#   // own process: <gtest filter> (why)
# and runs alone, under the name of its filter. VORLANE_TEST_SHARDS=0 gives every case its own
# entry, as ctest -R <case> wants.
# The cores this process may use (nproc honours an affinity mask, as make's JOBS does); the
# machine's count where nproc is missing.
execute_process(COMMAND nproc OUTPUT_VARIABLE VORLANE_CORES OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _nproc_failed ERROR_QUIET)
if(_nproc_failed OR NOT VORLANE_CORES MATCHES "^[0-9]+$")
  cmake_host_system_information(RESULT VORLANE_CORES QUERY NUMBER_OF_LOGICAL_CORES)
endif()
math(EXPR _default_shards "2 * ${VORLANE_CORES}")
set(VORLANE_TEST_SHARDS "${_default_shards}" CACHE STRING "Test shards per test binary; 0: one process per case")
set(VORLANE_TEST_ENV "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
function(vorlane_test_shards target sources)
  if(VORLANE_TEST_SHARDS EQUAL 0)
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
      PROPERTIES ENVIRONMENT "${VORLANE_TEST_ENV}")
    return()
  endif()
  set(alone "")
  foreach(src IN LISTS sources)
    file(STRINGS "${src}" marks REGEX "^// own process: ")
    foreach(mark IN LISTS marks)
      if(mark MATCHES "^// own process: ([^ ]+)")
        list(APPEND alone "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
  set(filter "")
  if(alone)
    list(REMOVE_DUPLICATES alone)
    list(JOIN alone ":" negative)
    set(filter "--gtest_filter=-${negative}")
  endif()
  foreach(pattern IN LISTS alone)
    add_test(NAME "${pattern}" COMMAND ${target} "--gtest_filter=${pattern}" WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
    set_tests_properties("${pattern}" PROPERTIES ENVIRONMENT "${VORLANE_TEST_ENV}")
  endforeach()
  list(LENGTH sources files)
  set(n ${VORLANE_TEST_SHARDS})
  if(files LESS n)
    set(n ${files})
  endif()
  math(EXPR last "${n} - 1")
  foreach(i RANGE ${last})
    set(name "${target}.shard${i}")
    add_test(NAME "${name}" COMMAND ${target} ${filter} WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
    # Larger binaries' shards first; a shard holds many cases, so it gets longer than one case.
    set_tests_properties("${name}" PROPERTIES
      ENVIRONMENT "${VORLANE_TEST_ENV};GTEST_TOTAL_SHARDS=${n};GTEST_SHARD_INDEX=${i}"
      COST ${files} TIMEOUT 2400)
  endforeach()
endfunction()

# Test code is compiled without optimisation in the debug build: the large tables of cases compile
# in half the time, and the code under test keeps the build's own level.
function(vorlane_test_optimisation target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
endfunction()

# The owner of the tests' precompiled header: compiled with the flags every test binary has.
function(vorlane_test_pch)
  if(NOT VORLANE_PCH)
    return()
  endif()
  set(src "${PROJECT_BINARY_DIR}/testsupport/pch.cpp")
  if(NOT EXISTS "${src}")
    file(WRITE "${src}" "// Generated: owns the tests' precompiled header.\n")
  endif()
  add_library(vorlane_test_pch OBJECT "${src}")
  target_link_libraries(vorlane_test_pch PRIVATE vorlane_platform_base GTest::gmock)
  vorlane_test_paths(paths)
  target_compile_definitions(vorlane_test_pch PRIVATE ${paths})
  vorlane_test_optimisation(vorlane_test_pch)
  target_precompile_headers(vorlane_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <functional> <map> <memory> <optional> <set> <string> <string_view> <unordered_map>
    <variant> <vector> <sstream> <filesystem> <chrono> <thread>)
endfunction()

# vorlane_layer(<target> <dir> [DEPS <targets>...] [LIBS <link items>...]
#               [EXCLUDE <subdirectories of dir>...]): a platform layer.
function(vorlane_layer target dir)
  cmake_parse_arguments(L "" "" "DEPS;LIBS;EXCLUDE" ${ARGN})
  get_filename_component(absdir "${dir}" ABSOLUTE)
  file(RELATIVE_PATH reldir "${PROJECT_SOURCE_DIR}" "${absdir}")
  # Libraries are named after their directory, so an include names the library it needs.
  string(REPLACE "/" "_" expected "vorlane_${reldir}")
  if(NOT target STREQUAL expected)
    message(FATAL_ERROR "the layer in ${reldir} is named ${expected}, not ${target}")
  endif()
  set(VORLANE_LAYER_EXCLUDE "")
  foreach(sub IN LISTS L_EXCLUDE)
    list(APPEND VORLANE_LAYER_EXCLUDE "${absdir}/${sub}")
  endforeach()
  vorlane_sources(srcs "${dir}")
  vorlane_library(${target} "${reldir}" "${srcs}")
  if(srcs)
    target_link_libraries(${target} PUBLIC ${L_DEPS} ${L_LIBS})
  else()
    target_link_libraries(${target} INTERFACE ${L_DEPS} ${L_LIBS})
  endif()
  if(VORLANE_TEST_PACKAGES AND NOT reldir IN_LIST VORLANE_TEST_PACKAGES)
    return()
  endif()
  if(VORLANE_TESTS)
    vorlane_test_sources(tests "${dir}")
    if(tests)
      vorlane_test_binary(${target}_test SOURCES ${tests} LIBS vorlane_platform_testmain ${target})
    endif()
  endif()
endfunction()

# The library target of a project directory: its own, or that of the nearest directory above it
# that has one (a platform layer's subdirectories belong to the layer).
function(vorlane_target_of out dir)
  set(d "${dir}")
  while(d)
    string(REPLACE "/" "_" name "vorlane_${d}")
    if(TARGET ${name})
      set(${out} ${name} PARENT_SCOPE)
      return()
    endif()
    get_filename_component(d "${d}" DIRECTORY)
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The libraries of the project directories that <files> (absolute paths) include.
function(vorlane_included_targets out files)
  set(targets "")
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${f}")
    vorlane_included_dirs(dirs "${PROJECT_SOURCE_DIR}" "${rel}")
    foreach(d IN LISTS dirs)
      vorlane_target_of(t "${d}")
      if(t)
        list(APPEND targets ${t})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES targets)
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# Links <target> with the libraries its sources include, once every library is declared (tests may
# use more than the code they test: a reader's test writes with the writer).
function(vorlane_link_included target)
  set_property(GLOBAL APPEND PROPERTY VORLANE_LINK_INCLUDED ${target})
endfunction()
function(vorlane_link_included_all)
  get_property(targets GLOBAL PROPERTY VORLANE_LINK_INCLUDED)
  foreach(t IN LISTS targets)
    get_target_property(srcs ${t} SOURCES)
    get_target_property(dir ${t} SOURCE_DIR)
    set(abs "")
    foreach(src IN LISTS srcs)
      get_filename_component(a "${src}" ABSOLUTE BASE_DIR "${dir}")
      list(APPEND abs "${a}")
    endforeach()
    vorlane_included_targets(used "${abs}")
    list(REMOVE_ITEM used ${t})
    target_link_libraries(${t} PRIVATE ${used})
  endforeach()
endfunction()

# The system: a library per package of pkg/ and internal/, named vorlane_<path with _>.
# vorlane_system is all of it, for the program and the system's tests.
function(vorlane_system)
  vorlane_scan_system("${PROJECT_SOURCE_DIR}")
  foreach(p IN LISTS VORLANE_SYSTEM_PACKAGES)
    set(srcs "")
    foreach(f IN LISTS VORLANE_FILES_${p})
      if(f MATCHES "\\.cpp$" AND NOT f MATCHES "_wasm\\.cpp$")
        list(APPEND srcs "${PROJECT_SOURCE_DIR}/${f}")
      endif()
    endforeach()
    string(REPLACE "/" "_" target "vorlane_${p}")
    vorlane_library(${target} "${p}" "${srcs}")
  endforeach()
  set(all "")
  foreach(p IN LISTS VORLANE_SYSTEM_PACKAGES)
    string(REPLACE "/" "_" target "vorlane_${p}")
    list(APPEND all ${target})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      set(scope INTERFACE)
    else()
      set(scope PUBLIC)
    endif()
    set(deps "")
    foreach(d IN LISTS VORLANE_DEPS_${p})
      vorlane_target_of(t "${d}")
      if(NOT t)
        message(FATAL_ERROR "${p} includes ${d}/, which is no library of the project")
      endif()
      list(APPEND deps ${t})
    endforeach()
    list(REMOVE_DUPLICATES deps)
    target_link_libraries(${target} ${scope} ${deps})
  endforeach()
  # A package that needs more than its sources (outside libraries, generated files) says so in a
  # package.cmake beside them, which sees its library as VORLANE_PACKAGE_TARGET.
  foreach(p IN LISTS VORLANE_SYSTEM_PACKAGES)
    if(EXISTS "${PROJECT_SOURCE_DIR}/${p}/package.cmake")
      string(REPLACE "/" "_" VORLANE_PACKAGE_TARGET "vorlane_${p}")
      include("${PROJECT_SOURCE_DIR}/${p}/package.cmake")
    endif()
  endforeach()
  add_library(vorlane_system INTERFACE)
  target_link_libraries(vorlane_system INTERFACE ${all})
  set(VORLANE_SYSTEM_PACKAGES "${VORLANE_SYSTEM_PACKAGES}" PARENT_SCOPE)
  vorlane_startup_graph()
endfunction()

# The start-up: the packages that declare an Init, in the order they run (each after every
# package it includes), kept for vorlane_startup_all; and the graph beside it in the build tree
# (startup/graph.txt: "<package>: <included directories>" and "init <package>" lines), which a
# test holds the program's order to.
macro(vorlane_startup_graph)
  vorlane_scan_inits(_inits "${PROJECT_SOURCE_DIR}")
  vorlane_startup_order(_order "${_inits}")
  set_property(GLOBAL PROPERTY VORLANE_STARTUP_ORDER "${_order}")
  set(_graph "")
  foreach(_p IN LISTS VORLANE_SYSTEM_PACKAGES)
    string(REPLACE ";" " " _deps "${VORLANE_DEPS_${_p}}")
    string(APPEND _graph "${_p}: ${_deps}\n")
  endforeach()
  foreach(_p IN LISTS _order)
    set_property(GLOBAL PROPERTY VORLANE_STARTUP_HEADER_${_p} "${VORLANE_INIT_HEADER_${_p}}")
    string(APPEND _graph "init ${_p}\n")
  endforeach()
  vorlane_write_if_changed("${PROJECT_BINARY_DIR}/startup/graph.txt" "${_graph}")
endmacro()

# Writes <text> to <file> unless it already holds it, so a reconfigure rebuilds nothing.
function(vorlane_write_if_changed file text)
  if(EXISTS "${file}")
    file(READ "${file}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${text}")
endfunction()

# The project's libraries <target> links, however indirectly, itself included.
function(vorlane_linked_closure out target)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${t}")
    get_target_property(type ${t} TYPE)
    set(items "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND items ${direct})
      endif()
    endif()
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND items ${iface})
    endif()
    foreach(item IN LISTS items)
      string(REGEX MATCHALL "vorlane_[A-Za-z0-9_]+" names "${item}")
      foreach(n IN LISTS names)
        if(TARGET ${n} AND NOT n IN_LIST seen)
          list(APPEND queue ${n})
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

# Every program that links the start-up (internal/startup) gets the list of what it runs: the Init
# of each package it links, in the start-up order, compiled into the program
# (startup/<program>.cpp, with the package names in startup/<program>.order).
function(vorlane_startup_all)
  vorlane_all_targets(targets "${PROJECT_SOURCE_DIR}")
  get_property(order GLOBAL PROPERTY VORLANE_STARTUP_ORDER)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    vorlane_linked_closure(linked ${t})
    if(NOT "vorlane_internal_startup" IN_LIST linked)
      continue()
    endif()
    set(includes "")
    set(steps "")
    set(names "")
    foreach(p IN LISTS order)
      string(REPLACE "/" "_" lib "vorlane_${p}")
      if(NOT lib IN_LIST linked)
        continue()
      endif()
      get_property(header GLOBAL PROPERTY VORLANE_STARTUP_HEADER_${p})
      string(REGEX REPLACE "^(pkg|internal)/" "" ns "${p}")
      string(REPLACE "/" "::" ns "${ns}")
      string(APPEND includes "namespace vorlane::${ns} {\nvoid Init();  // ${header}\n}\n")
      string(APPEND steps "    Step{\"${p}\", &vorlane::${ns}::Init},\n")
      string(APPEND names "${p}\n")
    endforeach()
    string(REGEX MATCHALL "\n" lines "${names}")
    list(LENGTH lines count)
    set(text "// Generated: the start-up of ${t}, each package after every package it includes.\n")
    # The Init declarations are written out rather than included: the headers would make this file
    # as costly to compile as a test.
    string(APPEND text "#include <array>\n#include <span>\n\n#include \"internal/startup/startup.h\"\n\n${includes}\n")
    string(APPEND text "namespace vorlane::startup {\n\nstd::span<const Step> Steps() {\n")
    string(APPEND text "  static constexpr std::array<Step, ${count}> steps{\n${steps}  };\n  return steps;\n}\n\n")
    string(APPEND text "}  // namespace vorlane::startup\n")
    set(file "${PROJECT_BINARY_DIR}/startup/${t}.cpp")
    vorlane_write_if_changed("${file}" "${text}")
    vorlane_write_if_changed("${PROJECT_BINARY_DIR}/startup/${t}.order" "${names}")
    target_sources(${t} PRIVATE "${file}")
  endforeach()
endfunction()

# Every target declared in <dir> and the directories below it.
function(vorlane_all_targets out dir)
  get_property(here DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    vorlane_all_targets(below "${sub}")
    list(APPEND here ${below})
  endforeach()
  set(${out} "${here}" PARENT_SCOPE)
endfunction()

# The system's tests: one binary each for pkg/, internal/ and cmd/, run after the start-up.
# With VORLANE_TEST_PACKAGES (directories of packages and platform layers) only their tests are
# built: the packages' in one binary linked with just those packages (and what their tests
# include), the layers' in their own binaries. The ThreadSanitizer tree uses it.
function(vorlane_system_tests)
  if(VORLANE_TEST_PACKAGES)
    set(tests "")
    set(libs "")
    foreach(p IN LISTS VORLANE_TEST_PACKAGES)
      if(p MATCHES "^platform/")
        continue()  # a layer's own test binary
      endif()
      file(GLOB t CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${p}/*_test.cpp")
      list(APPEND tests ${t})
      string(REPLACE "/" "_" target "vorlane_${p}")
      list(APPEND libs ${target})
    endforeach()
    # The system's test main runs the start-up of the packages linked, and no more.
    list(PREPEND libs vorlane_testmain)
    vorlane_test_binary(vorlane_selected_test SOURCES ${tests} LIBS ${libs})
    return()
  endif()
  foreach(layer pkg internal cmd)
    vorlane_test_sources(tests "${PROJECT_SOURCE_DIR}/${layer}")
    if(tests)
      vorlane_test_binary(vorlane_${layer}_test SOURCES ${tests} LIBS vorlane_testmain vorlane_system)
    endif()
  endforeach()
  if(TARGET vorlane_cmd_test)
    target_link_libraries(vorlane_cmd_test PRIVATE vorlane_cmd_vorlane)
    add_dependencies(vorlane_cmd_test vorlane)
    add_dependencies(vorlane_cmd_test vorlane_progress_driver)
  endif()
endfunction()

# Portable code must also compile for the guests: wasm32-wasi, no exceptions, libc++.
find_program(VORLANE_WASM_CXX clang++-19)
function(vorlane_wasm_check target srcs)
  if(NOT VORLANE_WASM_CHECK OR NOT VORLANE_WASM_CXX)
    return()
  endif()
  set(objs "")
  foreach(src IN LISTS srcs)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${src}")
    set(obj "${PROJECT_BINARY_DIR}/wasm-check/${rel}.o")
    get_filename_component(objdir "${obj}" DIRECTORY)
    add_custom_command(
      OUTPUT "${obj}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${objdir}"
      COMMAND ${VORLANE_LAUNCHER} "${VORLANE_WASM_CXX}" --target=wasm32-wasi -fno-exceptions -std=c++23
              -Wall -Wextra -Werror -Wno-missing-field-initializers
              -I "${PROJECT_SOURCE_DIR}" -DVORLANE_VERSION="${PROJECT_VERSION}"
              -MD -MF "${obj}.d" -c "${src}" -o "${obj}"
      DEPENDS "${src}"
      DEPFILE "${obj}.d"
      COMMENT "wasm32 check ${rel}"
      VERBATIM)
    list(APPEND objs "${obj}")
  endforeach()
  add_custom_target(${target}_wasm_check ALL DEPENDS ${objs})
endfunction()

# Every <name>_fuzz.cpp under platform/, pkg/ and internal/ becomes fuzz_<name>, linked with
# libFuzzer, the library of the directory it sits in and those its source includes (so building
# the fuzzers builds only what they use).
function(vorlane_fuzz_targets)
  file(GLOB_RECURSE fuzzers CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/platform/*_fuzz.cpp"
    "${PROJECT_SOURCE_DIR}/pkg/*_fuzz.cpp"
    "${PROJECT_SOURCE_DIR}/internal/*_fuzz.cpp")
  add_custom_target(fuzz_all)
  foreach(src IN LISTS fuzzers)
    get_filename_component(name "${src}" NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" name "${name}")
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${src}")
    get_filename_component(dir "${rel}" DIRECTORY)
    vorlane_target_of(lib "${dir}")
    add_executable(fuzz_${name} "${src}")
    target_link_libraries(fuzz_${name} PRIVATE ${lib})
    vorlane_link_included(fuzz_${name})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz_all fuzz_${name})
  endforeach()
endfunction()
