#!/usr/bin/env bash
# Pages and exports made without a window show what the window shows. The oracle is the
# window itself: the same definition opened by qxgf window, whose own text export
# (SaveAsAscii) and page (Describe of gridform.data.html) come through its cell editors and
# its label sheet. An edit-masked phone reads "(089) 123-4567" in both, not its raw digits;
# labels go three across in both text exports.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2
make_db "$examples/demo.sql" "$work/demo.db"
db=(--db "$work/demo.db")

# window_outputs NAME ARGS...: the window's text export into $work/NAME.window.txt and its
# page into $work/NAME.window.html.
window_outputs() {
  local name=$1
  shift
  printf 'call SaveAsAscii "%s"\ndescribe gridform.data.html\n' "$work/$name.window.txt" >"$work/$name.script"
  "$qxgf" window "$examples/$name.gfs" "${db[@]}" "$@" --script "$work/$name.script" --png "$work/$name.png" \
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

window_outputs label
"$qxgf" export "$examples/label.gfs" "${db[@]}" --format text --out "$work/label.txt" 2>/dev/null ||
  fail "text export of label"
text_line "$work/label.window.txt" '"Ann Baker"' | grep -q '"Dan O' || fail "the window's export is not three across"
cmp -s "$work/label.txt" "$work/label.window.txt" ||
  fail "labels: $(iconv -f UTF-16LE -t UTF-8 "$work/label.txt" | head -4) against the window's"
exit 0
