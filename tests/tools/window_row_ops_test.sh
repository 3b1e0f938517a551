#!/usr/bin/env bash
# The window after a row operation against a fresh retrieve: for one definition of the table
# below, each operation is played in `qxgf window` and the picture it leaves (the screen, the
# print preview, and the print the script then makes) must be byte for byte the picture of a
# window that retrieved, from a database holding just the rows the operation should leave,
# in the order it should leave them. A Sort's fresh window reads a copy of the definition
# that sorts by the same text after its retrieve.
#   window_row_ops_test.sh QXGF EXAMPLES FIXTURES DEFINITION    (--list names the definitions)
# With QX_KEEP_PICTURES=DIR a failing run leaves its pictures in DIR.
. "$(dirname "$0")/host_test_support.sh" || exit 1
qxgf=$1 examples=$2 fixtures=$3 wanted=$4

# name | definition | SQL script | retrieval arguments | window flags | table | key column |
# filter (the same text in the Gridform's expression language and in SQL) | sort
definitions="\
tabular|$examples/tabular.gfs|$examples/demo.sql|--arg 10||employee|emp_id|salary > 46000|emp_name D
grid|$examples/grid.gfs|$examples/demo.sql|||product|prod_id|price < 50|descr A
grouped|$examples/grouped.gfs|$examples/demo.sql|||orders|order_id|amount > 50|region A, amount D
label|$examples/label.gfs|$examples/demo.sql|||contact|name|zip > '10000'|city A
nested|$examples/nested.gfs|$examples/demo.sql|||department|dept_id|dept_id = 10|dept_id D
list|$fixtures/rowops/list.gfs|$fixtures/rowops/items.sql|--arg 33|--scrollbars vertical|item|id|qty > 18|name D
items_grouped|$fixtures/rowops/grouped.gfs|$fixtures/rowops/items.sql|--arg 33|--scrollbars vertical|item|id|qty > 18|kind A, qty D
items_grid|$fixtures/rowops/grid.gfs|$fixtures/rowops/items.sql|--arg 33|--scrollbars both|item|id|qty > 18|name D
freeform|$fixtures/rowops/freeform.gfs|$fixtures/rowops/items.sql|--arg 3|--scrollbars vertical|item|id|qty > 10|name D"

if [ "$wanted" = --list ]; then
  cut -d'|' -f1 <<<"$definitions"
  exit 0
fi
line=$(grep "^$wanted|" <<<"$definitions") || fail "no definition $wanted in the table"
IFS='|' read -r name definition sql args flags table key filter sort <<<"$line"
read -r -a flags <<<"$args $flags"
read -r -a args <<<"$args"

