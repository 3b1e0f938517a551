#!/usr/bin/env bash
# qxgf window edits the employees example: a click shows the cell editor with the item's
# text, typing and moving on stores the value (itemchanged), Escape puts the item's text
# back, insert adds a row, and --update writes exactly the statements for the two edited
# cells and the new row to SQLite.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2

make_db "$examples/demo.sql" "$work/demo.db"
cat >"$work/steps" <<'SCRIPT'
focus
# Ann Baker's name: the click lands in the editor shown over her name, typing adds to
# it, then Escape brings her name back
click 74 31
type Nobody
key Escape
# Dan O'Brien: a new name, and moving on to his salary stores it
click 74 53
type Dan Smith
key Tab
type 49000
key Enter
insert
click 74 97
type Zoe Ng
key Tab
type 41000
SCRIPT
"$qxgf" window "$examples/employees.gfs" --db "$work/demo.db" --arg 10 --script "$work/steps" \
  --png "$work/out.png" --update >"$work/out" 2>"$work/err" ||
  fail "window exited non-zero: $(cat "$work/err")"
grep -q '^itemfocuschanged 2 emp_name 0 0$' "$work/out" || fail "no item focus: $(cat "$work/out")"
grep -q '^editchanged 1 emp_name "Ann BakerNobody" 0$' "$work/out" || fail "typing: $(cat "$work/out")"
grep -q '^itemchanged 1 ' "$work/out" && fail "Escape stored a value: $(cat "$work/out")"
grep -q '^itemchanged 2 emp_name "Dan Smith" 0$' "$work/out" || fail "stored name: $(cat "$work/out")"
grep -q '^itemchanged 2 salary "49000" 0$' "$work/out" || fail "stored salary: $(cat "$work/out")"
expected='UPDATE "employee" SET "emp_name" = ?, "salary" = ? WHERE "emp_id" = ? AND "emp_name" = ? AND "salary" = ? 
INSERT INTO "employee" ( "emp_name", "salary" ) VALUES ( ?, ? )
inserted 1, updated 1, deleted 0'
expect_lines '^(UPDATE|INSERT|DELETE|inserted)' "$work/out" "$expected" "statements"
rows=$(sqlite3 "$work/demo.db" "SELECT emp_id, emp_name, salary, dept_id FROM employee ORDER BY emp_id")
expected_rows="1|Ann Baker|52000|10
2|Dan Smith|49000|10
3|Eve Chen|61000|20
4|Raj Patel|45250.25|10
5|Lu Wang||20
6|Zoe Ng|41000|"
[ "$rows" = "$expected_rows" ] || fail "rows: $rows"

# --update needs a connection.
"$qxgf" window "$examples/employees.gfs" --script "$work/steps" --png "$work/x.png" --update \
  >/dev/null 2>&1 && fail "--update without a connection exited 0"
exit 0
