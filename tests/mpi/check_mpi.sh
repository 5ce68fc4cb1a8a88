#!/usr/bin/env bash
# kavra invert (Monte Carlo and Bayesian) and kavra batch under mpirun print and write what one process does (stdout, exit
# status, kavra's own stderr lines, documents byte for byte) for 2 and 3 ranks and 1 and 2 threads;
# a rank that fails or dies ends the run without a hang and without a document.
# Usage: check_mpi.sh KAVRA MPIEXEC EXAMPLES_DIR
set -uo pipefail
kavra=$1
mpiexec=$2
examples=$3
flags=(--oversubscribe)
[ "$(id -u)" = 0 ] && flags+=(--allow-run-as-root)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# kavra's own lines of stderr: mpirun adds a framed notice when a process ends with a non-zero status.
own_stderr() {
  awk '/^----------+$/ { framed = !framed; next } !framed && NF' "$1"
}

# run DIR NP ARGS...: kavra in DIR on one process (NP 0) or NP ranks; out, err and rc land in DIR.
run() {
  local dir=$1 np=$2
  shift 2
  if [ "$np" = 0 ]; then
    (cd "$dir" && timeout 300 "$kavra" "$@" >out 2>err; echo $? >rc)
  else
    (cd "$dir" && timeout 300 "$mpiexec" "${flags[@]}" -np "$np" "$kavra" "$@" >out 2>err; echo $? >rc)
  fi
}

# same NAME SETUP ARGS...: SETUP fills a fresh folder; one process and each rank count must agree.
same() {
  local name=$1 setup=$2
  shift 2
  local ref="$work/$name"
  mkdir -p "$ref/w"
  $setup "$ref/w"
  run "$ref/w" 0 "$@"
  mv "$ref/w" "$ref/one"
  for np in 2 3; do
    mkdir -p "$ref/w"
    $setup "$ref/w"
    run "$ref/w" "$np" "$@"
    local got="$ref/np$np"
    mv "$ref/w" "$got"
    cmp -s "$ref/one/out" "$got/out" || fail "$name, $np ranks: stdout differs"
    cmp -s "$ref/one/rc" "$got/rc" || fail "$name, $np ranks: exit status $(cat "$got/rc"), not $(cat "$ref/one/rc")"
    cmp -s <(own_stderr "$ref/one/err") <(own_stderr "$got/err") || fail "$name, $np ranks: messages differ"
    [ "$(cd "$ref/one" && ls)" = "$(cd "$got" && ls)" ] || fail "$name, $np ranks: other files written"
    for f in "$ref/one"/*.kvr; do
      [ -e "$f" ] || continue
      cmp -s "$f" "$got/$(basename "$f")" || fail "$name, $np ranks: $(basename "$f") differs"
    done
    for d in "$ref/one"/*/; do
      [ -d "$d" ] || continue
      diff -r -q "$d" "$got/$(basename "$d")" >/dev/null || fail "$name, $np ranks: folder $(basename "$d") differs"
    done
  done
  echo "ok: $name (exit status $(cat "$ref/one/rc"))"
}

inverse_sample() { cp "$examples"/inverse-sample.json "$examples"/apatite-*.txt "$1"/; }
documents() { cp "$examples"/apatite-sample.kvr "$examples"/he-ro-sample.kvr "$examples"/batch-type2.txt "$1"/; }
# Each job reads what the one before wrote: one process reads the saved document, so must the ranks.
job() { printf '%s\n%s\n%s\n0\n0 0 40\n3\n100 130 140 200 2E\n40 80 40 110 2G\n0 0 5 25\n' "$1" "$2" "$3"; }
chained() {
  documents "$1"
  { echo "b 2"; job apatite-sample.kvr x.kvr one; job x.kvr y.kvr two; job y.kvr z.kvr three; } >"$1/chain.txt"
}
# Type 1 runs one document twice, the second time on what the first saved.
twice() {
  chained "$1"
  (cd "$1" && "$kavra" batch chain.txt --seed 4 -q >/dev/null 2>&1)
  printf 'b 1\nz.kvr\ny.kvr\nz.kvr\n' >"$1/again.txt"
}
failing() {
  documents "$1"
  (cd "$1" && "$kavra" batch batch-type2.txt --seed 4 -q >/dev/null 2>&1)
  printf 'b 1\napatite-sample-result.kvr\nmissing.kvr\nhe-ro-sample-result.kvr\n' >"$1/stop.txt"
}

