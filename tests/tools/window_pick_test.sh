#!/usr/bin/env bash
# qxgf window picks from drop-downs: a customer's state from a drop-down list and the sales
# rep from a drop-down Gridform (d_reps.gfs, loaded beside the definition and retrieved with
# the parent's connection) by the texts they show; --update writes their data values.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2

make_db "$examples/demo.sql" "$work/demo.db"
cp "$examples/d_reps.gfs" "$work/" || fail "d_reps.gfs"
cat >"$work/cust.gfs" <<'DEFINITION'
release 9;
gridform(units=1)
detail(height=80)
table(column=(type=long key=yes name=cust_id dbname="customer.cust_id")
      column=(type=char(2) update=yes name=state dbname="customer.state" values="Bavaria	BY/Saxony	SN/")
      column=(type=long update=yes name=rep_id dbname="customer.rep_id")
      retrieve="SELECT cust_id, state, rep_id FROM customer WHERE cust_id = :id"
      update="customer" updatewhere=0
      arguments=(("id", number)))
column(band=detail id=2 name=state x="10" y="5" width="120" height="20" ddlb.limit=2 tabsequence=10 font.face="Arial" font.height="-10")
column(band=detail id=3 name=rep_id x="10" y="30" width="120" height="20" ddgf.name=d_reps ddgf.displaycolumn=rep_name ddgf.datacolumn=rep_id tabsequence=20 font.face="Arial" font.height="-10")
column(band=detail id=1 name=cust_id x="10" y="55" width="120" height="20" tabsequence=30 font.face="Arial" font.height="-10")
DEFINITION
cat >"$work/steps" <<'SCRIPT'
focus
click 50 15
pick Saxony
click 50 40
pick Raj Patel
click 50 15
SCRIPT
"$qxgf" window "$work/cust.gfs" --db "$work/demo.db" --arg 1 --script "$work/steps" \
  --png "$work/out.png" --update >"$work/out" 2>"$work/err" ||
  fail "window exited non-zero: $(cat "$work/err")"
grep -q '^itemchanged 1 state "SN" 0$' "$work/out" || fail "state: $(cat "$work/out")"
grep -q '^itemchanged 1 rep_id "2" 0$' "$work/out" || fail "rep: $(cat "$work/out")"
expected='UPDATE "customer" SET "state" = ?, "rep_id" = ? WHERE "cust_id" = ? 
inserted 0, updated 1, deleted 0'
expect_lines '^(UPDATE|INSERT|DELETE|inserted)' "$work/out" "$expected" "statements"
[ "$(sqlite3 "$work/demo.db" "SELECT state, rep_id FROM customer WHERE cust_id = 1")" = "SN|2" ] ||
  fail "row: $(sqlite3 "$work/demo.db" "SELECT * FROM customer WHERE cust_id = 1")"

# A text no entry shows, and a cell without a drop-down, stop the script.
printf 'focus\nclick 50 15\npick Hesse\n' >"$work/bad"
"$qxgf" window "$work/cust.gfs" --db "$work/demo.db" --arg 1 --script "$work/bad" \
  --png "$work/x.png" >/dev/null 2>"$work/err" && fail "an unknown entry exited 0"
grep -q 'script line 3: no entry of the drop-down shows that text' "$work/err" || fail "message: $(cat "$work/err")"
printf 'focus\nclick 50 65\npick Saxony\n' >"$work/none"
"$qxgf" window "$work/cust.gfs" --db "$work/demo.db" --arg 1 --script "$work/none" \
  --png "$work/x.png" >/dev/null 2>"$work/err" && fail "a cell without a drop-down exited 0"
grep -q 'script line 3: the current cell has no drop-down' "$work/err" || fail "message: $(cat "$work/err")"
exit 0
