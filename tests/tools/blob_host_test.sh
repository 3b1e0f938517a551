#!/usr/bin/env bash
# qxgf blob and apply carry a state in blob text: B is made from A's full state, edited, and
# its changes applied to A make A send the statements B's edits send; an edit in A first is
# refused (-2, nothing applied), another layout answers 2, text that is not blob text -5.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2
make_db "$examples/demo.sql" "$work/a.db"
cp "$work/a.db" "$work/b.db"
edits=(--set 2:salary=50000 --delete 3 --insert --set 3:emp_id=9 --set 3:emp_name=Newcomer)

# A: the employees of department 10, saved; B: a control made from A's full state
"$qxgf" save "$examples/employees.gfs" --db "$work/a.db" --arg 10 --storage "$work/a.qrp" 2>/dev/null ||
  fail "save of A"
"$qxgf" blob "$work/a.qrp" --full >"$work/a.full" || fail "full state of A"
grep -qx 'SXBLOB[0-9A-F]*' "$work/a.full" || fail "not blob text: $(head -c 80 "$work/a.full")"
"$qxgf" apply "$examples/employees.gfs" --full - --storage "$work/b.qrp" <"$work/a.full" >"$work/b.out" ||
  fail "apply of A's state"
head -1 "$work/b.out" | grep -qx 'code 1' || fail "code: $(head -1 "$work/b.out")"
"$qxgf" retrieve "$work/a.qrp" >"$work/a.rows" || fail "rows of A"
tail -n +2 "$work/b.out" | cmp -s - "$work/a.rows" || fail "B's rows differ from A's"

# B's edits travel to A as a change blob; A then sends what B's edits send on a copy
"$qxgf" blob "$work/b.qrp" "${edits[@]}" --changes >"$work/b.changes" || fail "changes of B"
"$qxgf" apply "$work/a.qrp" --changes - --storage "$work/a2.qrp" <"$work/b.changes" >"$work/a2.out" ||
  fail "apply of B's changes: $(cat "$work/a2.out")"
head -1 "$work/a2.out" | grep -qx 'code 0' || fail "code: $(head -1 "$work/a2.out")"
"$qxgf" update "$work/a2.qrp" --db "$work/a.db" >"$work/u1" || fail "update of A"
"$qxgf" update "$examples/employees.gfs" --db "$work/b.db" --arg 10 "${edits[@]}" >"$work/u2" ||
  fail "update with the edits"
cmp -s "$work/u1" "$work/u2" || fail "statements differ: $(diff "$work/u1" "$work/u2")"

# an edit in A first: the identity conflict refuses the blob and applies nothing
"$qxgf" apply "$work/a.qrp" --set 1:salary=1 --changes "$(cat "$work/b.changes")" >"$work/c.out" 2>"$work/err" &&
  fail "applied over an edit"
head -1 "$work/c.out" | grep -qx 'code -2' || fail "code: $(cat "$work/c.out")"
[ "$(wc -l <"$work/c.out")" -eq 1 ] || fail "rows printed after a refusal"
# a full state of another layout; texts that are not blob text
"$qxgf" apply "$examples/d_employees.gfs" --full - <"$work/a.full" | head -1 | grep -qx 'code 2' ||
  fail "another layout"
for text in SXBLOB SXBLOB0 sxblob01 SXBLOB0G; do
  "$qxgf" apply "$work/a.qrp" --changes "$text" >"$work/t.out" 2>/dev/null && fail "$text applied"
  grep -qx 'code -5' "$work/t.out" || fail "$text: $(cat "$work/t.out")"
done
# the state-status blob; a blob of changes when nothing changed is refused
"$qxgf" blob "$work/a.qrp" --status | grep -qx 'SXBLOB[0-9A-F]*' || fail "status blob"
"$qxgf" blob "$work/a.qrp" --changes >/dev/null 2>&1 && fail "changes without a change"
"$qxgf" blob "$work/a.qrp" --full --status >/dev/null 2>&1; [ $? -eq 2 ] || fail "two kinds"
exit 0
