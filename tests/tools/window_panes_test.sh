#!/usr/bin/env bash
# The mouse and the keys in a split window (and, for comparison, in one without a split): a
# click makes the pane it lies in active and places the editor there; Tab and Shift+Tab to a
# column outside the active pane scroll that pane until the cell shows. Each case states
# both panes' scroll positions after it, and is checked against an independent picture: a
# window brought to the same position by its scroll bars (or Modify) whose cell is then
# clicked, or, for a plain click, the editor's selected text lying within the active pane.
# A click on no cell closes the current cell's open drop-down list.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2
make_db "$examples/demo.sql" "$work/demo.db"

# window NAME DEFINITION SCRIPT [OPTION ...]: plays SCRIPT (printf escapes) with the focus
# given first; the picture is $work/NAME.png, the output $work/NAME.out.
window() {
  local name=$1 definition=$2
  printf "focus\\n$3\\n" >"$work/$name.script"
  shift 3
  "$qxgf" window "$definition" --db "$work/demo.db" --script "$work/$name.script" \
    --png "$work/$name.png" "$@" >"$work/$name.out" 2>"$work/$name.err" || fail "$name: $(cat "$work/$name.err")"
}

positions='describe gridform.horizontalscrollposition gridform.horizontalscrollposition2'
# NAME | SPLIT | SCRIPT | scroll positions (left, right pane) | the picture's check: ORACLE
# SCRIPT, or "editor LOW HIGH" (the selected text lies within x LOW..HIGH)
while IFS='|' read -r name split script expected check; do
  options=(--scrollbars both)
  [ "$split" = 0 ] || options+=(--split "$split")
  window "$name" "$examples/grid.gfs" "$script\\n$positions" "${options[@]}"
  got=$(grep -E "^[0-9]+$" "$work/$name.out" | paste -sd " ")
  [ "$got" = "$expected" ] || fail "$name: the panes are scrolled to $got, expected $expected"
  if [[ $check == editor* ]]; then
    read -r _ low high <<<"$check"
    PNGREAD_DIR=$(dirname "$0") python3 - "$work/$name.png" "$low" "$high" <<'PY' || fail "$name: $(cat "$work/py.out")"
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows
w, h, rows = read_rows(sys.argv[1])
low, high = int(sys.argv[2]), int(sys.argv[3])
# the selection of the editor's text: the highlight colour of the stand-in's edit control
marked = [x for y in range(h) for x in range(w) if rows[y][x] == (0, 0, 128)]
if not marked or min(marked) < low or max(marked) > high:
    print('the selected text lies at %s, not within x %d..%d' % (marked and (min(marked), max(marked)), low, high))
    sys.exit(1)
PY
  else
    window "$name.oracle" "$examples/grid.gfs" "$check" "${options[@]}"
    cmp -s "$work/$name.png" "$work/$name.oracle.png" || fail "$name: the window differs from one scrolled there first"
  fi
done <<'CASES'
unsplit.click|0|click 60 45|0 0|editor 0 119
unsplit.tab|0|click 60 45\nkey Tab\nkey Tab|224 0|scroll rightend\nclick 200 45
unsplit.tab.back|0|click 60 45\nkey Tab\nkey Tab\nkey Shift+Tab\nkey Shift+Tab|165 0|call Modify "gridform.horizontalscrollposition=165"\nclick 20 45
split.left.click|120|click 60 45|0 558|editor 0 119
split.right.click|120|click 200 45|0 558|editor 125 239
split.back.left|120|click 200 45\nclick 60 45|0 558|editor 0 119
split.left.tab|120|click 60 45\nkey Tab\nkey Tab|777 558|scroll rightend\nclick 60 45
split.right.tab|120|click 200 45\nkey Tab|0 782|call Modify "gridform.horizontalscrollposition2=2000"\nclick 200 45
split.right.tab.wrap|120|click 200 45\nkey Tab\nkey Tab|0 165|call Modify "gridform.horizontalscrollposition2=165"\nclick 150 62
CASES

# A click on no cell (a label, the space below the row) closes the open list of the current
# drop-down list cell, as the cell's own F4 does.
window dropdown.f4 "$examples/freeform.gfs" 'click 100 48\nkey F4' --arg 2
for target in '30 52' '120 280'; do
  window dropdown.off "$examples/freeform.gfs" "click 100 48\nclick $target" --arg 2
  cmp -s "$work/dropdown.off.png" "$work/dropdown.f4.png" || fail "a click at $target leaves the drop-down list open"
done
echo ok
