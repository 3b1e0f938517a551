#!/usr/bin/env bash
# qxgf window answering the Save As dialog of a button (action 14, no file): "file NAME
# ENTRY" writes the type of that entry (CSV with headers read back by Python's csv, SQL run
# by the sqlite3 shell), and "file cancel" answers -2 in the button's event.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2

make_db "$examples/demo.sql" "$work/demo.db"
cat >"$work/save.gfs" <<'GFS'
release 9;
gridform(units=1)
header(height=20)
detail(height=20)
table(column=(type=long name=emp_id dbname="employee.emp_id")
      column=(type=char(40) name=emp_name dbname="employee.emp_name")
      retrieve="SELECT emp_id, emp_name FROM employee ORDER BY emp_id")
column(band=detail id=1 x="1" y="1" width="40" height="16")
column(band=detail id=2 x="45" y="1" width="150" height="16")
button(band=header name=save text="Save" action="14" x="1" y="1" width="60" height="16")
GFS
cat >"$work/steps" <<SCRIPT
file $work/out.csv 2
click 20 8
file $work/employee.sql 9
click 20 8
file cancel
click 20 8
SCRIPT
"$qxgf" window "$work/save.gfs" --db "$work/demo.db" --script "$work/steps" --png "$work/w.png" \
  >"$work/events" 2>"$work/err" || fail "window: $(cat "$work/err")"
[ "$(grep '^buttonclicked' "$work/events" | tr '\n' ' ')" = "buttonclicked 1 5 0 0 buttonclicked 1 5 0 0 buttonclicked 1 -2 0 0 " ] ||
  fail "the button's answers: $(cat "$work/events")"
python3 - "$work/out.csv" <<'PY' || fail "CSV read back"
import csv, sys
raw = open(sys.argv[1], "rb").read()
rows = list(csv.reader(raw[2:].decode("utf-16-le").splitlines()))
assert rows[0] == ["emp_id", "emp_name"] and len(rows) == 6 and rows[1] == ["1", "Ann Baker"], rows
PY
sqlite3 "$work/empty.db" "create table employee (emp_id integer, emp_name varchar(40));" \
  ".read $work/employee.sql" || fail "the SQL does not run"
[ "$(sqlite3 "$work/empty.db" "select count(*), max(emp_name) from employee")" = "5|Raj Patel" ] ||
  fail "the SQL's rows: $(sqlite3 "$work/empty.db" "select * from employee")"

echo ok
