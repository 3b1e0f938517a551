#!/usr/bin/env bash
# What a new user meets first at the host: qxgf --help lists the verbs; a definition's own
# rows (its data statement) show without a database; window takes --size as render does;
# update --set says why a value is refused (too long, not a date as the column shows it) and
# reads a date typed as shown; an import that goes on past a refused value leaves that row
# out and counts it.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1

# --help: the usage on standard output, exit 0
"$qxgf" --help >"$work/out" 2>"$work/err" || fail "--help exited $?"
grep -q '^usage: qxgf ' "$work/out" && grep -q 'render FILE' "$work/out" || fail "--help printed: $(cat "$work/out")"
[ ! -s "$work/err" ] || fail "--help wrote to stderr: $(cat "$work/err")"

# the data statement's rows are drawn without a database: black text on the white page
cat >"$work/rows.gfs" <<'GFS'
release 9;
gridform(units=1)
table(column=(type=long name=id dbname="t.id") column=(type=char(20) name=name dbname="t.name")
      retrieve="SELECT id, name FROM t")
detail(height=20)
column(band=detail id=1 name=id x="4" y="1" width="40" height="18")
column(band=detail id=2 name=name x="50" y="1" width="150" height="18")
data(1, "Alice", 2, "Bob")
GFS
"$qxgf" render "$work/rows.gfs" --png "$work/rows.png" 2>"$work/err" || fail "render: $(cat "$work/err")"
script='
import os, sys
sys.path.insert(0, os.environ["PNGREAD_DIR"])
from pngread import read_rows
w, h, rows = read_rows(sys.argv[1])
def dark(y0, y1):
    return sum(1 for y in range(y0, y1) for x in range(w) if sum(rows[y][x]) < 200)
def black_box(y0, y1):
    return any(all(sum(rows[y][x]) < 100 for y in range(yy, yy + 6) for x in range(xx, xx + 6))
               for yy in range(y0, y1 - 6, 2) for xx in range(0, w - 6, 2))
first, second, below = dark(0, 21), dark(21, 42), dark(44, 80)
if first < 10 or second < 10 or below:
    print("FAIL: the rows are not drawn: %d, %d dark pixels, %d below them" % (first, second, below)); sys.exit(1)
if black_box(0, 42):
    print("FAIL: the text stands in a black box"); sys.exit(1)
'
PNGREAD_DIR=$(dirname "$0") python3 -c "$script" "$work/rows.png" || exit 1
# the same, in a window of another size
printf 'key Tab\n' >"$work/none.txt"
"$qxgf" window "$work/rows.gfs" --script "$work/none.txt" --size 300x60 --png "$work/win.png" 2>"$work/err" >/dev/null ||
  fail "window --size: $(cat "$work/err")"
python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' \
  "$work/win.png" | grep -qx '300x60' || fail "window --size did not size the picture"

# update --set: why a value is refused, and a date typed as the column shows it
cat >"$work/t.sql" <<'SQL'
create table visit (id integer primary key, patient varchar(10), day date);
insert into visit values (1, 'Ann', '2026-01-05');
SQL
make_db "$work/t.sql" "$work/t.db"
cat >"$work/visit.gfs" <<'GFS'
release 9;
gridform(units=1)
table(column=(type=long key=yes update=yes name=id dbname="visit.id")
      column=(type=char(10) update=yes name=patient dbname="visit.patient")
      column=(type=date update=yes name=day dbname="visit.day")
      retrieve="SELECT id, patient, day FROM visit" update="visit" updatewhere=0)
detail(height=20)
column(band=detail id=2 name=patient x="4" y="1" width="90" height="18")
column(band=detail id=3 name=day x="100" y="1" width="90" height="18" format="dd.mm.yy")
GFS
"$qxgf" update "$work/visit.gfs" --db "$work/t.db" --set 1:patient=Bartholomew >/dev/null 2>"$work/err" &&
  fail "a too-long text was written"
grep -q "is longer than 10 characters" "$work/err" || fail "too long: $(cat "$work/err")"
"$qxgf" update "$work/visit.gfs" --db "$work/t.db" --set 1:day=1/9/26 >/dev/null 2>"$work/err" &&
  fail "1/9/26 was written"
grep -q "'1/9/26' is not a date as the column reads it: type it as dd.mm.yy or yyyy-mm-dd" "$work/err" ||
  fail "not a date: $(cat "$work/err")"
"$qxgf" update "$work/visit.gfs" --db "$work/t.db" --set 1:day=01.09.26 >/dev/null 2>"$work/err" ||
  fail "01.09.26 refused: $(cat "$work/err")"
[ "$(sqlite3 "$work/t.db" 'select day from visit')" = "2026-09-01" ] ||
  fail "stored: $(sqlite3 "$work/t.db" 'select day from visit')"

# import past a refused value: that row left out and counted, the others in
printf '2\tBea\t02.09.26\n3\tNobody Knows Me\t03.09.26\n4\tCid\t04.09.26\n' >"$work/rows.txt"
"$qxgf" import "$work/visit.gfs" --db "$work/t.db" --text "$work/rows.txt" --yes --update >"$work/out" 2>"$work/err" ||
  fail "import: $(cat "$work/err")"
grep -q 'imported 2 rows' "$work/err" && grep -q '1 row left out' "$work/err" || fail "import said: $(cat "$work/err")"
[ "$(sqlite3 "$work/t.db" 'select id || "|" || patient from visit order by id' | tr '\n' ' ')" = "1|Ann 2|Bea 4|Cid " ] ||
  fail "rows after import: $(sqlite3 "$work/t.db" 'select * from visit')"
echo ok
