# The directories whose code also builds for the guests: wasm32-wasi, no exceptions, no threads,
# only the standard library and other portable directories. A file with a <name>_wasm.cpp stand-in
# beside it is host-only even here (the guests compile the stand-in instead). platform/regex is
# portable in its interface: on the host its engine is RE2, in the guests a stand-in.
set(VORLANE_PORTABLE_DIRS
  platform/base platform/json platform/yaml platform/record platform/semver platform/template
  platform/regex platform/neturl
  internal/authoredshape pkg/anchorcycle pkg/types pkg/abi pkg/importer)
# Portable headers inside host-only directories: interfaces that portable code adapts to.
set(VORLANE_PORTABLE_FILES
  platform/jsonschema/view.h)  # the evaluator's value view, which pkg/types serves