for threads in 1 2; do
  same "invert, $threads threads" inverse_sample invert inverse-sample.json --seed 11 --threads "$threads" -o r.kvr
done
same "invert, good paths" inverse_sample invert inverse-sample.json --seed 5 --ending good --paths 4 --threads 2
same "invert, path limit" inverse_sample invert inverse-sample.json --seed 5 --ending good --paths 900 --max-tried 700
# Terminate as the 150th path is drawn: every path drawn before is recorded, on any rank.
for threads in 1 2; do
  same "invert, terminated, $threads threads" inverse_sample invert inverse-sample.json --seed 5 --ending good \
    --paths 100000 --terminate-after 150 --threads "$threads" -o r.kvr
done
# The Bayesian search: ranks and workers take whole chains; a short chain set-up keeps it quick.
for threads in 1 2; do
  same "invert mcmc, $threads threads" inverse_sample invert inverse-sample.json --method mcmc --seed 7 --chains 3 \
    --burnin 40 --steps 120 --thin 4 --threads "$threads" -o r.kvr --csv tables
done
same "invert mcmc, no early rejection" inverse_sample invert inverse-sample.json --method mcmc --seed 8 --chains 4 \
  --burnin 30 --steps 80 --thin 5 --no-shortcuts
same "invert, CSV tables" inverse_sample invert inverse-sample.json --seed 3 --threads 2 --csv tables
same "invert, bad option" inverse_sample invert inverse-sample.json --threads 0
same "batch, example" documents batch batch-type2.txt --seed 4
same "batch, chained jobs" chained batch chain.txt --seed 4 --threads 2
same "batch, a document run twice" twice batch again.txt --seed 9
same "batch, stops at a failure" failing batch stop.txt --seed 2

# A rank that cannot read the sample (started in another folder) fails the run with exit status 2.
mkdir -p "$work/fail/a" "$work/fail/b"
inverse_sample "$work/fail/a"
timeout 300 "$mpiexec" "${flags[@]}" -np 1 --wdir "$work/fail/a" "$kavra" invert inverse-sample.json --seed 1 -o r.kvr \
  : -np 1 --wdir "$work/fail/b" "$kavra" invert inverse-sample.json --seed 1 -o r.kvr >"$work/fail/out" 2>"$work/fail/err"
rc=$?
[ "$rc" = 2 ] || fail "a failing rank: exit status $rc, not 2"
grep -q "process 1 of the MPI run failed: .*Cannot open file inverse-sample.json" "$work/fail/err" ||
  fail "a failing rank: no message: $(cat "$work/fail/err")"
[ ! -e "$work/fail/a/r.kvr" ] || fail "a failing rank: the document was written"
[ ! -s "$work/fail/out" ] || fail "a failing rank: results were printed"
echo "ok: a failing rank (exit status $rc)"

# A rank killed in mid-run (its CPU time runs out) ends the whole run: no hang, no document.
timeout 300 "$mpiexec" "${flags[@]}" -np 1 --wdir "$work/fail/a" "$kavra" invert inverse-sample.json --seed 1 \
  --paths 2000000 -o r.kvr : -np 1 --wdir "$work/fail/a" sh -c "ulimit -t 1; exec $kavra invert inverse-sample.json \
  --seed 1 --paths 2000000 -o r.kvr" >"$work/fail/out" 2>"$work/fail/err"
rc=$?
[ "$rc" != 0 ] && [ "$rc" != 124 ] || fail "a dying rank: exit status $rc"
[ ! -e "$work/fail/a/r.kvr" ] || fail "a dying rank: the document was written"
echo "ok: a dying rank (exit status $rc)"

[ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
echo "all MPI checks passed"
