#!/usr/bin/env bash
# qxgf ext: the Pocket Outlook classes' edge cases as a table. Each row is a script played
# on a fresh store, the result lines it must print (lines "fn...: ..." and "NAME = ...") and
# a query on the store with sqlite3 with the rows it must give.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1
command -v sqlite3 >/dev/null || fail "sqlite3 is needed"
cases=0

# edge NAME SCRIPT OUTPUT QUERY ROWS
edge() {
  local name=$1 script=$2 want=$3 query=$4 rows=$5
  rm -f "$work/store.db"
  printf 'new p POOM\ncall p fnPOOM_Login\n%s\n' "$script" >"$work/script"
  "$qxgf" ext "$work/script" --store "$work/store.db" >"$work/out" 2>"$work/err" ||
    fail "$name: exit $?: $(cat "$work/err")"
  local got
  got=$(sed -n '4,$p' "$work/out" | grep -E '^(fn[A-Za-z_]+: |[A-Za-z_]+(\.[0-9]+|\[[0-9]+\])? = |IPOutlookApp|IAppointment|IContact|ITask|IPOutlookItemCollection)')
  [ "$got" = "$want" ] || fail "$name: printed
$got
wanted
$want"
  local stored
  stored=$(sqlite3 "$work/store.db" "$query")
  [ "$stored" = "$rows" ] || fail "$name: $query gave '$stored', wanted '$rows'"
  cases=$((cases + 1))
}

edge "Login without a window logs on with handle 0" \
'log on
call p fnPOOM_Login
log' \
'fnPOOM_Login: 1
IPOutlookApp 7 hwnd=0
IPOutlookApp 9
IPOutlookApp 14' \
"SELECT count(*) FROM items" 0

edge "Login with a null window marks the result null" \
'call p fnPOOM_Login null' \
'fnPOOM_Login: null' "SELECT count(*) FROM items" 0

edge "Add of a recipient object creates nothing" \
'new r POOMRecip
call p fnPOOM_Add r' \
'r = POOMRecip
fnPOOMRecip_CreateObject: 0
fnPOOM_Add: -4' "SELECT count(*) FROM items" 0

edge "Add of an appointment with a null start leaves its start unset" \
'new a POOMAppt
set a.4 "Call"
call p fnPOOM_Add a' \
'a = POOMAppt
fnPOOMAppt_CreateObject: 0
fnPOOM_Add: 1' "SELECT group_concat(prop) FROM props WHERE prop IN (10, 13, 15)" 10

edge "Remove of an object without Oid answers -6 and leaves it" \
'new a POOMAppt
set a.4 "Call"
call p fnPOOM_Remove a
show a.4' \
'a = POOMAppt
fnPOOMAppt_CreateObject: 0
fnPOOM_Remove: -6
a.4 = "Call"' "SELECT count(*) FROM items" 0

edge "Save without Oid answers -6 also without application" \
'new a POOMAppt
call p fnPOOM_DestroyObject
call a fnPOOMAppt_Save' \
'a = POOMAppt
fnPOOMAppt_CreateObject: 0
fnPOOM_DestroyObject: 0
fnPOOMAppt_Save: -6' "SELECT count(*) FROM items" 0

edge "Save refreshes the Oid also when the item's save fails" \
'new a POOMAppt
call p fnPOOM_Add a
fail IAppointment 40
log on
call a fnPOOMAppt_Save
log
show a.3' \
'a = POOMAppt
fnPOOMAppt_CreateObject: 0
fnPOOM_Add: 1
fnPOOMAppt_Save: -5
IPOutlookApp 12 1
IAppointment 0
IAppointment 34
IAppointment 33
IAppointment 39
IAppointment 38
IAppointment 32
IAppointment 36
IAppointment 40
IAppointment 46
a.3 = 1' "SELECT count(*) FROM items" 1

edge "An empty subject saved over a subject keeps the item's" \
'new a POOMAppt
set a.4 "Lunch"
call p fnPOOM_Add a
set a.4 ""
set a.5 "Cafe"
call a fnPOOMAppt_Save' \
'a = POOMAppt
fnPOOMAppt_CreateObject: 0
fnPOOM_Add: 1
fnPOOMAppt_Save: 1' "SELECT group_concat(value, ',') FROM (SELECT value FROM props WHERE prop IN (10, 11) ORDER BY prop)" "Lunch,Cafe"

edge "A task's null dates keep the item's dates" \
'new t POOMTask
set t.4 "Pay"
set t.8 "2026-03-01 09:00"
call p fnPOOM_Add t
set t.8 null
call t fnPOOMTask_Save' \
't = POOMTask
fnPOOMTask_CreateObject: 0
fnPOOM_Add: 1
fnPOOMTask_Save: 1' "SELECT value FROM props WHERE prop = 12" "2026-03-01 09:00:00"

