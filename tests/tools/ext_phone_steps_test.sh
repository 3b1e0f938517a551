#!/usr/bin/env bash
# qxgf ext: the steps that set up the simulated SIM card and call log, played with the
# CallLog and DialDir classes over them; the card's file read back; bad steps stop the
# script with their line.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1

cat >"$work/script" <<'SCRIPT'
sim card.txt
simbook 16 3
simentry 16 2 "+4930123" "Carl ""C""" 1 1
simbook 1 1
simentry 1 1 "112" "SOS"
logcall missed "+4930111" "Ann" "2026-03-01 09:00" "2026-03-01 09:01"
logcall unconnected "555" "" "2026-03-01 10:00:30" "2026-03-01 10:00:40" roaming
logcall outgoing "556" "" "2026-03-01 11:00" "2026-03-01 11:05"
new log CallLog
call log fnCallLog_GetEntries @calls
show calls[1].1
show calls[2].1
show calls[3].1
show calls[2].6
show calls[2].7
call log fnCallLog_GetEntry 4
new dd DialDir
call dd fnDialDir_GetEntries @nums
show nums[1].2
show nums[2].1
call dd fnDialDir_GetEntry 2 10 -> e
set e.1 "Carla"
call dd fnDialDir_UpdateEntry e
call dd fnDialDir_GetEntry 2 9
SCRIPT
(cd "$work" && "$qxgf" ext script >out 2>err) || fail "exit $?: $(cat "$work/err")"
expect_lines '^(fn|calls\[|nums\[[0-9]\]\.)' "$work/out" 'fnCallLog_CreateObject: 1
fnCallLog_GetEntries: 1
calls[1] = CallLogEntry
calls[2] = CallLogEntry
calls[3] = CallLogEntry
calls[1].1 = 12
calls[2].1 = 2
calls[3].1 = 1
calls[2].6 = -1
calls[2].7 = 2026-03-01 10:00:30
fnCallLog_GetEntry: CallLogEntry 0
fnDialDir_CreateObject: 1
fnDialDir_GetEntries: 1
nums[1].2 = "112"
nums[2].1 = "Carl ""C"""
fnDialDir_GetEntry: DialDirEntry
fnDialDir_UpdateEntry: 1
fnDialDir_GetEntry: DialDirEntry 0' "the call log and the dial directory"
grep -qx 'entry 16 2 "+4930123" "Carla" 1 1' "$work/card.txt" || fail "the update is in the file: $(cat "$work/card.txt")"

# the card's file is read again by a later script: its entry as written
printf 'sim card.txt\nnew dd DialDir\ncall dd fnDialDir_GetEntry 2 10 -> e\nshow e.1\n' >"$work/again"
(cd "$work" && "$qxgf" ext again >out 2>err) || fail "again: exit $?: $(cat "$work/err")"
expect_lines '^e\.1' "$work/out" 'e.1 = "Carla"' "the card read back"

# bad steps: NAME STEP MESSAGE
bad() {
  printf '%s\n' "$2" >"$work/bad"
  (cd "$work" && "$qxgf" ext bad >out 2>err) && fail "$1: exit 0"
  grep -qF "$3" "$work/err" || fail "$1: $(cat "$work/err")"
}
bad "a book without card" 'simbook 16 3' 'qxgf ext: line 1: cannot give location 16 a book of 3'
bad "an unknown location" $'sim none\nsim c2.txt\nsimbook 3 1' 'qxgf ext: line 3: cannot give location 3'
bad "an entry past its book" $'sim c3.txt\nsimbook 16 1\nsimentry 16 2 "1" "x"' 'qxgf ext: line 3: cannot write position 2 of location 16'
bad "an unquoted entry text" $'sim c4.txt\nsimbook 16 1\nsimentry 16 1 "1" x' 'qxgf ext: line 3: simentry LOCATION'
printf "boo 16 1\n" >"$work/bad.card"
bad "a malformed card file" $'sim bad.card' 'bad.card: line 1: not a book or entry line'
bad "an unknown call type" 'logcall lost "1" "" "2026-03-01 10:00" "2026-03-01 10:00"' 'no call type lost'
bad "a time that is no time" 'logcall missed "1" "" "2026-02-30 10:00" "2026-03-01 10:00"' 'a time is'
echo "ok"