# The definitions are copied with the ones they name (nested reports, drop-downs).
mkdir "$work/defs"
cp "$(dirname "$definition")"/*.gfs "$work/defs/"
definition="$work/defs/$(basename "$definition")"
sed -E "s/ sort=\"[^\"]*\"//; s/retrieve=\"/sort=\"$sort\" retrieve=\"/" "$definition" >"$work/defs/sorted.gfs"

make_db "$sql" "$work/base.db"
"$qxgf" retrieve "$definition" --db "$work/base.db" "${args[@]}" >"$work/rows.txt" 2>/dev/null \
  || fail "retrieve $name"
count=$(($(wc -l <"$work/rows.txt") - 1))
[ "$count" -ge 2 ] || fail "$name retrieves $count rows; the table needs two or more"
# the key of a 1-based row as an SQL literal
key_of() {
  local column
  column=$(head -1 "$work/rows.txt" | tr '\t' '\n' | grep -nx "$key" | cut -d: -f1)
  local value
  value=$(sed -n "$(($1 + 1))p" "$work/rows.txt" | cut -f"$column")
  if [[ $value =~ ^-?[0-9.]+$ ]]; then echo "$value"; else echo "'${value//\'/\'\'}'"; fi
}
second=$(key_of 2) last=$(key_of "$count")

# operation | script steps (\n between them) | SQL making the rows it should leave | the
# definition of the fresh window | the pictures compared
views="screen print preview"
operations="\
deleterow|call DeleteRow 2|delete from $table where $key = $second;|$definition|$views
discard|call RowsDiscard 2 2 0|delete from $table where $key = $second;|$definition|$views
move_to_delete|call RowsMove 2 2 0 this 1 1|delete from $table where $key = $second;|$definition|$views
sharer_deleterow|gridform s\ncall ShareData s\ncall s.DeleteRow 2|delete from $table where $key = $second;|$definition|$views
delete_last|call DeleteRow $count|delete from $table where $key = $last;|$definition|$views
filter|call SetFilter \"$filter\"\ncall Filter|delete from $table where not ($filter);|$definition|$views
sort|call SetSort \"$sort\"\ncall Sort|select 1;|$work/defs/sorted.gfs|$views
reset|call Reset|delete from $table;|$definition|$views"
# Scrolled to its end, a list that scrolls by rows shows the top after a Sort, and the rows a
# Filter leaves (they fit the window) from the top; the preview keeps its place on the sheet.
if [[ " ${flags[*]} " == *" --scrollbars "* ]]; then
  operations+="
scrolled_filter|scroll bottom\ncall SetFilter \"$filter\"\ncall Filter|delete from $table where not ($filter);|$definition|screen print
scrolled_sort|scroll bottom\ncall SetSort \"$sort\"\ncall Sort|select 1;|$work/defs/sorted.gfs|screen print"
fi

# The picture of one window: the screen, or the preview, and its print when the script
# printed.
#   window OUT DEFINITION DATABASE SCRIPT VIEW   (VIEW: screen or preview)
window() {
  local out=$1 def=$2 db=$3 script=$4 view=$5 modify=()
  [ "$view" = preview ] && modify=(--modify "gridform.print.preview=yes")
  rm -f "$out".pdf "$out".page-*.png
  "$qxgf" window "$def" --db "$db" "${flags[@]}" "${modify[@]}" --script "$script" \
    --png "$out.png" --pdf "$out.pdf" >"$out.log" 2>&1 || { cat "$out.log"; fail "$name: window $out"; }
  grep -Eq "^(s\.)?[A-Za-z]+: .*(answer 0|error)" "$out.log" && { cat "$out.log"; fail "$name: $out: a call failed"; }
  if [ -s "$out.pdf" ]; then pdftoppm -r 30 -png "$out.pdf" "$out.page" || fail "$name: $out.pdf does not read"; fi
}
# Whether two prints have the same pages.
same_pages() {
  local pages_a pages_b
  pages_a=$(ls "$1".page-*.png 2>/dev/null | wc -l) pages_b=$(ls "$2".page-*.png 2>/dev/null | wc -l)
  [ "$pages_a" = "$pages_b" ] || return 1
  for page in "$1".page-*.png; do
    [ -e "$page" ] || continue
    cmp -s "$page" "$2${page#"$1"}" || return 1
  done
}

: >"$work/nothing"
printf 'call Print\n' >"$work/print"
# first checked fair: a window that played nothing is a render of the same rows
window "$work/played" "$definition" "$work/base.db" "$work/nothing" screen
"$qxgf" render "$definition" --db "$work/base.db" "${flags[@]}" --png "$work/render.png" 2>"$work/render.log" ||
  fail "$name: render: $(cat "$work/render.log")"
cmp -s "$work/played.png" "$work/render.png" || fail "$name: a window that played nothing is not the render"
failures=()
while IFS='|' read -r operation steps expected fresh_definition views; do
  # operations that should leave the same rows share one fresh window
  fresh=rows-$(printf '%s %s' "$expected" "$fresh_definition" | md5sum | cut -c1-12)
  if [ ! -e "$work/$fresh.png" ]; then
    { cat "$sql"; echo "$expected"; } >"$work/expected.sql"
    rm -f "$work/expected.db"
    make_db "$work/expected.sql" "$work/expected.db"
    window "$work/$fresh" "$fresh_definition" "$work/expected.db" "$work/nothing" screen
    window "$work/$fresh-print" "$fresh_definition" "$work/expected.db" "$work/print" screen
    window "$work/$fresh-preview" "$fresh_definition" "$work/expected.db" "$work/nothing" preview
  fi
  printf "$steps\n" >"$work/script"
  printf "$steps\ncall Print\n" >"$work/script-print"
  for view in $views; do
    cp "$work/base.db" "$work/op.db"
    case $view in
      screen)
        window "$work/$operation" "$definition" "$work/op.db" "$work/script" screen
        cmp -s "$work/$operation.png" "$work/$fresh.png" ;;
      print)
        window "$work/$operation-print" "$definition" "$work/op.db" "$work/script-print" screen
        same_pages "$work/$operation-print" "$work/$fresh-print" ;;
      preview)
        window "$work/$operation-preview" "$definition" "$work/op.db" "$work/script" preview
        cmp -s "$work/$operation-preview.png" "$work/$fresh-preview.png" ;;
    esac || failures+=("$operation $view")
  done
done <<<"$operations"
if [ ${#failures[@]} -gt 0 ]; then
  printf 'FAIL: %s: the window after the operation is not the fresh window:\n' "$name"
  printf '  %s\n' "${failures[@]}"
  if [ -n "${QX_KEEP_PICTURES:-}" ]; then cp "$work"/*.png "$QX_KEEP_PICTURES"/; fi
  exit 1
fi
echo ok
