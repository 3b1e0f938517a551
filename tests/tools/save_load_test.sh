#!/usr/bin/env bash
# qxgf save and the saved forms as FILE: every example and fixture saved as a storage
# container and as a library entry; qxgf syntax of each prints exactly what it prints for the
# text, and qxgf render gives the same pixels (PNG bytes) for the container, the library
# entry and the text; a definition piped in reads as its text. Wrong words and unreadable
# saved forms fail with a message.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2 fixtures=$3
make_db "$examples/demo.sql" "$work/demo.db"
cp "$examples"/*.gfs "$work/"                         # nested children beside the containers

for f in "$examples"/*.gfs "$fixtures"/*.gfs; do
  b=$(basename "$f" .gfs)
  "$qxgf" syntax "$f" >"$work/$b.text" 2>/dev/null || continue   # fixtures of compile errors
  "$qxgf" save "$f" --storage "$work/$b.qrp" || fail "$b: save --storage"
  "$qxgf" save "$f" --library "$work/app.lib" --entry "$b" || fail "$b: save --library"
  "$qxgf" syntax "$work/$b.qrp" >"$work/$b.stg" || fail "$b: syntax of the container"
  "$qxgf" syntax --library "$work/app.lib" "$b" >"$work/$b.lib" || fail "$b: syntax of the entry"
  cmp -s "$work/$b.text" "$work/$b.stg" || fail "$b: the container's syntax differs"
  cmp -s "$work/$b.text" "$work/$b.lib" || fail "$b: the entry's syntax differs"
  # Rows from the demo database where the definition reads them (one department's).
  words=()
  if grep -q 'retrieve=' "$f"; then
    words=(--db "$work/demo.db")
    grep -q 'arguments=' "$f" && words+=(--arg 20)
  fi
  "$qxgf" render "$f" "${words[@]}" --png "$work/$b.png" >/dev/null 2>&1 || continue
  "$qxgf" render "$work/$b.qrp" "${words[@]}" --png "$work/$b.qrp.png" >/dev/null 2>&1 || fail "$b: render of the container"
  "$qxgf" render --library "$work/app.lib" "$b" "${words[@]}" --png "$work/$b.lib.png" >/dev/null 2>&1 ||
    fail "$b: render of the entry"
  cmp -s "$work/$b.png" "$work/$b.qrp.png" || fail "$b: the container renders other pixels"
  cmp -s "$work/$b.png" "$work/$b.lib.png" || fail "$b: the entry renders other pixels"
  rendered=$((${rendered:-0} + 1))
done
[ "${rendered:-0}" -ge 8 ] || fail "only ${rendered:-0} definitions rendered"

# A definition read from a pipe is read whole as text.
cat "$examples/grid.gfs" | "$qxgf" syntax /dev/stdin >"$work/pipe.text" || fail "syntax of a pipe"
cmp -s "$work/grid.text" "$work/pipe.text" || fail "the pipe's syntax differs"

# Failures say why and exit non-zero.
"$qxgf" save "$examples/grid.gfs" --storage >/dev/null 2>&1; [ $? -eq 2 ] || fail "missing OUT: not usage"
"$qxgf" save "$examples/grid.gfs" --storage "$work/none/x.qrp" 2>"$work/err"; [ $? -eq 1 ] || fail "unwritable container"
grep -q 'cannot write the storage container' "$work/err" || fail "message: $(cat "$work/err")"
"$qxgf" syntax --library "$work/app.lib" missing 2>"$work/err"; [ $? -eq 1 ] || fail "missing entry"
grep -q 'holds no entry missing' "$work/err" || fail "message: $(cat "$work/err")"
head -c 100 "$work/grid.qrp" >"$work/cut.qrp"
"$qxgf" syntax "$work/cut.qrp" 2>"$work/err"; [ $? -ne 0 ] || fail "a cut container loaded"
grep -q 'cut.qrp' "$work/err" || fail "message: $(cat "$work/err")"
exit 0
