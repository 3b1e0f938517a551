#!/usr/bin/env bash
# qxgf render and qxgf window show a Gridform's children with their data: a nested report
# lists each department's employees (red) inside the department's row, and a drop-down
# Gridform column (blue) shows the employee's name its child lists for the lead's number.
# The children retrieve through the connection the host gives the top Gridform.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1
cat >"$work/children.sql" <<'SQL'
create table dept (dept_id integer, lead integer);
insert into dept values (10, 1);
insert into dept values (20, 3);
create table emp (emp_id integer, emp_name varchar(20), dept_id integer);
insert into emp values (1, 'Ann Baker', 10);
insert into emp values (2, 'Dan Obrien', 10);
insert into emp values (3, 'Eve Chen', 20);
SQL
make_db "$work/children.sql" "$work/children.db"

look='background.mode="1" background.color="536870912" font.face="Arial" font.height="-10"'
cat >"$work/depts.gfs" <<GFS
release 9;
gridform(units=1 processing=0)
detail(height=60 height.autosize=yes)
table(column=(type=long name=dept_id dbname="dept_id") column=(type=long name=lead dbname="lead")
 retrieve="select dept_id, lead from dept order by dept_id")
column(band=detail id=1 name=dept_id x="2" y="2" width="30" height="18" $look)
column(band=detail id=2 name=lead x="2" y="30" width="90" height="18" color="16711680" ddgf.name=leads ddgf.displaycolumn=emp_name ddgf.datacolumn=emp_id $look)
report(band=detail name=staff dataobject="staff" x="100" y="2" width="130" height="20" height.autosize=yes nest_arguments=(("dept_id")))
GFS
cat >"$work/staff.gfs" <<GFS
release 9;
gridform(units=1 processing=0)
detail(height=20)
table(column=(type=char(20) name=emp_name dbname="emp_name")
 retrieve="select emp_name from emp where dept_id = :d order by emp_id" arguments=(("d", number)))
column(band=detail id=1 name=emp_name x="1" y="1" width="120" height="18" color="255" $look)
GFS
cat >"$work/leads.gfs" <<GFS
release 9;
gridform(units=1 processing=0)
detail(height=20)
table(column=(type=long name=emp_id dbname="emp_id") column=(type=char(20) name=emp_name dbname="emp_name")
 retrieve="select emp_id, emp_name from emp order by emp_id")
column(band=detail id=2 name=emp_name x="1" y="1" width="120" height="18" $look)
GFS

"$qxgf" render "$work/depts.gfs" --db "$work/children.db" --png "$work/render.png" 2>"$work/err" ||
  fail "render failed: $(cat "$work/err")"
[ "$(tr -d '\r' <"$work/err")" = "2 rows" ] || fail "render said: $(cat "$work/err")"
printf 'wait 10\n' >"$work/script"
"$qxgf" window "$work/depts.gfs" --db "$work/children.db" --script "$work/script" --png "$work/window.png" \
  >"$work/out" 2>"$work/err" || fail "window failed: $(cat "$work/err")"
grep -qi "fail\|error" "$work/err" && fail "window said: $(cat "$work/err")"

# The red lines of employees: Ann and Dan beside the first department, Eve beside the second;
# the blue leads: a name in each row, wider than the number a cell without its child shows.
PNGREAD_DIR=$(dirname "$0") python3 - "$work" <<'PY' || exit 1
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows

def runs(ys):
    """The runs of consecutive y values: [(first, last), ...]."""
    out = []
    for y in sorted(ys):
        if out and y == out[-1][1] + 1:
            out[-1] = (out[-1][0], y)
        else:
            out.append((y, y))
    return out

for name in ('render', 'window'):
    width, height, rows = read_rows(os.path.join(sys.argv[1], name + '.png'))
    red = lambda p: p[0] > 150 and p[1] < 100 and p[2] < 100
    blue = lambda p: p[2] > 150 and p[0] < 100 and p[1] < 100
    red_lines = runs([y for y in range(height) if any(red(rows[y][x]) for x in range(100, width))])
    blue_lines = runs([y for y in range(height) if any(blue(rows[y][x]) for x in range(0, 95))])
    if len(red_lines) != 3:
        print('FAIL: %s: %d lines of employees (%s), not 3' % (name, len(red_lines), red_lines))
        sys.exit(1)
    if len(blue_lines) != 2:
        print('FAIL: %s: %d leads (%s), not 2' % (name, len(blue_lines), blue_lines))
        sys.exit(1)
    for first, last in blue_lines:
        right = max(x for y in range(first, last + 1) for x in range(0, 95) if blue(rows[y][x]))
        if right < 40:
            print('FAIL: %s: the lead at y %d shows no name (ink ends at x %d)' % (name, first, right))
            sys.exit(1)
    # the second department's row starts below both of the first's employees
    if not red_lines[1][1] < blue_lines[1][0] < red_lines[2][0] + 30:
        print('FAIL: %s: rows and children out of place: %s %s' % (name, red_lines, blue_lines))
        sys.exit(1)
PY

# A composite holding the staff report and the leads' drop-down column: its window makes the
# report's child as it is made, through the transaction the host lends before it shows (the
# composite asks for none). The child steps hand the script each kind of child by name:
# calls on them reach the child's rows, and a name that gives no child hands nothing.
cat >"$work/folder.gfs" <<GFS
release 9;
gridform(units=1 processing=5)
detail(height=200)
table(column=(type=long name=dept_id dbname="dept_id") column=(type=long name=lead dbname="lead")
 retrieve="select dept_id, lead from dept where dept_id = 10")
column(band=detail id=2 name=lead x="2" y="2" width="90" height="18" ddgf.name=leads ddgf.displaycolumn=emp_name ddgf.datacolumn=emp_id $look)
report(band=detail name=staff dataobject="staff" x="2" y="30" width="200" height="100" nest_arguments=(("dept_id")))
GFS
cat >"$work/children.script" <<'SCRIPT'
child staff STAFF
call staff.RowCount
call staff.GetItemString 2 "emp_name"
child leads lead
call leads.RowCount
child none dept_id
child deeper staff.emp_name
SCRIPT
"$qxgf" window "$work/folder.gfs" --db "$work/children.db" --script "$work/children.script" --png "$work/folder.png" \
  >"$work/out" 2>"$work/err" || fail "window of the composite failed: $(cat "$work/err")"
grep -qi "fail\|error" "$work/err" && fail "window of the composite said: $(cat "$work/err")"
grep -qi "needtransaction" "$work/out" && fail "the composite asked for a transaction: $(cat "$work/out")"
expect_lines '^(child|staff|leads)' "$work/out" 'child staff: integer 1
staff.RowCount: long 2
staff.GetItemString: string "Dan Obrien"
child leads: integer 1
leads.RowCount: long 3
child none: integer -1
child deeper: integer -1' "the child steps"
# a step that does not read stops the script
printf 'child\n' >"$work/bad.script"
"$qxgf" window "$work/folder.gfs" --db "$work/children.db" --script "$work/bad.script" --png "$work/bad.png" \
  >"$work/out" 2>"$work/err" && fail "a child step without words was played"
grep -q "expected NAME \[OWNER.\]CHILD" "$work/err" || fail "the bad step said: $(cat "$work/err")"
echo ok
