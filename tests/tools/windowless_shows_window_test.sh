#!/usr/bin/env bash
# Pages and exports made without a window show what the window shows. The oracle is the
# window itself: the same definition opened by qxgf window, whose own text export
# (SaveAsAscii) and page (Describe of gridform.data.html) come through its cell editors and
# its label sheet. An edit-masked phone reads "(089) 123-4567" in both, not its raw digits;
# the drop-down Gridform rep reads "Ann Baker" with the child's rows as its list; labels go
# three across in both text exports.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2 fixtures=$3
defs=$examples
make_db "$examples/demo.sql" "$work/demo.db"
db=(--db "$work/demo.db")

# window_outputs NAME ARGS...: the window's text export into $work/NAME.window.txt and its
# page into $work/NAME.window.html.
window_outputs() {
  local name=$1
  shift
  printf 'call SaveAsAscii "%s"\ndescribe gridform.data.html\n' "$work/$name.window.txt" >"$work/$name.script"
  "$qxgf" window "$defs/$name.gfs" "${db[@]}" "$@" --script "$work/$name.script" --png "$work/$name.png" \
    >"$work/$name.window.out" 2>/dev/null || fail "window of $name"
  sed -n '/^<TABLE\|^<FORM\|^<SCRIPT\|^<SPAN/,$p' "$work/$name.window.out" >"$work/$name.window.html"
}
# the cell of VALUE in a UTF-16 text export, as UTF-8: the line holding it
text_line() { iconv -f UTF-16LE -t UTF-8 "$1" | grep -a "$2"; }

window_outputs freeform --arg 1
"$qxgf" export "$examples/freeform.gfs" "${db[@]}" --arg 1 --format text --out "$work/freeform.txt" 2>/dev/null ||
  fail "text export of freeform"
want=$(text_line "$work/freeform.window.txt" '"Phone:"')
[ "$want" = $'"Phone:"\t"(089) 123-4567"\t\r' ] || fail "the window's own export shows: $want"
[ "$(text_line "$work/freeform.txt" '"Phone:"')" = "$want" ] ||
  fail "text export: $(text_line "$work/freeform.txt" '"Phone:"') against the window's $want"
for form in "" "--form /post"; do
  # shellcheck disable=SC2086
  "$qxgf" html "$examples/freeform.gfs" "${db[@]}" --arg 1 $form --out "$work/freeform.html" 2>/dev/null ||
    fail "html $form of freeform"
  grep -q 'NAME="phone_0"[^>]*VALUE="(089) 123-4567"' "$work/freeform.html" ||
    fail "html $form: $(grep -o 'NAME="phone_0"[^>]*>' "$work/freeform.html")"
done
grep -q 'NAME="phone_0"[^>]*VALUE="(089) 123-4567"' "$work/freeform.window.html" ||
  fail "the window's own page: $(grep -o 'NAME="phone_0"[^>]*>' "$work/freeform.window.html")"

# The drop-down Gridform column shows its child's display value, and its list every child
# row, as the window's editor and list do: the text exports' cells and the pages' SELECT.
want=$(text_line "$work/freeform.window.txt" '"Sales rep:"')
[ "$want" = $'"Sales rep:"\t"Ann Baker"\t\r' ] || fail "the window's own export shows: $want"
[ "$(text_line "$work/freeform.txt" '"Sales rep:"')" = "$want" ] ||
  fail "text export: $(text_line "$work/freeform.txt" '"Sales rep:"') against the window's $want"
select_of() {
  tr -d '\r' <"$1" | awk '/NAME="rep_id_0"/ { on = 1 } on { print } on && /<\/SELECT>/ { exit }' |
    sed 's/.*<SELECT/<SELECT/; s/<\/SELECT>.*/<\/SELECT>/'
}
want=$(select_of "$work/freeform.window.html")
grep -q '>Raj Patel' <<<"$want" || fail "the window's own list: $want"
"$qxgf" export "$examples/freeform.gfs" "${db[@]}" --arg 1 --format htmlpage --out "$work/page.u16" 2>/dev/null ||
  fail "htmlpage export of freeform"
iconv -f UTF-16LE -t UTF-8 "$work/page.u16" >"$work/freeform.page.html"
for form in "" "--form /post"; do
  # shellcheck disable=SC2086
  "$qxgf" html "$examples/freeform.gfs" "${db[@]}" --arg 1 $form --out "$work/freeform.html" 2>/dev/null
  [ "$(select_of "$work/freeform.html")" = "$want" ] || fail "html $form: $(select_of "$work/freeform.html")"
done
[ "$(select_of "$work/freeform.page.html")" = "$want" ] || fail "htmlpage: $(select_of "$work/freeform.page.html")"

# A child whose retrieve fails: its error on standard error, the output made whole with the
# cell's own value (as the window shows it then), nothing left behind (the sanitizer's exit).
mkdir "$work/bad"
cp "$examples/freeform.gfs" "$work/bad/"
sed 's/FROM rep ORDER/FROM no_such_rep ORDER/' "$examples/d_reps.gfs" >"$work/bad/d_reps.gfs"
"$qxgf" export "$work/bad/freeform.gfs" "${db[@]}" --arg 1 --format text --out "$work/bad.txt" 2>"$work/bad.err" ||
  fail "text export with a failing child: $(cat "$work/bad.err")"
