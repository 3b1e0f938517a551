#!/usr/bin/env bash
# qxgf ext: a contact, an appointment and a task through every step on one store file, each
# step a script run of its own, the file read with sqlite3 after each.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1
command -v sqlite3 >/dev/null || fail "sqlite3 is needed"
store=$work/store.db
steps=0

# step NAME SCRIPT OUTPUT QUERY ROWS: the script (after a logged-on session p) prints OUTPUT
# as its result lines, then QUERY on the file gives ROWS.
step() {
  local name=$1 want=$3 query=$4 rows=$5
  printf 'new p POOM\ncall p fnPOOM_Login\n%s\n' "$2" >"$work/script"
  "$qxgf" ext "$work/script" --store "$store" >"$work/out" 2>"$work/err" || fail "$name: $(cat "$work/err")"
  local got
  got=$(sed -n '4,$p' "$work/out")
  [ "$got" = "$want" ] || fail "$name: printed
$got
wanted
$want"
  local stored
  stored=$(sqlite3 "$store" "$query")
  [ "$stored" = "$rows" ] || fail "$name: $query gave
$stored
wanted
$rows"
  steps=$((steps + 1))
}

step "add" \
'new c POOMContact
set c.6 "Ann"
set c.7 "ann@example.org"
call p fnPOOM_Add c
new a POOMAppt
set a.4 "Review"
set a.7 "2026-02-03 10:00"
set a.8 "2026-02-03 11:00"
call p fnPOOM_Add a
new t POOMTask
set t.4 "Report"
set t.8 "2026-02-01"
call p fnPOOM_Add t' \
'c = POOMContact
fnPOOMContact_CreateObject: 0
fnPOOM_Add: 1
a = POOMAppt
fnPOOMAppt_CreateObject: 0
fnPOOM_Add: 1
t = POOMTask
fnPOOMTask_CreateObject: 0
fnPOOM_Add: 1' \
"SELECT i.oid, i.folder, group_concat(p.prop || '=' || p.value, ' ') FROM items i JOIN props p USING (oid)
 WHERE p.prop IN (9, 10, 12, 13, 15) GROUP BY i.oid ORDER BY i.oid" \
'1|10|9=Ann 10=ann@example.org
2|9|10=Review 13=2026-02-03 10:00:00 15=2026-02-03 11:00:00
3|13|10=Report 12=2026-02-01 00:00:00 15=0'

step "found by index, Oid, all and restriction" \
'call p fnPOOM_ContactGetByIDX 1 -> c
show c.6
call p fnPOOM_ApptGetByOID 2 -> a
show a.7
call p fnPOOM_TaskGetAll @tasks
call p fnPOOM_ApptGetByCriteria "[P13] >= #2026-02-03# AND [P10] = ""review""" @found' \
'fnPOOM_ContactGetByIDX: POOMContact Oid 1
c.6 = "Ann"
fnPOOM_ApptGetByOID: POOMAppt Oid 2
a.7 = 2026-02-03 10:00:00
fnPOOM_TaskGetAll: 1
tasks = array of 1 POOMTask
tasks[1] = POOMTask Oid 3
fnPOOM_ApptGetByCriteria: 1
found = array of 1 POOMAppt
found[1] = POOMAppt Oid 2' \
"SELECT count(*) FROM items" 3

step "changed and saved" \
'call p fnPOOM_ApptGetByOID 2 -> a
set a.5 "Room 4"
set a.4 ""
call a fnPOOMAppt_Save
call p fnPOOM_TaskGetByOID 3 -> t
set t.11 true
call t fnPOOMTask_Save' \
'fnPOOM_ApptGetByOID: POOMAppt Oid 2
fnPOOMAppt_Save: 1
fnPOOM_TaskGetByOID: POOMTask Oid 3
fnPOOMTask_Save: 1' \
"SELECT oid, prop, value FROM props WHERE (oid = 2 AND prop IN (10, 11)) OR (oid = 3 AND prop = 16) ORDER BY oid, prop" \
'2|10|Review
2|11|Room 4
3|16|1'

step "notes and ink" \
'call p fnPOOM_ContactGetByOID 1 -> c
call c fnPOOMContact_SetBody "Met at the fair"
call c fnPOOMContact_SetBodyInk hex:DEADBEEF
call c fnPOOMContact_GetBody
call c fnPOOMContact_GetBodyInk' \
'fnPOOM_ContactGetByOID: POOMContact Oid 1
fnPOOMContact_SetBody: no result
fnPOOMContact_SetBodyInk: no result
fnPOOMContact_GetBody: "Met at the fair"
fnPOOMContact_GetBodyInk: blob 4 DEADBEEF' \
"SELECT oid, notes, hex(ink) FROM items WHERE notes IS NOT NULL OR ink IS NOT NULL" \
'1|Met at the fair|DEADBEEF'

step "recurrence set and read" \
'call p fnPOOM_TaskGetByOID 3 -> t
call t fnPOOMTask_RecurrenceGet -> r
set r.2 2
set r.3 "2026-02-01"
set r.8 1
call t fnPOOMTask_RecurrenceSet r
call t fnPOOMTask_RecurrenceGet -> back
show back.2
show back.3' \
'fnPOOM_TaskGetByOID: POOMTask Oid 3
fnPOOMTask_RecurrenceGet: POOMRecurr Oid 0
fnPOOMTask_RecurrenceSet: 1
fnPOOMTask_RecurrenceGet: POOMRecurr Oid 0
back.2 = 2
back.3 = 2026-02-01 00:00:00' \
"SELECT oid, prop, value FROM pattern WHERE prop IN (7, 8, 13) ORDER BY prop" \
'3|7|2
3|8|2026-02-01 00:00:00
3|13|1'

step "recipients added, resolved and removed" \
'call p fnPOOM_ApptGetByOID 2 -> a
call a fnPOOMAppt_RecipientAdd "Zed" "zed@example.org"
call a fnPOOMAppt_RecipientAdd "ANN"
new r POOMRecip
set r.3 "zed"
set r.2 "ZED@EXAMPLE.ORG"
call a fnPOOMAppt_RecipientRemove r
call a fnPOOMAppt_RecipientGetAll @people' \
'fnPOOM_ApptGetByOID: POOMAppt Oid 2
fnPOOMAppt_RecipientAdd: 1
fnPOOMAppt_RecipientAdd: 1
r = POOMRecip
fnPOOMRecip_CreateObject: 0
fnPOOMAppt_RecipientRemove: 1
fnPOOMAppt_RecipientGetAll: 1
people = array of 1 POOMRecip
people[1] = POOMRecip Oid 0' \
"SELECT oid, seq, name, address FROM recipients" \
'2|1|ANN|ann@example.org'

step "removed" \
'call p fnPOOM_ApptGetByOID 2 -> a
call p fnPOOM_Remove a
call p fnPOOM_TaskGetByOID 3 -> t
call p fnPOOM_Remove t
call p fnPOOM_ApptGetByOID 2' \
'fnPOOM_ApptGetByOID: POOMAppt Oid 2
fnPOOM_Remove: 1
fnPOOM_TaskGetByOID: POOMTask Oid 3
fnPOOM_Remove: 1
fnPOOM_ApptGetByOID: POOMAppt 0' \
"SELECT (SELECT group_concat(oid) FROM items), (SELECT count(*) FROM recipients), (SELECT count(*) FROM pattern), (SELECT count(DISTINCT oid) FROM props)" \
'1|0|0|1'

echo "ok: $steps steps"
