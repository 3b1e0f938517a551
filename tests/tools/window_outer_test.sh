#!/usr/bin/env bash
# qxgf window call steps on the outer methods: Modify's answer, SyntaxFromSQL on a
# transaction object without a connection, GetChild on a composite without rows, a state
# carried as blob text into a second Gridform of the same and of another definition (which
# gets a new window in the old one's place and order), GetChanges with nothing changed,
# Save As with headings, SaveAsAscii's defaults, ImportFile asking for its file, a refused
# SaveAs, and blob texts that do not read.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2
make_db "$examples/demo.sql" "$work/demo.db"

cat >"$work/codes.gfs" <<'GFS'
release 9;
gridform(units=1)
detail(height=20)
table(column=(type=char(10) name=code dbname="code"))
column(band=detail id=1 name=code x="1" y="1" width="40" height="16")
GFS
# the import file: UTF-16 with its byte-order mark, one row of the employees' four columns
printf '\xff\xfe' >"$work/rows.txt"
printf '9\tIan Moss\t10\t2024-01-02\r\n' | iconv -f UTF-8 -t UTF-16LE >>"$work/rows.txt"

# Without a connection: the definition's methods, a transaction object that holds none,
# nothing changed, blob texts that do not read, a refused SaveAs.
cat >"$work/alone" <<SCRIPT
call Modify "gridform.color=255"
call Modify "gridform.nosuch=1"
transaction t
call t.SyntaxFromSQL "select 1" "" @error
call GetChanges @changes
call SetFullState "SXBLOB"
call SetFullState "SXBLOB0"
call SetFullState "sxblob01"
call SetFullState "SXBLOB0G"
call SetChanges "SXBLOB01ab"
restrict 0x80
call SaveAs "$work/refused.txt" 1 true
SCRIPT
"$qxgf" window "$examples/employees.gfs" --script "$work/alone" --png "$work/alone.png" >"$work/out" \
  2>"$work/err" || fail "window without rows: $(cat "$work/err")"
expect_lines '^[A-Za-z.]+:' "$work/out" 'Modify: string ""
Modify: string "Line 1  Column 16: incorrect syntax."
t.SyntaxFromSQL: string "" @error=string "Transaction not connected"
GetChanges: long 0 @changes=string ""
SetFullState: integer -5
SetFullState: integer -5
SetFullState: integer -5
SetFullState: integer -5
SetChanges: integer -5
SaveAs: none answer 0 error 20569 "SaveAs"' "the calls without rows"
[ ! -e "$work/refused.txt" ] || fail "a refused SaveAs wrote its file"

# With rows: the state carried into a Gridform of the same definition (rows taken in place)
# and of another (a new window), the files written, the import asking for its file, and a
# transaction object holding the host's connection.
cat >"$work/steps" <<SCRIPT
call SaveAs "$work/heads.txt" 1 true
call SaveAsAscii "$work/plain.txt"
gridform same
gridform other $work/codes.gfs
call GetFullState @state
call same.SetFullState @state
call same.RowCount
call other.SetFullState @state
call other.RowCount
call other.GetItemString 2 "emp_name"
file $work/rows.txt
call ImportFile ""
call RowCount
transaction t
call t.SyntaxFromSQL "select 1" "" @error
SCRIPT
"$qxgf" window "$examples/employees.gfs" --db "$work/demo.db" --arg 10 --script "$work/steps" \
  --png "$work/w.png" >"$work/out" 2>"$work/err" || fail "window: $(cat "$work/err")"
grep -q '^GetFullState: long 3 @state=string "SXBLOB' "$work/out" || fail "GetFullState: $(cat "$work/out")"
expect_lines '^(SaveAs|same|other|ImportFile|RowCount)[A-Za-z.]*:' "$work/out" 'SaveAs: integer 1
SaveAsAscii: integer 1
same.SetFullState: integer 1
same.RowCount: long 3
other.SetFullState: integer 2
other.RowCount: long 3
other.GetItemString: string "Dan O'"'"'Brien"
ImportFile: long 1
RowCount: long 4' "the state in two Gridforms and the files"
grep -q '^t.SyntaxFromSQL: string "release 8;.*@error=string ""$' "$work/out" || fail "a connected SyntaxFromSQL: $(cat "$work/out")"

