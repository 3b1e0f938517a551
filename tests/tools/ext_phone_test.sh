#!/usr/bin/env bash
# qxgf ext: the peer rings a PhoneCall through to its hang-up, and the application's sender
# hands a message to an SMS session's sink; every event prints as the script dispatches it.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1

cat >"$work/call" <<'SCRIPT'
new phone PhoneCall
call phone fnPhoneCall_AllowReceivingCalls true
ring "+4930123" "Ann"
callerinfo
wait 2
show phone.14
show phone.15
call phone fnPhoneCall_AcceptCall
log line
connect
hangup
wait 2
free phone
new s SMSSession
new cfg SMSSession
call s fnSMSSession_Open cfg 2
sms "+4930555" "hello there" 1 7
free s
SCRIPT
"$qxgf" ext "$work/call" >"$work/out" 2>"$work/err" || fail "call script: $(cat "$work/err")"
want='phone = PhoneCall
fnPhoneCall_CreateObject: 0
fnPhoneCall_AllowReceivingCalls: 1
phone: event 23
phone: event 24
phone.14 = "+4930123"
phone.15 = "Ann"
fnPhoneCall_AcceptCall: 1
phone: event 25
phone: event 26
fnPhoneCall_DestroyObject: no result
s = SMSSession
fnSMSSession_CreateObject: 0
cfg = SMSSession
fnSMSSession_CreateObject: 0
fnSMSSession_Open: 1
s: event 23 from "+4930555" type 1: "hello there"
sms: 0
fnSMSSession_DestroyObject: no result'
got=$(grep -v '^line' "$work/out")
[ "$got" = "$want" ] || fail "call script printed
$got
wanted
$want"
grep -q '^lineAnswer call ' "$work/out" || fail "the answer is not in the line's log: $(cat "$work/out")"

# sending: the message and its address are objects of their own classes, made and set by the
# script (they have no CreateObject or DestroyObject of their own)
cat >"$work/send" <<'SCRIPT'
new s SMSSession
new cfg SMSMessage
call s fnSMSSession_Open cfg 1
new m SMSMessage
set m.1 "see you at 8"
new a SMSAddress
set a.1 1
set a.2 "+4930123"
call s fnSMSSession_Send m a
show m.4
call s fnSMSSession_Send m null
free a
free s
SCRIPT
"$qxgf" ext "$work/send" >"$work/out" 2>"$work/err" || fail "send script: $(cat "$work/err")"
want='s = SMSSession
fnSMSSession_CreateObject: 0
cfg = SMSMessage
fnSMSSession_Open: 1
m = SMSMessage
a = SMSAddress
fnSMSSession_Send: 1
m.4 = 1
fnSMSSession_Send: -4
fnSMSSession_DestroyObject: no result'
[ "$(cat "$work/out")" = "$want" ] || fail "send script printed
$(cat "$work/out")
wanted
$want"

# refusals: a peer step without a line, and a wait that times out, end the script with 1
printf 'ring "1"\n' >"$work/noline"
"$qxgf" ext "$work/noline" >"$work/out" 2>"$work/err" && fail "ring without a line answered 0"
[ "$(cat "$work/err")" = "qxgf ext: line 1: no line is open to ring" ] || fail "ring: $(cat "$work/err")"
printf 'new phone PhoneCall\nwait 1 50\n' >"$work/nothing"
"$qxgf" ext "$work/nothing" >"$work/out" 2>"$work/err" && fail "a wait for nothing answered 0"
[ "$(cat "$work/err")" = "qxgf ext: line 2: waited 50 ms for 1 events, 0 fired" ] || fail "wait: $(cat "$work/err")"
echo "ok"
