#!/usr/bin/env bash
# qxgf info (armed once the definition is compiled) and qxgf ext scripts (armed at the verb's
# start) under injected allocation failures (the launcher's walk is a test of the launcher's
# own; $CASES names the cases walked, default all): with the n-th heap allocation made
# to fail (n = 1, 2, ... until 10 runs in a row are clean), each run either prints what the
# clean run prints and exits 0, or exits 1 with a message on standard error, or (an ext
# script, whose calls answer their failures to the script) exits 0 where the first line
# that differs from the clean run is a call answering its failure value. No run aborts or
# leaks, and the dial directory's card file holds either the clean run's entry or the one
# it had: a half-made entry is never written back. A call's caller reaches the script whole
# with its event, and a received message reaches it or its sender hears why not.
qxgf=$1 examples=$2
. "$(dirname "$0")/host_test_support.sh"

# Contacts: a note and an ink blob set, saved and read back.
cat >"$work/notes.ext" <<'EXT'
new p POOM
call p fnPOOM_Login
new c POOMContact
set c.6 "Ann"
call p fnPOOM_Add c
call c fnPOOMContact_SetBody "a note for Ann"
call c fnPOOMContact_SetBodyInk hex:00010203
call c fnPOOMContact_Save
call c fnPOOMContact_GetBody
call c fnPOOMContact_GetBodyInk
call p fnPOOM_ContactGetAll @all
EXT
# The dial directory: a SIM entry got, renamed and written back to the card.
cat >"$work/dialdir.ext" <<'EXT'
sim card.txt
simbook 16 3
simentry 16 2 "+4930123" "Carl" 1 1
new dd DialDir
call dd fnDialDir_GetEntry 2 10 -> e
set e.1 "Carla"
call dd fnDialDir_UpdateEntry e
EXT
# A call rung through: the caller's number and name reach the script with event 24.
cat >"$work/call.ext" <<'EXT'
new phone PhoneCall
call phone fnPhoneCall_AllowReceivingCalls true
ring "+4930123" "Ann"
callerinfo
wait 2
show phone.14
show phone.15
free phone
EXT
# A received message handed to an SMS session's sink: the script gets it, or the sender hears
# that it was not delivered.
cat >"$work/sms.ext" <<'EXT'
new s SMSSession
new cfg SMSSession
call s fnSMSSession_Open cfg 2
sms "+4930555" "hello there" 1 7
free s
EXT
# The cases: NAME, then the command's words ($work holds the scripts and their files).
cases=(
  "info|info $examples/employees.gfs"
  "notes|ext $work/notes.ext"
  "dialdir|ext $work/dialdir.ext"
  "call|ext $work/call.ext"
  "sms|ext $work/sms.ext"
)
# A call answering its failure value: -1 and the other negative codes, no object, an empty
# or null text or blob.
failure_line='^fn[A-Za-z_]+: (-[0-9]+|0|false|""|null|[A-Za-z]+ 0)$'
card_before='entry 16 2 "+4930123" "Carl" 1 1'

# One run in a fresh folder, with QXGF_FAIL_ALLOCATION=$2 (empty: none).
run() {
  local words=$1 n=$2
  rm -rf "$work/run" && mkdir "$work/run"
  # shellcheck disable=SC2086
  if [ -n "$n" ]; then (cd "$work/run" && QXGF_FAIL_ALLOCATION=$n "$qxgf" $words >"$work/out" 2>"$work/err")
  else (cd "$work/run" && "$qxgf" $words >"$work/out" 2>"$work/err"); fi
}
card() { grep '^entry' "$work/run/card.txt" 2>/dev/null; }

for case in "${cases[@]}"; do
  name=${case%%|*} words=${case#*|}
  [[ " ${CASES:-$name} " == *" $name "* ]] || continue
  run "$words" "" || fail "clean $name: $(cat "$work/err")"
  cp "$work/out" "$work/clean"
  clean_card=$(card)
  failed=0 clean_in_row=0 n=0
  while [ $clean_in_row -lt 10 ]; do
    n=$((n + 1))
    [ $n -le 5000 ] || fail "$name: no end after 5000 allocations"
    run "$words" "$n"
    status=$?
    ! grep -qE 'Sanitizer|terminate called' "$work/err" || fail "$name, n=$n: exit $status:
$(head -20 "$work/err")"
    if [ "$name" = dialdir ]; then
      now=$(card)
      [ "$now" = "$clean_card" ] || [ "$now" = "$card_before" ] || [ -z "$now" ] ||
        fail "$name, n=$n: the card holds $now"
    fi
    if [ $status -eq 0 ] && cmp -s "$work/out" "$work/clean"; then
      clean_in_row=$((clean_in_row + 1))
      continue
    fi
    clean_in_row=0
    failed=$((failed + 1))
    if [ $status -eq 0 ]; then
      [ "$name" != info ] || fail "$name, n=$n: exit 0 with another outcome: $(diff "$work/clean" "$work/out" | head)"
      first=$(diff "$work/clean" "$work/out" | grep -m1 '^>' | cut -c3-)
      [[ $first =~ $failure_line ]] || fail "$name, n=$n: exit 0, and the first line that differs is no failure:
$(diff "$work/clean" "$work/out" | head -10)"
      continue
    fi
    [ $status -eq 1 ] || fail "$name, n=$n: exit $status: $(head -5 "$work/err")"
    [ -s "$work/err" ] || fail "$name, n=$n: exit 1 without a word"
  done
  [ $failed -gt 0 ] || fail "$name: no injected failure reached the work"
  echo "$name: $n runs, $failed failing ones, each answered as a failure"
done
