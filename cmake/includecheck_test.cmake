# The include check on a scratch copy of the tree: it passes as the tree stands, and fails naming
# the file for each planted fault: platform code including the system, portable code including
# host-only code, a package including another's private header (<name>_internal.h), two packages
# including each other, and a start-up order that runs a package's
# Init before that of a package it includes.
#   cmake -DROOT=<source root> -DSCRATCH=<scratch directory> -P cmake/includecheck_test.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.25)
endif()

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
foreach(dir cmake platform pkg internal cmd guests)
  file(COPY "${ROOT}/${dir}" DESTINATION "${SCRATCH}")
endforeach()

function(run_check out_code out_text)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${SCRATCH} ${ARGN} -P "${SCRATCH}/cmake/includecheck.cmake"
    RESULT_VARIABLE code OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out_code} "${code}" PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

run_check(code text)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the tree as it stands fails the check:\n${text}")
endif()

# Each case: a name, the files to plant (path|content pairs, content lines joined by \n, % for a
# semicolon), the start-up order to check instead of the derived one (if any, packages joined by
# commas), and the texts the finding must hold.
set(cases
  "platform-to-system"
  "platform-to-program"
  "portable-to-host"
  "private-header-of-another"
  "private-header-of-a-subpackage"
  "circle-of-two"
  "circle-of-three"
  "init-before-included")
set(platform-to-system_files "platform/base/planted.h|#include \"pkg/types/any.h\"")
set(platform-to-system_want "platform/base/planted.h includes \"pkg/types/any.h\"")
set(platform-to-program_files "platform/os/planted_test.cpp|#include \"cmd/vorlane/root.h\"")
set(platform-to-program_want "platform/os/planted_test.cpp includes \"cmd/vorlane/root.h\"")
set(portable-to-host_files "pkg/types/planted.cpp|#include \"pkg/sourcekind/sourcekind.h\"")
set(portable-to-host_want "pkg/types/planted.cpp includes \"pkg/sourcekind/sourcekind.h\"" "pkg/types is portable")
set(private-header-of-another_files "internal/registryops/planted_test.cpp|#include \"pkg/oci/oci_internal.h\"")
set(private-header-of-another_want "internal/registryops/planted_test.cpp includes \"pkg/oci/oci_internal.h\""
  "a private header of pkg/oci is included from that package only")
set(private-header-of-a-subpackage_files "internal/wasm/planted.cpp|#include \"internal/wasm/plantedsub/plantedsub_internal.h\""
  "internal/wasm/plantedsub/plantedsub_internal.h|")
set(private-header-of-a-subpackage_want
  "internal/wasm/planted.cpp includes \"internal/wasm/plantedsub/plantedsub_internal.h\"")
set(circle-of-two_files
  "pkg/planteda/a.h|#include \"internal/plantedb/b.h\""
  "internal/plantedb/b.cpp|#include \"pkg/planteda/a.h\"")
set(circle-of-two_want "packages include each other in a circle"
  "pkg/planteda/a.h includes \"internal/plantedb/b.h\"" "internal/plantedb/b.cpp includes \"pkg/planteda/a.h\"")
set(circle-of-three_files
  "pkg/planteda/a.h|#include \"pkg/plantedb/b.h\""
  "pkg/plantedb/b.h|#include \"pkg/plantedc/c.h\""
  "pkg/plantedc/c.cpp|#include \"pkg/planteda/a.h\"")
set(circle-of-three_want "packages include each other in a circle"
  "pkg/planteda -> pkg/plantedb -> pkg/plantedc -> pkg/planteda" "pkg/plantedc/c.cpp includes \"pkg/planteda/a.h\"")

set(init-before-included_files
  "pkg/planteda/a.h|#include \"pkg/plantedb/b.h\"\nvoid Init()%"
  "pkg/plantedb/b.h|void Init()%")
set(init-before-included_order "pkg/planteda,pkg/plantedb")
set(init-before-included_want "start-up: the Init of pkg/planteda runs before that of pkg/plantedb, which it includes")

set(failed "")
foreach(case IN LISTS cases)
  set(planted "")
  foreach(entry IN LISTS ${case}_files)
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} path)
    math(EXPR from "${bar} + 1")
    string(SUBSTRING "${entry}" ${from} -1 content)
    string(REPLACE "%" ";" content "${content}")
    file(WRITE "${SCRATCH}/${path}" "#pragma once\n${content}\n")
    list(APPEND planted "${SCRATCH}/${path}")
  endforeach()
  if(DEFINED ${case}_order)
    run_check(code text "-DSTARTUP_ORDER=${${case}_order}")
  else()
    run_check(code text)
  endif()
  if(code EQUAL 0)
    list(APPEND failed "${case}: the check passed")
  endif()
  foreach(want IN LISTS ${case}_want)
    string(FIND "${text}" "${want}" at)
    if(at EQUAL -1)
      list(APPEND failed "${case}: no \"${want}\" in:\n${text}")
    endif()
  endforeach()
  file(REMOVE ${planted})
  foreach(dir pkg/planteda internal/plantedb pkg/plantedb pkg/plantedc internal/wasm/plantedsub)
    file(REMOVE_RECURSE "${SCRATCH}/${dir}")
  endforeach()
endforeach()

file(REMOVE_RECURSE "${SCRATCH}")
if(failed)
  string(REPLACE ";" "\n" failed "${failed}")
  message(FATAL_ERROR "${failed}")
endif()
