#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs fuzz targets for a bounded time each: run.sh [--fresh] BINDIR WORKDIR SECONDS [NAME...]
# (all targets when no NAME is given). New inputs go to WORKDIR/corpus/NAME, beside the seeds in
# fuzz/corpus/NAME, which are only read; a crashing input is kept as WORKDIR/artifacts/NAME-*.
# --fresh starts from the seeds alone. FUZZ_JOBS=N runs each target in N processes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fresh=0
if [[ "${1:-}" == "--fresh" ]]; then fresh=1; shift; fi
bindir=$1 workdir=$2 seconds=$3
shift 3
names=("$@")
if [[ ${#names[@]} -eq 0 ]]; then
  for f in "$bindir"/*_fuzzer; do names+=("$(basename "$f" _fuzzer)"); done
fi

status=0
for name in "${names[@]}"; do
  corpus=$workdir/corpus/$name
  [[ $fresh -eq 1 ]] && rm -rf "$corpus"
  mkdir -p "$corpus" "$workdir/artifacts"
  extra=()
  [[ -n "${FUZZ_JOBS:-}" ]] && extra+=(-fork="$FUZZ_JOBS")
  echo "fuzzing $name for ${seconds}s"
  "$bindir/${name}_fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$workdir/artifacts/$name-" "${extra[@]}" "$corpus" "$here/corpus/$name" ||
    status=1
done
exit $status
