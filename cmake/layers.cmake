# Sources are found by directory convention: every .cpp under a layer's directory belongs to its
# library, except *_test.cpp (the layer's test binary) and *_wasm.cpp (guest-only code).
# CONFIGURE_DEPENDS re-globs on each build, so adding a file needs no edit here.

set(VORLANE_TEST_LIBS "" CACHE INTERNAL "")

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

# vorlane_layer(<target> <dir> [PORTABLE] [DEPS <targets>...] [LIBS <link items>...]
#               [EXCLUDE <subdirectories of dir>...])
function(vorlane_layer target dir)
  cmake_parse_arguments(L "PORTABLE" "" "DEPS;LIBS;EXCLUDE" ${ARGN})
  get_filename_component(absdir "${dir}" ABSOLUTE)
  set(VORLANE_LAYER_EXCLUDE "")
  foreach(sub IN LISTS L_EXCLUDE)
    list(APPEND VORLANE_LAYER_EXCLUDE "${absdir}/${sub}")
  endforeach()
  vorlane_sources(srcs "${dir}")
  if(srcs)
    add_library(${target} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    # A layer with no sources yet still takes part in the dependency graph.
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} ${scope} ${L_DEPS} ${L_LIBS})
  target_compile_definitions(${target} ${scope} VORLANE_VERSION="${PROJECT_VERSION}")
  if(L_PORTABLE AND srcs)
    vorlane_wasm_check(${target} "${srcs}")
  endif()
  if(VORLANE_TESTS)
    vorlane_test_sources(tests "${dir}")
    if(tests)
      set(VORLANE_TEST_LIBS "${VORLANE_TEST_LIBS};${target}" CACHE INTERNAL "")
      add_executable(${target}_test ${tests})
      # The test main runs the start-up, which reaches every layer.
      target_link_libraries(${target}_test PRIVATE vorlane_testmain ${target} GTest::gmock)
      target_compile_definitions(${target}_test PRIVATE
        VORLANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        VORLANE_BINARY_DIR="${PROJECT_BINARY_DIR}"
        VORLANE_TESTDATA_DIR="${VORLANE_TESTDATA_DIR}")
      gtest_discover_tests(${target}_test
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
        PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
    endif()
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
      COMMAND "${VORLANE_WASM_CXX}" --target=wasm32-wasi -fno-exceptions -std=c++23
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

# Every <name>_fuzz.cpp under the system's directories becomes fuzz_<name>, linked with libFuzzer
# and with the library of the layer it sits in (so building the fuzzers builds only what they use).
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
    if(rel MATCHES "^platform/([^/]+)/")
      set(lib vorlane_platform_${CMAKE_MATCH_1})
    elseif(rel MATCHES "^pkg/")
      set(lib vorlane_pkg)
    else()
      set(lib vorlane_internal)
    endif()
    add_executable(fuzz_${name} "${src}")
    target_link_libraries(fuzz_${name} PRIVATE ${lib})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz_all fuzz_${name})
  endforeach()
endfunction()
