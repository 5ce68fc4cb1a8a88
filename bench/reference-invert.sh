#!/usr/bin/env bash
# Paths per second of a Monte Carlo run on the reference sample (AFT with two populations of data,
# He at "Best", a passive %Ro, four constraints with two halvings), for one and two workers.
# Usage: bench/reference-invert.sh [KAVRA_EXE] [PATHS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=${1:-$here/../build-rel/kavra}
paths=${2:-600}
for threads in 1 2; do
  start=$(date +%s.%N)
  "$exe" invert "$here/data/reference-sample.json" --paths "$paths" --seed 7 --threads "$threads" >/dev/null
  end=$(date +%s.%N)
  awk -v p="$paths" -v t="$threads" -v s="$start" -v e="$end" \
    'BEGIN { printf "threads=%d  %.2f s  %.1f paths/s\n", t, e - s, p / (e - s) }'
done
