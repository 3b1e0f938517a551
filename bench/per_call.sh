#!/usr/bin/env bash
# per_call.sh [--once] BENCH FILTER FUNCTION... - instructions a call of each named function
# (a pattern of callgrind_annotate's function names, inclusive of what it calls) in a
# benchmark run under callgrind. Two runs of different lengths are counted and the
# difference taken, so the first, cold call (fonts made, caches filled) does not weigh in:
#   (instructions in run 2 - run 1) / (calls in run 2 - run 1).
# The longer run is split into QX_PER_CALL_REPEAT repetitions (default 4) of
# QX_PER_CALL_TIME / repetitions seconds each (default 2 s in all): every repetition runs at
# least one iteration, so a benchmark whose single iteration outlasts the minimum time under
# callgrind (a whole compile on manual time) still makes more calls than the short run.
# --once: one run of the benchmark as it stands (for benchmarks of a fixed iteration count
# that warm up outside the named functions), its instructions over its calls.
# Example: bash bench/per_call.sh build/release/bench/bench_paint BM_PaintFrame \
#            'Surface::paint' 'CairoReference::paint'
set -euo pipefail
once=0
[ "$1" = --once ] && once=1 && shift
bench=$(realpath "$1")
filter=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
count() { # run, min_time, repetitions
  valgrind --tool=callgrind --callgrind-out-file="$work/$1.out" "$bench" --benchmark_filter="$filter" \
    --benchmark_min_time="$2" --benchmark_repetitions="${3:-1}" >/dev/null 2>&1
  callgrind_annotate --inclusive=yes --tree=caller "$work/$1.out" >"$work/$1.txt" 2>/dev/null
}
if [ $once = 1 ]; then
  count long 0
  : >"$work/short.txt"
else
  count short 0.0001
  repeat=${QX_PER_CALL_REPEAT:-4}
  count long "$(awk -v t="${QX_PER_CALL_TIME:-2}" -v r="$repeat" 'BEGIN { print t / r }')" "$repeat"
fi
# "instructions calls" of the function: its inclusive line, and the calls of each caller
figures() {
  awk -v pat="$2" '
    index($0, "<") && index($0, pat) == 0 { gsub(/,/, "", $1); if (match($0, /\([0-9]+x\)/)) pending += substr($0, RSTART + 1, RLENGTH - 3); next }
    /^[ 0-9,]+\([ 0-9.%]+\)  \*  / && index($0, pat) { gsub(/,/, "", $1); print $1, pending; exit }
    /^$/ { pending = 0 }
  ' "$work/$1.txt"
}
for f in "$@"; do
  read -r i1 c1 < <(figures short "$f"; echo 0 0)
  read -r i2 c2 < <(figures long "$f"; echo 0 0)  # 0 0: not called (or no benchmark matched)
  awk -v f="$f" -v i1="$i1" -v i2="$i2" -v c1="$c1" -v c2="$c2" \
    'BEGIN { if (c2 > c1) printf "%-28s %12.0f instructions a call (%d calls)\n", f, (i2 - i1) / (c2 - c1), c2 - c1;
             else printf "%-28s no more calls in the longer run\n", f }'
done
