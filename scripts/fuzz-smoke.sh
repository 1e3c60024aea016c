#!/usr/bin/env bash
# Runs every fuzz target briefly from its seeds. The corpus it grows stays in the build tree.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-15}
shopt -s nullglob
status=0
for bin in "$build"/fuzz_*; do
  [ -x "$bin" ] || continue
  name=${bin##*/fuzz_}
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  for seeds in $(find platform pkg internal -type d -path "*/testdata/fuzz/$name" 2>/dev/null); do
    cp -r "$seeds"/. "$corpus"/
  done
  echo "fuzz: $name for ${seconds}s" >&2
  if ! "$bin" -max_total_time="$seconds" -print_final_stats=0 "$corpus" >"$build/fuzz_$name.log" 2>&1; then
    tail -n 60 "$build/fuzz_$name.log" >&2
    status=1
  fi
done
exit $status