edge "Notes and ink of an item without them are empty, not null" \
'new c POOMContact
set c.6 "Ann"
call p fnPOOM_Add c
call c fnPOOMContact_GetBody
call c fnPOOMContact_GetBodyInk
call c fnPOOMContact_SetBody null' \
'c = POOMContact
fnPOOMContact_CreateObject: 0
fnPOOM_Add: 1
fnPOOMContact_GetBody: ""
fnPOOMContact_GetBodyInk: blob 0
fnPOOMContact_SetBody: no result' "SELECT quote(notes), quote(ink) FROM items" "NULL|NULL"

edge "SetBody on OS 4 rewrites the contact's notes as ANSI text" \
'os 4
new c POOMContact
set c.6 "Ann"
call p fnPOOM_Add c
call c fnPOOMContact_SetBody "Café"' \
'c = POOMContact
fnPOOMContact_CreateObject: 0
fnPOOM_Add: 1
fnPOOMContact_SetBody: no result' "SELECT typeof(notes), hex(notes) FROM items" "blob|436166E900"

edge "SetBody on OS 5 keeps the notes as POOM wrote them" \
'os 5
new c POOMContact
set c.6 "Ann"
call p fnPOOM_Add c
call c fnPOOMContact_SetBody "Café"' \
'c = POOMContact
fnPOOMContact_CreateObject: 0
fnPOOM_Add: 1
fnPOOMContact_SetBody: no result' "SELECT typeof(notes), notes FROM items" "text|Café"

edge "GetByIDX with index 0 or past the count gives object 0" \
'new a POOMAppt
call p fnPOOM_Add a
call p fnPOOM_ApptGetByIDX 0
call p fnPOOM_ApptGetByIDX 2
call p fnPOOM_ApptGetByIDX 1' \
'a = POOMAppt
fnPOOMAppt_CreateObject: 0
fnPOOM_Add: 1
fnPOOM_ApptGetByIDX: POOMAppt 0
fnPOOM_ApptGetByIDX: POOMAppt 0
fnPOOM_ApptGetByIDX: POOMAppt Oid 1' "SELECT count(*) FROM items" 1

edge "ContactGetByOID with an appointment's Oid gives object 0" \
'new a POOMAppt
call p fnPOOM_Add a
call p fnPOOM_ContactGetByOID 1' \
'a = POOMAppt
fnPOOMAppt_CreateObject: 0
fnPOOM_Add: 1
fnPOOM_ContactGetByOID: POOMContact 0' "SELECT folder FROM items" 9

edge "TaskGetAll on an empty folder hands out an empty array" \
'call p fnPOOM_TaskGetAll @tasks' \
'fnPOOM_TaskGetAll: 1
tasks = array of 0 POOMTask' "SELECT count(*) FROM items" 0

edge "ApptGetByCriteria: empty is -4 without a Find; no match is -8, the array untouched" \
'new a POOMAppt
set a.4 "Lunch"
call p fnPOOM_Add a
call p fnPOOM_ApptGetAll @list
log on
call p fnPOOM_ApptGetByCriteria "" @list
log
call p fnPOOM_ApptGetByCriteria "[P10] = ""Dinner""" @list' \
'a = POOMAppt
fnPOOMAppt_CreateObject: 0
fnPOOM_Add: 1
fnPOOM_ApptGetAll: 1
list = array of 1 POOMAppt
list[1] = POOMAppt Oid 1
fnPOOM_ApptGetByCriteria: -4
list = array of 1 POOMAppt
list[1] = POOMAppt Oid 1
fnPOOM_ApptGetByCriteria: -8
list = array of 1 POOMAppt
list[1] = POOMAppt Oid 1' "SELECT count(*) FROM items" 1

edge "Quotes, brackets and SQL text find nothing and change nothing" \
'new a POOMAppt
set a.4 "Lunch"
call p fnPOOM_Add a
call p fnPOOM_ApptGetByCriteria "[P10] = ""Lunch"" OR 1=1" @r
call p fnPOOM_ApptGetByCriteria "[P10] = ""x"";DROP TABLE items;--""" @r
call p fnPOOM_ApptGetByCriteria "Subject = '"'"'Lunch'"'"'" @r
call p fnPOOM_ApptGetByCriteria "[P10]] = ""Lunch""" @r
call p fnPOOM_ApptGetByCriteria "[P10] = ""Lunch"" -- " @r' \
'a = POOMAppt
fnPOOMAppt_CreateObject: 0
fnPOOM_Add: 1
fnPOOM_ApptGetByCriteria: -8
fnPOOM_ApptGetByCriteria: -8
fnPOOM_ApptGetByCriteria: -8
fnPOOM_ApptGetByCriteria: -8
fnPOOM_ApptGetByCriteria: -8' "SELECT count(*), (SELECT count(*) FROM sqlite_master) FROM items" "1|10"

