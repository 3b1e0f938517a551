#!/usr/bin/env bash
# qxgf window answering the print dialog: typed pages with odd pages chosen print to the
# script's PDF (pdfinfo), with the definition's modified mark as it was; a PDF that cannot
# be written fails with its reason; a cancelled file prompt after "Print to File" starts no
# print.
set -uo pipefail
qxgf=$1 examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$qxgf" makedb "$examples/demo.sql" "$work/demo.db" >/dev/null || fail "makedb"
cat >"$work/print" <<'SCRIPT'
dialog focus 3115
dialog type 1-3
dialog pick 3116 Odd Pages
dialog uncheck 3120
dialog ok
printdialog
describe gridform.print.page.range
describe gridform.print.page.rangeinclude
describe gridform.print.collate
describe gridform.syntax.modified
SCRIPT
"$qxgf" window "$examples/grouped.gfs" --db "$work/demo.db" --script "$work/print" --png "$work/w.png" \
  --pdf "$work/out.pdf" >"$work/events" 2>"$work/err" || fail "window: $(cat "$work/err")"
grep -q '^printdialog 0$' "$work/events" || fail "the dialog's answer: $(cat "$work/events")"
[ "$(grep -c '^printpage' "$work/events")" = 1 ] || fail "pages printed: $(cat "$work/events")"
[ "$(sed -n '/^printdialog/,$p' "$work/events" | grep -v '^print' | tr '\n' ' ')" = "1-3 2 no no " ] ||
  fail "the settings: $(cat "$work/events")"
[ "$(pdfinfo "$work/out.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')" = 1 ] || fail "the PDF's pages"

# a PDF that cannot be written fails the step, naming the file and the reason
"$qxgf" window "$examples/grouped.gfs" --db "$work/demo.db" --script "$work/print" --png "$work/w.png" \
  --pdf /dev/full >"$work/events" 2>"$work/err" && fail "a print to /dev/full exited 0"
grep -qF "cannot write /dev/full: No space left on device" "$work/err" || fail "no reason: $(cat "$work/err")"

rm -f "$work/out.pdf"
printf 'dialog click 3119\ndialog ok\nfile cancel\nprintdialog\n' >"$work/cancel"
"$qxgf" window "$examples/grouped.gfs" --db "$work/demo.db" --script "$work/cancel" --png "$work/w.png" \
  --pdf "$work/out.pdf" >"$work/events" 2>"$work/err" || fail "window: $(cat "$work/err")"
grep -q '^printdialog 0$' "$work/events" || fail "the cancelled prompt: $(cat "$work/events")"
grep -q '^printstart' "$work/events" && fail "a print started: $(cat "$work/events")"
[ -e "$work/out.pdf" ] && fail "a PDF was written"
echo ok
