#!/usr/bin/env bash
# qxgf window: the Retrieve, Cancel and Update buttons work through the host's transaction
# (the clicked event's last word says what they did to it: 1 committed, 2 rolled back), a
# refused update leaves the database as it was, and the freeform example's Save button
# writes what was edited in its form.
. "$(dirname "$0")/host_test_support.sh"
. "$(dirname "$0")/host_items_support.sh"
qxgf=$1 examples=$2
make_items_db "$work/items.db"

# Each case: the flags, the script's steps (';' between them), the buttonclicked line
# expected (row, the action's answer, 0, what it did to the transaction), the name of item 1
# afterwards, the RowCount lines the script printed and a text its output holds besides.
while IFS='|' read -r flags steps clicked name counts also; do
  printf '%s\n' "$steps" | tr ';' '\n' >"$work/steps"
  # shellcheck disable=SC2086
  "$qxgf" window "$work/items.gfs" --db "$work/items.db" $flags --script "$work/steps" \
    --png "$work/out.png" >"$work/out" 2>"$work/err" || fail "$steps: exited non-zero: $(cat "$work/err")"
  grep -qx "buttonclicked $clicked" "$work/out" || fail "$steps: $(grep '^button' "$work/out")"
  got=$(sqlite3 "$work/items.db" "SELECT name FROM item WHERE id = 1")
  [ "$got" = "$name" ] || fail "$steps: item 1 is '$got'"
  [ "$(grep '^RowCount' "$work/out" | tr '\n' ' ')" = "$counts" ] || fail "$steps: $(grep '^RowCount' "$work/out")"
  grep -qF -- "$also" "$work/out" || fail "$steps: no '$also' in $(cat "$work/out")"
done <<'CASES'
|focus;click 100 30;type X;click 190 10|1 1 0 1|item 1X||updateend 0 1 0 0
|focus;click 100 30;key End;type  again;click 190 10;call RowCount|1 1 0 1|item 1X again|RowCount: long 200 |
|focus;click 100 30;key Home;key Shift+End;type refused;click 190 10|1 -1 0 2|item 1X again||the name is refused
|click 30 10;call RowCount|1 200 0 1|item 1X again|RowCount: long 200 |retrieveend 200 0 0 0
--asneeded|click 110 10;call RowCount;scroll bottom;call RowCount|1 0 0 2|item 1X again|RowCount: long 17 RowCount: long 17 |retrieveend 17 0 0 0
CASES

# The freeform example edited end to end: the name typed on, the sales rep picked from its
# drop-down Gridform, Save; the statement and the row in the database show both.
make_db "$examples/demo.sql" "$work/demo.db"
cp "$examples/freeform.gfs" "$examples/d_reps.gfs" "$work/"
printf 'focus\nclick 150 30\nkey End\ntype  KG\nclick 150 160\npick Raj Patel\nclick 40 187\n' >"$work/save"
"$qxgf" window "$work/freeform.gfs" --db "$work/demo.db" --arg 1 --script "$work/save" \
  --png "$work/saved.png" >"$work/out" 2>"$work/err" || fail "freeform: $(cat "$work/err")"
grep -q '^sqlpreview 3 4 "UPDATE \\"customer\\" SET \\"cust_name\\" = ?, \\"rep_id\\" = ? WHERE' "$work/out" ||
  fail "freeform statement: $(cat "$work/out")"
grep -qx 'buttonclicked 1 1 0 1' "$work/out" || fail "freeform Save: $(grep '^button' "$work/out")"
[ "$(sqlite3 "$work/demo.db" "SELECT cust_name, rep_id FROM customer WHERE cust_id = 1")" = "Alpine Tools KG|2" ] ||
  fail "freeform row: $(sqlite3 "$work/demo.db" "SELECT * FROM customer WHERE cust_id = 1")"
echo ok
