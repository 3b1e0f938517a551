#!/usr/bin/env bash
# qxgf render and window --asneeded: the rows come as they are scrolled to. The count said
# is the rows fetched so far, the picture shows the first screenful as a full retrieve does,
# the vertical bar's thumb measures the rows fetched (not all 200), scrolling to the bottom
# fetches the rest and --scroll ROW fetches up to the row; without a connection the flag is
# refused.
. "$(dirname "$0")/host_test_support.sh"
. "$(dirname "$0")/host_items_support.sh"
qxgf=$1
make_items_db "$work/items.db"
render() { "$qxgf" render "$work/items.gfs" --db "$work/items.db" "$@" 2>"$work/err"; }
render --scrollbars vertical --png "$work/all.png" || fail "render: $(cat "$work/err")"
[ "$(tr -d '\r' <"$work/err")" = "200 rows" ] || fail "render said: $(cat "$work/err")"
render --asneeded --scrollbars vertical --png "$work/needed.png" || fail "--asneeded: $(cat "$work/err")"
[ "$(tr -d '\r' <"$work/err")" = "17 rows fetched so far (the rest as they are scrolled to)" ] ||
  fail "--asneeded said: $(cat "$work/err")"
render --asneeded --scroll 100 --png "$work/row100.png" || fail "--asneeded --scroll: $(cat "$work/err")"
render --scroll 100 --png "$work/all100.png" || fail "--scroll: $(cat "$work/err")"

PNGREAD_DIR=$(dirname "$0") python3 - "$work" <<'PY' || exit 1
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows
def picture(name):
    return read_rows(os.path.join(sys.argv[1], name + '.png'))
w, h, full = picture('all')
_, _, needed = picture('needed')
bar = w - 16                                      # the vertical bar's left edge
if [r[:bar] for r in full] != [r[:bar] for r in needed]:
    print('FAIL: the rows shown as needed differ from those of a full retrieve'); sys.exit(1)
thumb = lambda rows: sum(rows[y][w - 6] == (128, 128, 128) for y in range(h))
if not thumb(needed) > 4 * thumb(full):
    print('FAIL: the thumb (%d pixels) does not measure 17 rows against %d for 200' % (thumb(needed), thumb(full)))
    sys.exit(1)
if picture('row100')[2] != picture('all100')[2]:
    print('FAIL: --scroll 100 as needed does not show the rows a full retrieve shows there'); sys.exit(1)
PY

# The window fetches on as it scrolls; Retrieve with the cursor open starts again.
printf 'call RowCount\nscroll pagedown\ncall RowCount\nscroll bottom\ncall RowCount\n' >"$work/steps"
"$qxgf" window "$work/items.gfs" --db "$work/items.db" --asneeded --script "$work/steps" \
  --png "$work/window.png" >"$work/out" 2>"$work/err" || fail "window: $(cat "$work/err")"
[ "$(grep '^RowCount' "$work/out" | tr '\n' ' ')" = "RowCount: long 17 RowCount: long 34 RowCount: long 200 " ] ||
  fail "window counts: $(grep '^RowCount' "$work/out")"
grep -qx "retrieveend 200 0 0 0" "$work/out" || fail "the cursor did not end: $(tail -3 "$work/out")"

# DeleteRow with the cursor open fetches the next block in place of the row, and the window
# shows what a full retrieve of the rows left shows.
printf 'call DeleteRow 1\ncall RowCount\ncall DeleteRow 1\ncall RowCount\n' >"$work/steps"
"$qxgf" window "$work/items.gfs" --db "$work/items.db" --asneeded --script "$work/steps" \
  --png "$work/deleted.png" >"$work/out" 2>"$work/err" || fail "window DeleteRow: $(cat "$work/err")"
[ "$(grep '^RowCount' "$work/out" | tr '\n' ' ')" = "RowCount: long 33 RowCount: long 49 " ] ||
  fail "counts after DeleteRow: $(grep '^RowCount' "$work/out")"
{ cat "$work/items.sql"; echo "delete from item where id <= 2;"; } >"$work/left.sql"
make_db "$work/left.sql" "$work/left.db"
"$qxgf" render "$work/items.gfs" --db "$work/left.db" --png "$work/left.png" 2>"$work/err" ||
  fail "render of the rows left: $(cat "$work/err")"
cmp -s "$work/deleted.png" "$work/left.png" || fail "after DeleteRow the window is not a retrieve of the rows left"

printf 'focus\n' >"$work/steps"
for verb in render window; do
  script=()
  [ $verb = window ] && script=(--script "$work/steps")
  "$qxgf" $verb "$work/items.gfs" --asneeded "${script[@]}" --png "$work/x.png" 2>"$work/err"
  [ $? -eq 2 ] && grep -qF -- "--asneeded needs a connection" "$work/err" || fail "$verb without a connection: $(cat "$work/err")"
done
echo ok