edge "An unresolvable name is -5 and the appointment is not saved" \
'new a POOMAppt
call p fnPOOM_Add a
call a fnPOOMAppt_RecipientAdd "Nobody"
call a fnPOOMAppt_RecipientAdd "Zed" "zed@example.org"' \
'a = POOMAppt
fnPOOMAppt_CreateObject: 0
fnPOOM_Add: 1
fnPOOMAppt_RecipientAdd: -5
fnPOOMAppt_RecipientAdd: 1' "SELECT seq, name, address FROM recipients" "1|Zed|zed@example.org"

edge "RecipientRemove matches name and address without case" \
'new a POOMAppt
call p fnPOOM_Add a
call a fnPOOMAppt_RecipientAdd "Zed" "zed@example.org"
new r POOMRecip
set r.3 "ZED"
set r.2 "Zed@Example.Org"
call a fnPOOMAppt_RecipientRemove r
call a fnPOOMAppt_RecipientRemove r' \
'a = POOMAppt
fnPOOMAppt_CreateObject: 0
fnPOOM_Add: 1
fnPOOMAppt_RecipientAdd: 1
r = POOMRecip
fnPOOMRecip_CreateObject: 0
fnPOOMAppt_RecipientRemove: 1
fnPOOMAppt_RecipientRemove: -8' "SELECT count(*) FROM recipients" 0

edge "RecurrenceGet answers a pattern also for an item that does not recur" \
'new t POOMTask
call p fnPOOM_Add t
call t fnPOOMTask_RecurrenceGet -> rp
set rp.2 3
set rp.10 2
call t fnPOOMTask_RecurrenceSet rp
call t fnPOOMTask_RecurrenceGet -> again
show again.2
show again.10' \
't = POOMTask
fnPOOMTask_CreateObject: 0
fnPOOM_Add: 1
fnPOOMTask_RecurrenceGet: POOMRecurr Oid 0
fnPOOMTask_RecurrenceSet: 1
fnPOOMTask_RecurrenceGet: POOMRecurr Oid 0
again.2 = 3
again.10 = 2' "SELECT group_concat(prop || '=' || value) FROM (SELECT prop, value FROM pattern WHERE prop IN (7, 15) ORDER BY prop)" "7=3,15=2"

edge "AddToIR of a contact that also answers IAppointment adds it as an appointment" \
'new c POOMContact
set c.6 "Ann"
call p fnPOOM_Add c
answer c POOMAppt
call p fnPOOM_AddToIR c' \
'c = POOMContact
fnPOOMContact_CreateObject: 0
fnPOOM_Add: 1
fnPOOM_AddToIR: 1' "SELECT type FROM infrared" 1

edge "AddToIR of a task that also answers IContact adds it as a task" \
'new t POOMTask
call p fnPOOM_Add t
answer t POOMContact
call p fnPOOM_AddToIR t' \
't = POOMTask
fnPOOMTask_CreateObject: 0
fnPOOM_Add: 1
fnPOOM_AddToIR: 1' "SELECT type FROM infrared" 3

# Login with a window logs on with that window's handle
printf 'new p POOM\nwindow w\nlog on\ncall p fnPOOM_Login w\nlog\n' >"$work/login"
"$qxgf" ext "$work/login" >"$work/out" 2>"$work/err" || fail "Login with a window: $(cat "$work/err")"
hwnd=$(sed -n 's/^w = Window hwnd=\([0-9]*\)$/\1/p' "$work/out")
[ -n "$hwnd" ] && [ "$hwnd" != 0 ] || fail "window step printed: $(cat "$work/out")"
grep -qx "IPOutlookApp 7 hwnd=$hwnd" "$work/out" || fail "Login did not log on with the window: $(cat "$work/out")"
grep -qx "fnPOOM_Login: 1" "$work/out" || fail "Login with a window: $(cat "$work/out")"

# a bad step stops the script with its line number and exit 1
printf 'new p POOM\ncall p fnPOOM_Nothing\n' >"$work/bad"
"$qxgf" ext "$work/bad" >"$work/out" 2>"$work/err" && fail "a bad step exited 0"
grep -q '^qxgf ext: line 2: no export fnPOOM_Nothing$' "$work/err" || fail "bad step: $(cat "$work/err")"
echo "ok: $cases edge cases"
