#!/usr/bin/env bash
# A page total on the screen sums the rows on display: after the retrieve, after scrolling a
# page and after edits on and off the screen, the window's footer is the footer of a fresh
# window holding just the rows shown (13 of 33 items, 20 pixels a row) whose footer sums all
# its rows; in the preview, where the one page holds every row, likewise after an edit.
. "$(dirname "$0")/host_test_support.sh" || exit 1
qxgf=$1 fixtures=$2
definition=$fixtures/rowops/list.gfs sql=$fixtures/rowops/items.sql
make_db "$sql" "$work/base.db"
sed 's/for page)/for all)/' "$definition" >"$work/all.gfs"

# case | window flags | script steps (\n between them) | SQL making the rows of the fresh
# window | the part compared (footer: the bottom 20 pixel lines; all: the whole picture)
cases="\
after retrieve||call RowCount|delete from item where id > 13;|footer
after a page scroll||scroll to 260|delete from item where id < 14 or id > 26;|footer
after scrolling back||scroll to 260\nscroll top|delete from item where id > 13;|footer
after an edit off screen||call SetItem 20 \"qty\" 100|delete from item where id > 13;|footer
after an edit on screen||call SetItem 3 \"qty\" 100|delete from item where id > 13; update item set qty = 100 where id = 3;|footer
preview after an edit|--modify gridform.print.preview=yes|call SetItem 20 \"qty\" 100|update item set qty = 100 where id = 20;|all"

failures=()
while IFS='|' read -r name flags steps expected part; do
  read -r -a flags <<<"$flags"
  printf "$steps\n" >"$work/script"
  cp "$work/base.db" "$work/op.db"
  "$qxgf" window "$definition" --db "$work/op.db" --arg 33 "${flags[@]}" --script "$work/script" \
    --png "$work/window.png" >"$work/out" 2>&1 || fail "$name: window: $(cat "$work/out")"
  { cat "$sql"; sed "s/; /;\n/g" <<<"$expected"; } >"$work/expected.sql"
  rm -f "$work/expected.db"
  make_db "$work/expected.sql" "$work/expected.db"
  "$qxgf" render "$work/all.gfs" --db "$work/expected.db" --arg 33 "${flags[@]}" --png "$work/fresh.png" \
    2>"$work/out" || fail "$name: render: $(cat "$work/out")"
  PNGREAD_DIR=$(dirname "$0") python3 - "$work" "$part" <<'PY' || failures+=("$name")
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows
work, part = sys.argv[1], sys.argv[2]
_, h, window = read_rows(os.path.join(work, 'window.png'))
_, _, fresh = read_rows(os.path.join(work, 'fresh.png'))
lines = range(h - 20, h) if part == 'footer' else range(h)
sys.exit(0 if all(window[y] == fresh[y] for y in lines) else 1)
PY
done <<<"$cases"
[ ${#failures[@]} -eq 0 ] || fail "the page total is not the fresh window's: $(printf '%s; ' "${failures[@]}")"
echo ok
