# The include graph of the project's own code, read from the sources: which package directory
# includes which. The build derives the system's library dependencies from it, and the include
# check (cmake/includecheck.cmake) holds it to the layering rules. Usable in script mode.

include("${CMAKE_CURRENT_LIST_DIR}/portable.cmake")

# Files that are code of a package rather than its tests, fuzz targets or fixtures.
function(vorlane_code_files out root subdir)
  file(GLOB_RECURSE all RELATIVE "${root}" "${root}/${subdir}/*.h" "${root}/${subdir}/*.cpp")
  list(FILTER all EXCLUDE REGEX "_test\\.(cpp|h)$")
  list(FILTER all EXCLUDE REGEX "_fuzz\\.cpp$")
  list(FILTER all EXCLUDE REGEX "(^|/)testdata/")
  list(FILTER all EXCLUDE REGEX "(^|/)testmain/")
  list(FILTER all EXCLUDE REGEX "(^|/)testsupport/")
  list(SORT all)
  set(${out} "${all}" PARENT_SCOPE)
endfunction()

# The project directories (platform/..., pkg/..., internal/..., cmd/...) whose headers <file>
# includes, each once, with the include lines as "<dir>|<included path>" in <out>_lines.
function(vorlane_included_dirs out root file)
  file(STRINGS "${root}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(platform|pkg|internal|cmd)/")
  set(dirs "")
  set(pairs "")
  foreach(line IN LISTS lines)
    if(line MATCHES "\"([^\"]+)\"")
      set(path "${CMAKE_MATCH_1}")
      get_filename_component(dir "${path}" DIRECTORY)
      list(APPEND dirs "${dir}")
      list(APPEND pairs "${dir}|${path}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set(${out} "${dirs}" PARENT_SCOPE)
  set(${out}_lines "${pairs}" PARENT_SCOPE)
endfunction()

# A file is host-only when a <name>_wasm.cpp beside it stands in for it in the guests.
function(vorlane_has_guest_standin out root file)
  set(${out} FALSE PARENT_SCOPE)
  if(file MATCHES "_wasm\\.cpp$")
    return()
  endif()
  if(file MATCHES "^(.*)\\.cpp$")
    if(EXISTS "${root}/${CMAKE_MATCH_1}_wasm.cpp")
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# The package directory a file belongs to: its own directory.
function(vorlane_package_of out file)
  get_filename_component(dir "${file}" DIRECTORY)
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

# Whether <dir> is portable: one of VORLANE_PORTABLE_DIRS.
function(vorlane_is_portable out dir)
  list(FIND VORLANE_PORTABLE_DIRS "${dir}" at)
  if(at EQUAL -1)
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# The system's packages (directories under pkg/ and internal/ holding code) in <out>, and for
# each package P the variables VORLANE_DEPS_<P> (the project directories its code includes,
# itself left out) and VORLANE_FILES_<P> (its code files), set in the caller's scope.
macro(vorlane_scan_system root)
  vorlane_code_files(_pkg_files "${root}" pkg)
  vorlane_code_files(_int_files "${root}" internal)
  set(VORLANE_SYSTEM_PACKAGES "")
  foreach(_f IN LISTS _pkg_files _int_files)
    vorlane_package_of(_p "${_f}")
    list(APPEND VORLANE_SYSTEM_PACKAGES "${_p}")
    list(APPEND "VORLANE_FILES_${_p}" "${_f}")
    vorlane_included_dirs(_inc "${root}" "${_f}")
    list(APPEND "VORLANE_DEPS_${_p}" ${_inc})
  endforeach()
  list(REMOVE_DUPLICATES VORLANE_SYSTEM_PACKAGES)
  foreach(_p IN LISTS VORLANE_SYSTEM_PACKAGES)
    if(DEFINED "VORLANE_DEPS_${_p}")
      list(REMOVE_DUPLICATES "VORLANE_DEPS_${_p}")
      list(REMOVE_ITEM "VORLANE_DEPS_${_p}" "${_p}")
    endif()
  endforeach()
endmacro()