# Save As type 1 with headings: TAB-separated text whose first row names the columns;
# SaveAsAscii: every cell in double quotes, TAB after each, CR LF after each line.
python3 - "$work/heads.txt" "$work/plain.txt" <<'PY' || fail "the files written"
import sys
def text(path):
    raw = open(path, "rb").read()
    return (raw[2:] if raw[:2] == b"\xff\xfe" else raw).decode("utf-16-le")
heads = text(sys.argv[1]).splitlines()
assert heads[0].split("\t")[:2] == ["emp_id", "emp_name"] and len(heads) == 4, heads
plain = text(sys.argv[2])
assert plain.startswith('"Id"\t"Name"\t"Salary"\t"Hired"\t\r\n"1"\t"Ann Baker"\t'), plain[:80]
assert plain.endswith("\r\n") and "\n" not in plain.replace("\r\n", ""), plain
PY

# GetChild on a composite without rows: the report's nested instance is made on the one empty
# row the composite gets, the drop-down Gridform column hands its child, a plain column none.
look='font.face="Arial" font.height="-10"'
cat >"$work/folder.gfs" <<GFS
release 9;
gridform(units=1 processing=5)
detail(height=200)
table(column=(type=long name=dept_id dbname="dept_id") column=(type=long name=lead dbname="lead"))
column(band=detail id=1 name=dept_id x="100" y="2" width="40" height="18" $look)
column(band=detail id=2 name=lead x="2" y="2" width="90" height="18" ddgf.name=leads ddgf.displaycolumn=emp_name ddgf.datacolumn=emp_id $look)
report(band=detail name=staff dataobject="staff" x="2" y="30" width="200" height="100" nest_arguments=(("dept_id")))
GFS
cat >"$work/staff.gfs" <<GFS
release 9;
gridform(units=1)
detail(height=20)
table(column=(type=char(20) name=emp_name dbname="emp_name"))
column(band=detail id=1 name=emp_name x="1" y="1" width="120" height="18" $look)
GFS
cat >"$work/leads.gfs" <<GFS
release 9;
gridform(units=1)
detail(height=20)
table(column=(type=long name=emp_id dbname="emp_id") column=(type=char(20) name=emp_name dbname="emp_name"))
column(band=detail id=2 name=emp_name x="1" y="1" width="120" height="18" $look)
GFS
printf 'call RowCount\ncall GetChild "staff" @s\ncall RowCount\ncall GetChild "lead" @l\ncall GetChild "dept_id" @d\n' \
  >"$work/children"
"$qxgf" window "$work/folder.gfs" --script "$work/children" --png "$work/folder.png" >"$work/out" 2>"$work/err" ||
  fail "the composite: $(cat "$work/err")"
expect_lines '^(RowCount|GetChild):' "$work/out" 'RowCount: long 0
GetChild: integer 1 @s=object 0x407D
RowCount: long 1
GetChild: integer 1 @l=object 0x407D
GetChild: integer -1 @d=object 0x407D' "GetChild on a composite without rows"

# A call that replaces the script's own Gridform stops the script: only a gridform step's
# Gridform takes another layout.
printf 'call GetFullState @s\ngridform other %s\ncall other.GetFullState @o\ncall SetFullState @o\n' \
  "$work/codes.gfs" >"$work/own"
"$qxgf" window "$examples/employees.gfs" --db "$work/demo.db" --arg 10 --script "$work/own" \
  --png "$work/own.png" >"$work/out" 2>"$work/err" && fail "the script's Gridform was replaced"
grep -q "script line 4: the call put the script's Gridform into a new window" "$work/err" ||
  fail "own: $(cat "$work/err")"
echo ok
