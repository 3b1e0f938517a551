#!/usr/bin/env bash
# qxgf window --criteria: the script's leading dialog steps fill the criteria page before the
# first retrieve, the SELECT it yields is printed and the rows shown are those the criteria
# select; a cancelled page, or a definition that asks for no criteria, retrieves nothing.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1

cat >"$work/staff.sql" <<'SQL'
create table staff (id INTEGER, dept INTEGER, name VARCHAR(20));
insert into staff values (1, 10, 'Ann');
insert into staff values (2, 20, 'Bob');
insert into staff values (3, 10, 'Cy');
insert into staff values (4, 20, 'Di');
SQL
make_db "$work/staff.sql" "$work/staff.db"
cat >"$work/d.gfs" <<'GFS'
release 9;
detail(height=20)
table(column=(type=long name=id dbname="id")
 column=(type=long name=dept dbname="dept" criteria.dialog=yes)
 column=(type=char(20) name=name dbname="name" criteria.dialog=yes)
 retrieve="SELECT id, dept, name FROM staff")
column(band=detail id=1 name=id x="1" y="1" width="30" height="16" tabsequence=10)
column(band=detail id=2 name=dept x="40" y="1" width="40" height="16" tabsequence=20)
column(band=detail id=3 name=name x="90" y="1" width="80" height="16" tabsequence=30)
GFS
cat >"$work/steps" <<'SCRIPT'
# the criteria page: dept is its first cell
dialog type 20
dialog ok
describe gridform.data
SCRIPT
"$qxgf" window "$work/d.gfs" --db "$work/staff.db" --criteria --script "$work/steps" --png "$work/out.png" \
  >"$work/out" 2>"$work/err" || fail "window --criteria exited non-zero: $(cat "$work/err")"
grep -qx 'criteriapage 1 SELECT id, dept, name FROM staff where (((dept =  20)))' "$work/out" ||
  fail "no criteria SELECT: $(cat "$work/out")"
[ "$(grep -c $'^[24]\t20\t' "$work/out")" = 2 ] && ! grep -q $'^[13]\t10' "$work/out" ||
  fail "the rows are not those of dept 20: $(cat "$work/out")"
[ -s "$work/out.png" ] || fail "no picture"

printf 'dialog cancel\n' >"$work/cancel"
"$qxgf" window "$work/d.gfs" --db "$work/staff.db" --criteria --script "$work/cancel" --png "$work/c.png" \
  >"$work/out" 2>"$work/err" && fail "a cancelled page went on"
grep -qx 'criteriapage 0' "$work/out" || fail "no cancel shown: $(cat "$work/out")"
grep -q 'criteria page was cancelled' "$work/err" || fail "no message: $(cat "$work/err")"

sed 's/ criteria.dialog=yes//' "$work/d.gfs" >"$work/plain.gfs"
"$qxgf" window "$work/plain.gfs" --db "$work/staff.db" --criteria --script "$work/steps" --png "$work/p.png" \
  >"$work/out" 2>"$work/err" && fail "--criteria went on without criteria columns"
grep -q 'no column of the definition asks for criteria' "$work/err" || fail "no message: $(cat "$work/err")"
"$qxgf" window "$work/d.gfs" --criteria --script "$work/steps" --png "$work/p.png" >/dev/null 2>&1
[ $? = 2 ] || fail "--criteria without a connection is no usage error"
exit 0
