# Writes the commit the build is made from, and its time, into a header; the header is replaced
# only when they change, so the program is relinked only when the checkout's head moves. Without
# git or outside a checkout both are empty.
#   cmake -DROOT=<source root> -DOUT=<header> -P cmake/gitstamp.cmake
set(commit "")
set(committed "")
find_program(GIT git)
if(GIT)
  execute_process(COMMAND "${GIT}" -C "${ROOT}" rev-parse HEAD
                  OUTPUT_VARIABLE commit RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rc EQUAL 0)
    set(ENV{TZ} "UTC")
    execute_process(COMMAND "${GIT}" -C "${ROOT}" show -s "--date=format-local:%Y-%m-%dT%H:%M:%SZ" --format=%cd HEAD
                    OUTPUT_VARIABLE committed RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
      set(committed "")
    endif()
  else()
    set(commit "")
  endif()
endif()
file(WRITE "${OUT}.tmp" "#pragma once\n#define VORLANE_GIT_COMMIT \"${commit}\"\n#define VORLANE_GIT_COMMITTED \"${committed}\"\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
