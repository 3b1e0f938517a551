#!/usr/bin/env bash
# qxgf retrieve, update, export, print, generate and blob under injected allocation failures: with the
# n-th heap allocation of the verb's work made to fail (n = 1, 2, ...), each run either
# exits 0 having done exactly what a clean run does (the same standard output, the same
# rows in the database, the same pages), or exits non-zero with a message on standard error
# and nothing half done (the database as it was, the file that stood at the target kept).
# A verb's walk ends after 10 clean runs in a row.
qxgf=$1 examples=$2
. "$(dirname "$0")/host_test_support.sh"

make_db "$examples/demo.sql" "$work/master.db"
printf 'an earlier file' >"$work/old"

# The rows of department 10 in a database.
rows() { "$qxgf" retrieve "$examples/employees.gfs" --db "$1" --arg 10 2>/dev/null; }
master_rows=$(rows "$work/master.db")
# What a run leaves to compare: its standard output, then what the verb changed. A blob
# text names the run's own row identities: it is compared by what it loads to.
outcome() {
  [ "$verb" = blob ] || cat "$work/out"
  case $verb in
    blob) "$qxgf" apply "$examples/employees.gfs" --full - <"$work/out" 2>&1 ;;
    update) rows "$work/run.db" ;;
    print) if cmp -s "$work/run.pdf" "$work/old"; then echo "(old file)"
           else pdftotext -layout "$work/run.pdf" - 2>/dev/null; fi ;;
    export) cat "$work/run.sql" ;;
  esac
}
# One run of the verb with QXGF_FAIL_ALLOCATION=$1 (empty: none) on a fresh database.
run() {
  cp "$work/master.db" "$work/run.db"
  cp "$work/old" "$work/run.pdf"
  cp "$work/old" "$work/run.sql"
  case $verb in
    retrieve) set -- "$1" retrieve "$examples/employees.gfs" --db "$work/run.db" --arg 10 ;;
    update) set -- "$1" update "$examples/employees.gfs" --db "$work/run.db" --arg 10 \
              --delete 3 --delete 1 ;;
    export) set -- "$1" export "$examples/employees.gfs" --db "$work/run.db" --arg 10 --format sql \
              --out "$work/run.sql" ;;
    print) set -- "$1" print "$examples/employees.gfs" --db "$work/run.db" --arg 10 --pdf "$work/run.pdf" ;;
    generate) set -- "$1" generate --db "$work/run.db" --sql "select emp_id, emp_name, salary from employee" ;;
    blob) set -- "$1" blob "$examples/employees.gfs" --db "$work/run.db" --arg 10 --set 1:emp_name=Anne --full ;;
  esac
  local n=$1
  shift
  if [ -n "$n" ]; then QXGF_FAIL_ALLOCATION=$n "$qxgf" "$@" >"$work/out" 2>"$work/err"
  else "$qxgf" "$@" >"$work/out" 2>"$work/err"; fi
}

for verb in ${VERBS:-retrieve update export print generate blob}; do
  run "" || fail "clean $verb: $(cat "$work/err")"
  outcome >"$work/clean"
  failed=0 clean_in_row=0 n=0 runs=0
  # The blob text's every failure is walked inside the engine (HostBlobWalk); here a run takes
  # a second, so the host's side of it takes every 32nd allocation.
  step=1
  [ "$verb" != blob ] || step=32
  while [ $clean_in_row -lt 10 ]; do
    n=$((n + step)) runs=$((runs + 1))
    [ $n -le 5000 ] || fail "$verb: no end after 5000 allocations"
    run "$n"
    status=$?
    if [ $status -eq 0 ]; then
      outcome | cmp -s - "$work/clean" || fail "$verb, n=$n: exit 0 with another outcome:
$(outcome | diff "$work/clean" - | head -20)"
      clean_in_row=$((clean_in_row + 1))
      continue
    fi
    clean_in_row=0
    failed=$((failed + 1))
    [ -s "$work/err" ] || fail "$verb, n=$n: exit $status without a word"
    [ "$verb" != update ] || [ "$(rows "$work/run.db")" = "$master_rows" ] ||
      fail "$verb, n=$n: a failed update changed the database"
    [ "$verb" != print ] || cmp -s "$work/run.pdf" "$work/old" ||
      fail "$verb, n=$n: a failed print did not keep the old file"
    [ "$verb" != export ] || cmp -s "$work/run.sql" "$work/old" ||
      fail "$verb, n=$n: a failed export did not keep the old file"
  done
  [ $failed -gt 0 ] || fail "$verb: no injected failure reached the work"
  echo "$verb: $runs runs to allocation $n, $failed failing ones, each with its message and nothing half done"
done
