#!/usr/bin/env bash
# Paths per second of a Monte Carlo run on the reference sample (AFT with two populations of data,
# He at "Best", a passive %Ro, four constraints with two halvings), for one and two workers, with
# the processor time per path (user + system, all workers), which a busy machine disturbs less.
# Usage: bench/reference-invert.sh [KAVRA_EXE] [PATHS] [extra kavra invert options]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=${1:-$here/../build-rel/kavra}
paths=${2:-600}
shift $(($# < 2 ? $# : 2))
for threads in 1 2; do
  start=$(date +%s.%N)
  cpu=$( { TIMEFORMAT='%U %S'; time "$exe" invert "$here/data/reference-sample.json" --paths "$paths" --seed 7 \
           --threads "$threads" -q "$@" >/dev/null; } 2>&1 )
  end=$(date +%s.%N)
  awk -v p="$paths" -v t="$threads" -v s="$start" -v e="$end" -v c="$cpu" \
    'BEGIN { split(c, u, " "); printf "threads=%d  %.2f s  %.1f paths/s  %.0f us cpu/path\n", t, e - s, p / (e - s), (u[1] + u[2]) * 1e6 / p }'
done