grep -q 'no such table: no_such_rep' "$work/bad.err" || fail "no message: $(cat "$work/bad.err")"
[ "$(text_line "$work/bad.txt" '"Sales rep:"')" = $'"Sales rep:"\t"1"\t\r' ] || fail "failing child: $(text_line "$work/bad.txt" '"Sales rep:"')"
text_line "$work/bad.txt" '"Phone:"' | grep -q '(089) 123-4567' || fail "the rest of the export"
"$qxgf" html "$work/bad/freeform.gfs" "${db[@]}" --arg 1 --out "$work/bad.html" 2>"$work/bad.err" ||
  fail "html with a failing child: $(cat "$work/bad.err")"
grep -q 'no such table: no_such_rep' "$work/bad.err" || fail "no message: $(cat "$work/bad.err")"
[[ "$(select_of "$work/bad.html")" =~ ^'<SELECT NAME="rep_id_0"'[^\>]*'><OPTION VALUE="1" SELECTED>1</SELECT>'$ ]] ||
  fail "failing child's page: $(select_of "$work/bad.html")"
# The window says the same on standard error, and shows the parent as the outputs do.
printf 'call SaveAsAscii "%s"\ndescribe gridform.data.html\n' "$work/bad.window.txt" >"$work/bad.script"
"$qxgf" window "$work/bad/freeform.gfs" "${db[@]}" --arg 1 --script "$work/bad.script" --png "$work/bad.png" \
  >"$work/bad.window.out" 2>"$work/bad.err" || fail "window with a failing child: $(cat "$work/bad.err")"
grep -q 'no such table: no_such_rep' "$work/bad.err" || fail "the window says nothing: $(cat "$work/bad.err")"
[ "$(text_line "$work/bad.window.txt" '"Sales rep:"')" = $'"Sales rep:"\t"1"\t\r' ] ||
  fail "the window with a failing child: $(text_line "$work/bad.window.txt" '"Sales rep:"')"
text_line "$work/bad.window.txt" '"Phone:"' | grep -q '(089) 123-4567' || fail "the rest of the window"

window_outputs label
"$qxgf" export "$examples/label.gfs" "${db[@]}" --format text --out "$work/label.txt" 2>/dev/null ||
  fail "text export of label"
text_line "$work/label.window.txt" '"Ann Baker"' | grep -q '"Dan O' || fail "the window's export is not three across"
cmp -s "$work/label.txt" "$work/label.window.txt" ||
  fail "labels: $(iconv -f UTF-16LE -t UTF-8 "$work/label.txt" | head -4) against the window's"

# Pages lay every label (and every n-up row) across as the window does: the texts of each
# table row of a page, in order, are the texts of a line of the window's own text export.
# export_rows FILE: the non-empty cells of each line of a text export, "|" between them.
export_rows() {
  iconv -f UTF-16LE -t UTF-8 "$1" | tr -d '\r' | awk -F'\t' '{
    line = ""
    for (i = 1; i <= NF; i++) { c = $i; gsub(/^"|"$/, "", c); if (c != "") line = line (line == "" ? "" : "|") c }
    if (line != "") print line }'
}
# page_rows FILE: the same of each table row of a page (an input's value as its text).
page_rows() {
  tr -d '\r' <"$1" | sed -E 's/<INPUT[^>]*VALUE="([^"]*)"[^>]*>/\1/g' | awk '
    /<TR>/ { line = "" }
    { rest = $0
      while (match(rest, /<TD[^>]*>[^<]+<\/TD>/)) {
        c = substr(rest, RSTART, RLENGTH); sub(/<TD[^>]*>/, "", c); sub(/<\/TD>/, "", c)
        line = line (line == "" ? "" : "|") c; rest = substr(rest, RSTART + RLENGTH) } }
    /<\/TR>/ { if (line != "") print line; line = "" }'
}
# same_rows NAME ARGS...: the window's page and export of NAME against the pages made without
# a window, the table page, the form and the positioned page (its texts, in any order).
same_rows() {
  local name=$1 page
  shift
  export_rows "$work/$name.window.txt" >"$work/$name.want"
  [ "$(wc -l <"$work/$name.want")" -ge 2 ] || fail "$name: the window's export: $(cat "$work/$name.want")"
  page_rows "$work/$name.window.html" | cmp -s - "$work/$name.want" ||
    fail "$name: the window's own page: $(page_rows "$work/$name.window.html") against $(cat "$work/$name.want")"
  for form in "" "--form /post"; do
    # shellcheck disable=SC2086
    "$qxgf" html "$defs/$name.gfs" "${db[@]}" "$@" $form --out "$work/$name.html" 2>/dev/null || fail "html $form of $name"
    page_rows "$work/$name.html" | cmp -s - "$work/$name.want" ||
      fail "$name html $form: $(page_rows "$work/$name.html") against $(cat "$work/$name.want")"
  done
  "$qxgf" html "$defs/$name.gfs" "${db[@]}" "$@" --browser 'Mozilla/4.0 (compatible; MSIE 5.0; Windows CE)' \
    --out "$work/$name.positioned.html" 2>/dev/null || fail "positioned page of $name"
  page=$(tr -d '\r' <"$work/$name.positioned.html" | sed -E 's/<INPUT[^>]*VALUE="([^"]*)"[^>]*>/>\1</g' |
    grep -o '>[^<>]*[^<> ][^<>]*<' | tr -d '<>' | sort)
  [ "$page" = "$(tr '|' '\n' <"$work/$name.want" | sort)" ] || fail "$name positioned: $page"
}
same_rows label
defs=$fixtures
window_outputs nup_products
same_rows nup_products
exit 0
