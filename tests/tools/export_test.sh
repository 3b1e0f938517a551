#!/usr/bin/env bash
# qxgf export of the employees definition over rows whose texts hold commas, quotes, TABs,
# line ends and a quoted SQL attack: CSV and TAB files read back by Python's csv module give
# the rows qxgf retrieve gives (headings first), and so does qxgf import of them into an
# empty table; the SQL statements (headings asked for add nothing), run by the sqlite3
# shell, fill an empty table with the same rows; DIF counts its rows and columns and keeps a
# text with a line break on its line; both workbooks and the clipboard hold the same cells;
# import --text (a zero character in it refused), --target, --yes and --no. Unknown formats,
# unwritable files, missing import files and bad ranges fail with a message.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2
cat >"$work/rows.sql" <<'SQL'
create table employee (emp_id integer primary key, emp_name varchar(40), salary numeric(10,2), dept_id integer, hired date);
insert into employee values (1, 'Ann, Baker', 52000.25, 10, '2019-03-01');
insert into employee values (2, 'Dan "the man" O''Brien', -48500.5, 10, '2020-11-15');
insert into employee values (3, '"quoted"', 0, 10, null);
insert into employee values (4, 'two' || char(10) || 'lines	and tab', 1.5, 10, '2021-01-02');
insert into employee values (5, '''); drop table employee; --', 7, 10, '2022-02-03');
insert into employee values (6, null, null, 10, '2023-04-05');
SQL
make_db "$work/rows.sql" "$work/db"
run=("$qxgf" export "$examples/employees.gfs" --db "$work/db" --arg 10)
for format in csv txt; do
  "${run[@]}" --format $format --headings --out "$work/out.$format" 2>/dev/null || fail "export $format"
  "${run[@]}" --format $format >"$work/stdout.$format" 2>/dev/null || fail "export $format to stdout"
  python3 - "$work/out.$format" "$work/stdout.$format" $format <<'PY' || fail "$format read back"
import csv, sys
want = [["emp_id", "emp_name", "salary", "hired"],
        ["1", "Ann, Baker", "52000.25", "2019-03-01"],
        ["2", 'Dan "the man" O\'Brien', "-48500.5", "2020-11-15"],
        ["3", '"quoted"', "0", ""],
        ["4", "two\nlines\tand tab", "1.5", "2021-01-02"],
        ["5", "'); drop table employee; --", "7", "2022-02-03"],
        ["6", "", "", "2023-04-05"]]
dialect = "excel" if sys.argv[3] == "csv" else "excel-tab"
for path, rows in ((sys.argv[1], want), (sys.argv[2], want[1:])):
    raw = open(path, "rb").read()
    assert raw[:2] == b"\xff\xfe", "no byte-order mark"
    got = list(csv.reader(raw[2:].decode("utf-16-le").splitlines(keepends=True), dialect=dialect))
    assert got == rows, (path, got)
PY
done
sed -n '1p' "$work/rows.sql" >"$work/empty.sql"
make_db "$work/empty.sql" "$work/empty.db"
"$qxgf" retrieve "$examples/employees.gfs" --db "$work/db" --arg 10 >"$work/want" 2>/dev/null || fail "retrieve"
for format in csv txt; do
  "$qxgf" import "$examples/employees.gfs" --db "$work/empty.db" --arg 10 --file "$work/out.$format" \
    --rows 2- >"$work/got" 2>"$work/err" || fail "import $format: $(cat "$work/err")"
  cmp -s "$work/got" "$work/want" || fail "import $format gives other rows: $(diff "$work/got" "$work/want")"
  grep -q "imported 6 rows" "$work/err" || fail "import $format count: $(cat "$work/err")"
done
# --text reads UTF-8 text (here with commas, from the second column on); --no stops at a
# refused value after the prompt, --yes leaves that row out, counts it and goes on.
printf 'Zo\xc3\xab Smith,9.5\n"Quoted, name",7\n' >"$work/names.txt"
"$qxgf" import "$examples/employees.gfs" --db "$work/empty.db" --arg 10 --text "$work/names.txt" --comma \
  --target 2 >"$work/got" 2>/dev/null || fail "import --text"
printf 'emp_id\temp_name\tsalary\thired\n\tZo\xc3\xab Smith\t9.5\t\n\tQuoted, name\t7\t\n' | cmp -s - "$work/got" ||
  fail "import --text rows: $(cat "$work/got")"
printf 'Ann\tnot a number\nBob\t5\n' >"$work/bad.txt"
"$qxgf" import "$examples/employees.gfs" --db "$work/empty.db" --arg 10 --text "$work/bad.txt" --target 2 \
  --no >/dev/null 2>"$work/err" && fail "a refused value went on with --no"
grep -q "Continue IMPORT?" "$work/err" && grep -q "bad.txt: a value was refused" "$work/err" ||
  fail "--no messages: $(cat "$work/err")"
"$qxgf" import "$examples/employees.gfs" --db "$work/empty.db" --arg 10 --text "$work/bad.txt" --target 2 \
  --yes 2>"$work/err" | grep -q "^	Bob	5	$" || fail "--yes: $(cat "$work/err")"
grep -q "imported 1 rows" "$work/err" && grep -q "1 row left out" "$work/err" || fail "--yes count: $(cat "$work/err")"
printf 'Ann\t1\nB\000b\t2\nCy\t3\n' >"$work/zero.txt"   # a zero character: refused, not cut there
"$qxgf" import "$examples/employees.gfs" --db "$work/empty.db" --arg 10 --text "$work/zero.txt" --target 2 \
  >/dev/null 2>"$work/err" && fail "a text holding a zero character was imported"
grep -q "zero.txt: the file is cut short, holds a zero character" "$work/err" || fail "zero character message: $(cat "$work/err")"
"$qxgf" import "$examples/employees.gfs" --db "$work/empty.db" --arg 10 --text "$work/bad.txt" --yes --no \
  2>/dev/null; [ $? -eq 2 ] || fail "--yes with --no is not a usage error"
"$qxgf" import "$examples/employees.gfs" --db "$work/empty.db" --arg 10 --file "$work/none.csv" 2>"$work/err" &&
  fail "a missing file imported"
grep -q "none.csv: the file cannot be opened" "$work/err" || fail "missing file message: $(cat "$work/err")"
"$qxgf" import "$examples/employees.gfs" --db "$work/empty.db" --arg 10 --file "$work/out.csv" --rows 3-2 \
  2>/dev/null; [ $? -eq 2 ] || fail "a backward range is not a usage error"
"${run[@]}" --format sql --headings --out "$work/employee.sql" 2>/dev/null || fail "export sql"
head -1 "$work/employee.sql" | grep -q '^INSERT INTO "employee" ("emp_id", "emp_name", "salary", "hired") VALUES' ||
  fail "sql statements (headings add nothing): $(head -1 "$work/employee.sql")"
sqlite3 "$work/copy.db" "create table employee (emp_id integer, emp_name text, salary numeric, hired text);" \
  ".read $work/employee.sql" || fail "sqlite3 ran the statements"
got=$(sqlite3 -separator '|' "$work/copy.db" "select emp_id, quote(emp_name), quote(salary), quote(hired) from employee order by emp_id")
want=$(sqlite3 -separator '|' "$work/db" "select emp_id, quote(emp_name), quote(salary), quote(hired) from employee order by emp_id")
[ "$got" = "$want" ] || fail "sql rows differ: $got / $want"
"${run[@]}" --format dif --headings --out "$work/out.dif" 2>/dev/null || fail "export dif"
python3 - "$work/out.dif" <<'PY' || fail "dif layout"
import sys
lines = open(sys.argv[1], encoding="utf-8", newline="").read().split("\r\n")
assert lines[3:5] == ["VECTORS", "0,4"] and lines[6:8] == ["TUPLES", "0,7"], lines[:9]
assert lines.count("BOT") == 7 and lines[-3:] == ["-1,0", "EOD", ""], lines[-3:]
assert '"Dan ""the man"" O\'Brien"' in lines and "0,-48500.5" in lines
assert '"two lines\tand tab"' in lines, lines      # a line break inside a text: a blank
PY
# Both workbooks, read by xlrd (Debian's python3-xlrd, so the system's Python), hold the
# CSV's cells: numbers as numbers, dates as dates, nulls as empty cells.
for format in xls xls5; do
  "${run[@]}" --format $format --headings --out "$work/out.$format" 2>/dev/null || fail "export $format"
done
/usr/bin/python3 - "$work/out.csv" "$work/out.xls" "$work/out.xls5" <<'PY' || fail "workbooks read back"
import csv, sys, xlrd
raw = open(sys.argv[1], "rb").read()[2:].decode("utf-16-le")
want = list(csv.reader(raw.splitlines(keepends=True)))
for path, version in ((sys.argv[2], 80), (sys.argv[3], 70)):
    book = xlrd.open_workbook(path)
    assert book.biff_version == version, (path, book.biff_version)
    sheet = book.sheet_by_index(0)
    def text(cell):
        if cell.ctype == xlrd.XL_CELL_DATE:
            return "%04d-%02d-%02d" % xlrd.xldate_as_tuple(cell.value, book.datemode)[:3]
        if cell.ctype == xlrd.XL_CELL_NUMBER:
            return repr(cell.value).removesuffix(".0")
        return cell.value
    got = [[text(sheet.cell(r, c)) for c in range(sheet.ncols)] for r in range(sheet.nrows)]
    assert got == want, (path, got, want)
PY
# The clipboard holds the TAB text, without the byte-order mark.
"${run[@]}" --format clipboard --headings --out "$work/clip" 2>/dev/null || fail "export clipboard"
/usr/bin/python3 -c 'import sys; a = open(sys.argv[1], "rb").read()[2:].decode("utf-16-le"); b = open(sys.argv[2], encoding="utf-8", newline="").read(); assert a == b, (a, b)' \
  "$work/out.txt" "$work/clip" || fail "clipboard text"
# A sheet past 7 MB (its allocation table listed beyond the header) with a shared string
# longer than one record; one row more than Excel 5 holds is refused with a message.
cat >"$work/many.sql" <<'SQL'
create table employee (emp_id integer primary key, emp_name varchar(40), salary numeric(10,2), dept_id integer, hired date);
insert into employee with recursive n(i) as (select 1 union all select i + 1 from n where i < 60000)
  select i, 'employee number ' || i || ' of the big table', i * 1.5, 10, '2020-01-01' from n;
update employee set emp_name = replace(hex(zeroblob(2500)), '00', 'ab') where emp_id = 7;
SQL
make_db "$work/many.sql" "$work/many.db"
sed 's/char(40)/char(6000)/' "$examples/employees.gfs" >"$work/wide.gfs"
"$qxgf" export "$work/wide.gfs" --db "$work/many.db" --arg 10 --format xls --out "$work/many.xls" \
  2>/dev/null || fail "export many"
[ "$(stat -c %s "$work/many.xls")" -gt 7200000 ] || fail "the big sheet is smaller than meant"
/usr/bin/python3 - "$work/many.xls" <<'PY' || fail "big workbook read back"
import sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
assert sheet.nrows == 60000, sheet.nrows
assert sheet.cell_value(6, 1) == "ab" * 2500
assert sheet.row_values(59999)[:3] == [60000.0, "employee number 60000 of the big table", 90000.0]
PY
echo "insert into employee select emp_id + 60000, emp_name, salary, dept_id, hired from employee;" >"$work/more.sql"
make_db "$work/more.sql" "$work/many.db"
"$qxgf" export "$examples/employees.gfs" --db "$work/many.db" --arg 10 --format xls --out "$work/x.xls" \
  2>"$work/err" && fail "a sheet of 120,000 rows"
grep -q "cannot write" "$work/err" || fail "too many rows message: $(cat "$work/err")"
"${run[@]}" --format xlsx --out "$work/x" 2>"$work/err" && fail "unknown format accepted"
grep -q "unknown format xlsx" "$work/err" || fail "unknown format message: $(cat "$work/err")"
"${run[@]}" --format csv --out "$work/no/such/folder/x.csv" 2>"$work/err" && fail "unwritable file accepted"
grep -q "cannot write" "$work/err" || fail "unwritable file message: $(cat "$work/err")"
echo ok
