#!/usr/bin/env bash
# qxgf window call steps: the employees example and a definition with a number-list argument
# driven through their script methods (retrieve with a scalar and an array, items of each
# type, finds, selection, inserts and deletes, rows copied into a second Gridform, update,
# the SQL select, a database error, a refused method, and calls played while an event runs);
# the output must match the kept one. Steps that do not read stop the script at their line.
set -uo pipefail
qxgf=$1 examples=$2 fixtures=$3 here=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$qxgf" makedb "$examples/demo.sql" "$work/demo.db" >/dev/null 2>&1 || fail "makedb"
for run in "employees $examples/employees.gfs" "numberlist $fixtures/employees_depts.gfs"; do
  set -- $run
  echo "== $1"
  "$qxgf" window "$2" --db "$work/demo.db" --arg 10 --script "$here/$1.steps" --png "$work/$1.png" \
    2>"$work/$1.err" || fail "$1: exited non-zero: $(cat "$work/$1.err")"
done >"$work/out"
diff -u "$here/expected.txt" "$work/out" || fail "the output differs from the kept one"

# The events an event's call fires play no calls: a Retrieve played on retrievestart fires
# retrievestart again but retrieves once, not without end.
printf 'on retrievestart call Retrieve 20\ncall Retrieve 10\n' >"$work/nested"
"$qxgf" window "$examples/employees.gfs" --db "$work/demo.db" --arg 10 --script "$work/nested" \
  --png "$work/nested.png" >"$work/events" 2>"$work/err" || fail "nested calls: $(cat "$work/err")"
[ "$(grep -c '^retrievestart' "$work/events")" = 2 ] && [ "$(grep -c '^Retrieve: ' "$work/events")" = 2 ] ||
  fail "nested calls: $(cat "$work/events")"

# A call that does not read plays nothing and stops the script (each case: the step, then
# the message expected).
while IFS='|' read -r step message; do
  printf 'call RowCount\n%s\ncall RowCount\n' "$step" >"$work/bad"
  "$qxgf" window "$examples/employees.gfs" --script "$work/bad" --png "$work/bad.png" \
    >"$work/events" 2>"$work/err" && fail "'$step' exited 0"
  grep -qF "script line 2: $message" "$work/err" || fail "'$step': $(cat "$work/err")"
  [ "$(grep -c '^RowCount' "$work/events")" = 1 ] || fail "'$step' played: $(cat "$work/events")"
done <<'CASES'
call|expected METHOD ARG...
call NoSuch 1|no script method NoSuch
call other.RowCount|no gridform step made other
call GetItemString 1|GetItemString takes more arguments
call RowCount 1|RowCount takes fewer arguments
call SetRow 1.5|argument 1 of SetRow: expected a long
call SetRow 99999999999|argument 1 of SetRow: expected a long
call GetItemString "1" 1|argument 1 of GetItemString: expected a long
call GetItemString 1 1 0 1|argument 4 of GetItemString: expected true or false
call Find "x 1 2|a text without its closing quote
call Retrieve [1,[2]]|an array holds only plain values
call Retrieve [1,2|an array without its ]
call GetUpdateStatus 1 @b|argument 1 of GetUpdateStatus: expected a reference @name
call SetItem 1 1 2024-13-01|a literal that does not read
on sqlpreview call NoSuch|no script method NoSuch
on nosuch call RowCount|expected EVENT call METHOD ARG...
on sqlpreview RowCount|expected EVENT call METHOD ARG...
on sqlpreview call GetUpdateStatus 1 @b|argument 1 of GetUpdateStatus: expected a reference @name
restrict 0x|expected BITS
gridform this|expected a NAME
CASES
echo "ok"
