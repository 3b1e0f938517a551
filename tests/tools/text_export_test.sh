#!/usr/bin/env bash
# qxgf export --format text: the tabular and grouped examples over the demo database give
# the UTF-16 files worked out by hand (no byte-order mark, every cell quoted and followed by
# a TAB, CR LF line ends, group headers, trailers and the summary in band order); a header
# with a gap between two texts keeps an empty cell there while detail lines leave it out; a
# line break inside a value becomes one blank; a Gridform without rows writes its header and
# summary lines only. A name that is a folder, a pipe or a link is refused and an existing
# file is kept.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2
make_db "$examples/demo.sql" "$work/demo.db"

# expect_utf16 FILE WHAT: FILE holds exactly the UTF-16LE form of the standard input.
expect_utf16() {
  iconv -f UTF-8 -t UTF-16LE >"$work/want" || fail "iconv"
  cmp -s "$1" "$work/want" || fail "$2: $(iconv -f UTF-16LE -t UTF-8 "$1" | cat -A)"
}

"$qxgf" export "$examples/tabular.gfs" --db "$work/demo.db" --arg 10 --format text --out "$work/tab.txt" \
  2>/dev/null || fail "export tabular"
printf '"Name"\t\r\n"Ann Baker"\t"52,000.00"\t\r\n"Dan O'"'"'Brien"\t"48,500.50"\t\r\n"Raj Patel"\t"45,250.25"\t\r\n' |
  expect_utf16 "$work/tab.txt" "tabular"

"$qxgf" export "$examples/grouped.gfs" --db "$work/demo.db" --format text >"$work/grouped.txt" 2>/dev/null ||
  fail "export grouped to standard output"
printf '%s\r\n' '"Order"	"Amount"	' '"East"	' '"1"	"120.50"	' '"2"	"80.00"	' '"200.50"	' \
  '"North"	' '"3"	"45.25"	' '"45.25"	' '"West"	' '"4"	"300.00"	' '"5"	"19.75"	' '"319.75"	' \
  '"Total"	"565.50"	' | expect_utf16 "$work/grouped.txt" "grouped"

# three header texts over the first and third of three detail columns: the gap is an empty
# cell in the header line only; a value with CR LF inside comes out with one blank
cat >"$work/gap.gfs" <<'GFS'
release 9;
gridform(units=1)
header(height=20)
summary(height=20)
detail(height=20)
table(column=(type=long name=emp_id dbname="employee.emp_id")
      column=(type=char(40) name=emp_name dbname="employee.emp_name")
      column=(type=long name=dept_id dbname="employee.dept_id")
      retrieve="SELECT emp_id, emp_name, dept_id FROM employee WHERE dept_id = :dept ORDER BY emp_id"
      arguments=(("dept", number)))
text(band=header text="Id" x="0" y="2" width="96" height="16")
text(band=header text="Dept" x="384" y="2" width="96" height="16")
column(band=detail id=1 x="0" y="2" width="96" height="16")
column(band=detail id=2 x="192" y="2" width="96" height="16")
column(band=detail id=3 x="384" y="2" width="96" height="16")
compute(band=summary expression="count(emp_id for all)" x="0" y="2" width="96" height="16")
GFS
cat >"$work/gap.sql" <<'SQL'
create table employee (emp_id integer primary key, emp_name varchar(40), dept_id integer);
insert into employee values (1, 'two' || char(13) || char(10) || 'lines', 7);
insert into employee values (2, 'quote " and & <b>', 7);
SQL
make_db "$work/gap.sql" "$work/gap.db"
"$qxgf" export "$work/gap.gfs" --db "$work/gap.db" --arg 7 --format text --out "$work/gap.txt" 2>/dev/null ||
  fail "export gap"
printf '%s\r\n' '"Id"	""	"Dept"	' '"1"	"two lines"	"7"	' '"2"	"quote " and & <b>"	"7"	' '"2"	' |
  expect_utf16 "$work/gap.txt" "gap"
"$qxgf" export "$work/gap.gfs" --db "$work/gap.db" --arg 8 --format text --out "$work/none.txt" 2>/dev/null ||
  fail "export without rows"
printf '%s\r\n' '"Id"	""	"Dept"	' '"0"	' | expect_utf16 "$work/none.txt" "no rows"

# three rows across: rows 0, 3 and 6 are walked, each line holds its row's copies, and the
# copies past the last row write nothing
cat >"$work/nup.gfs" <<'GFS'
release 9;
gridform(units=1 rows_per_detail=3)
detail(height=20)
table(column=(type=long name=emp_id dbname="employee.emp_id")
      retrieve="SELECT emp_id FROM employee ORDER BY emp_id")
column(band=detail id=1 row_in_detail=1 x="0" y="2" width="96" height="16")
column(band=detail id=1 row_in_detail=2 x="120" y="2" width="96" height="16")
column(band=detail id=1 row_in_detail=3 x="240" y="2" width="96" height="16")
GFS
seq 1 7 | sed 's/.*/insert into employee values (&, null, 1);/' >"$work/seven.sql"
sed -i '1i create table employee (emp_id integer primary key, emp_name varchar(40), dept_id integer);' "$work/seven.sql"
make_db "$work/seven.sql" "$work/seven.db"
"$qxgf" export "$work/nup.gfs" --db "$work/seven.db" --format text --out "$work/nup.txt" 2>/dev/null ||
  fail "export n-up"
printf '%s\r\n' '"1"	"2"	"3"	' '"4"	"5"	"6"	' '"7"	' | expect_utf16 "$work/nup.txt" "n-up"

# a write that fails (the file size limit of the process) fails the export and leaves the
# file that was there
seq 1 400 | sed 's/.*/insert into employee values (&, null, 7);/' >"$work/many.sql"
sed -i '1i create table employee (emp_id integer primary key, emp_name varchar(40), dept_id integer);' "$work/many.sql"
make_db "$work/many.sql" "$work/many.db"
echo old >"$work/full.txt"
(trap '' XFSZ; ulimit -f 4; "$qxgf" export "$work/gap.gfs" --db "$work/many.db" --arg 7 --format text \
  --out "$work/full.txt" 2>/dev/null) && fail "a failed write was taken for a whole file"
[ "$(cat "$work/full.txt")" = old ] || fail "the old file was not kept"

# refused names; an existing file stays as it was
mkdir "$work/folder"
mkfifo "$work/pipe"
echo keep >"$work/kept"
ln -s "$work/kept" "$work/link"
for name in folder pipe link; do
  "$qxgf" export "$work/gap.gfs" --db "$work/gap.db" --arg 7 --format text --out "$work/$name" 2>"$work/err" &&
    fail "$name accepted"
  grep -q "cannot write" "$work/err" || fail "$name: no message: $(cat "$work/err")"
done
[ "$(cat "$work/kept")" = keep ] || fail "the file behind the link was changed"
exit 0
