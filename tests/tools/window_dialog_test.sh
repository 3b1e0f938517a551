#!/usr/bin/env bash
# qxgf window answers the dialogs a script opens: a "dialog" step queues its answer for the
# next dialog (here the message box of an item that does not pass), and an answer that no
# dialog took fails the script.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2

make_db "$examples/demo.sql" "$work/demo.db"
cat >"$work/steps" <<'SCRIPT'
focus
click 74 53
key Tab
type abc
dialog ok
key Enter
SCRIPT
"$qxgf" window "$examples/employees.gfs" --db "$work/demo.db" --arg 10 --script "$work/steps" \
  --png "$work/out.png" >"$work/out" 2>"$work/err" ||
  fail "window exited non-zero: $(cat "$work/err")"
grep -q '^itemerror 2 salary "abc" 0$' "$work/out" || fail "no item error: $(cat "$work/out")"
grep -q "^Gridform Error: Item 'abc' does not pass validation test.$" "$work/err" ||
  fail "no message box: $(cat "$work/err")"

# Answers queued for dialogs that never open: the script fails, saying so.
printf 'focus\ndialog ok\ndialog type abc\nclick 74 53\n' >"$work/unused"
"$qxgf" window "$examples/employees.gfs" --db "$work/demo.db" --arg 10 --script "$work/unused" \
  --png "$work/unused.png" >/dev/null 2>"$work/err" && fail "unused answers exited 0"
grep -q '^qxgf: 2 dialog answers were not taken: no dialog opened for them$' "$work/err" ||
  fail "unused answers: $(cat "$work/err")"
[ ! -e "$work/unused.png" ] || fail "a picture was written after unused answers"
exit 0
