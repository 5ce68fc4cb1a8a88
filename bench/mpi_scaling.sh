#!/usr/bin/env bash
# Paths per second of a Monte Carlo run on the reference sample spread over 1, 2 and 4 MPI ranks
# (one worker each), with the speed-up against one rank; the outputs must be identical.
# Usage: bench/mpi_scaling.sh [KAVRA_EXE built with -DKAVRA_WITH_MPI=ON] [PATHS] [RANKS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=${1:-$here/../build-mpi/kavra}
paths=${2:-600}
shift $(( $# > 2 ? 2 : $# ))
ranks=("$@")
[ ${#ranks[@]} -gt 0 ] || ranks=(1 2 4)
flags=(--oversubscribe)
[ "$(id -u)" = 0 ] && flags+=(--allow-run-as-root)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
base=""
for n in "${ranks[@]}"; do
  start=$(date +%s.%N)
  mpirun "${flags[@]}" -np "$n" "$exe" invert "$here/data/reference-sample.json" --paths "$paths" --seed 7 \
    --threads 1 -q >"$out/$n.json"
  end=$(date +%s.%N)
  rate=$(awk -v p="$paths" -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", p / (e - s) }')
  [ -n "$base" ] || base=$rate
  same=identical
  cmp -s "$out/${ranks[0]}.json" "$out/$n.json" || same=DIFFERENT
  awk -v n="$n" -v r="$rate" -v b="$base" -v s="$start" -v e="$end" -v same="$same" \
    'BEGIN { printf "ranks=%d  %.2f s  %.1f paths/s  speed-up %.2f  (output %s)\n", n, e - s, r, r / b, same }'
done
echo "cores: $(nproc)"
