#!/usr/bin/env bash
# Runs every fuzz target briefly from its seeds, all side by side. The corpus each grows stays in
# the build tree, and so do the inputs a target finds failing or slow; a target that fails shows the
# end of its log.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-15}
shopt -s nullglob
names=()
pids=()
for bin in "$build"/fuzz_*; do
  [ -x "$bin" ] && [ -f "$bin" ] || continue
  name=${bin##*/fuzz_}
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  for seeds in $(find platform pkg internal -type d -path "*/testdata/fuzz/$name" 2>/dev/null); do
    cp -r "$seeds"/. "$corpus"/
  done
  "$bin" -max_total_time="$seconds" -print_final_stats=0 -artifact_prefix="$build/" "$corpus" >"$build/fuzz_$name.log" 2>&1 &
  names+=("$name")
  pids+=("$!")
done
echo "fuzz: ${names[*]} for ${seconds}s" >&2
status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "fuzz: ${names[$i]} failed" >&2
    tail -n 60 "$build/fuzz_${names[$i]}.log" >&2
    status=1
  fi
done
exit $status
