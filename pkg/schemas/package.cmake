# The schema catalogue embeds its JSON files through a header generated in the build tree (string
# literals, sorted by key), so nothing is read from disk at run time.
file(GLOB schema_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/json/*")
set(schema_header "${PROJECT_BINARY_DIR}/generated/pkg/schemas/embedded_files.h")
add_custom_command(
  OUTPUT "${schema_header}"
  COMMAND "${CMAKE_COMMAND}" "-DDIR=${CMAKE_CURRENT_LIST_DIR}/json" "-DOUT=${schema_header}"
          -P "${CMAKE_CURRENT_LIST_DIR}/embed.cmake"
  DEPENDS ${schema_files} "${CMAKE_CURRENT_LIST_DIR}/embed.cmake"
  COMMENT "Embedding the schema catalogue"
  VERBATIM)
target_sources(${VORLANE_PACKAGE_TARGET} PRIVATE "${schema_header}")
target_include_directories(${VORLANE_PACKAGE_TARGET} PRIVATE "${PROJECT_BINARY_DIR}/generated")
