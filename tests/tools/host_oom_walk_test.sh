#!/usr/bin/env bash
# qxgf retrieve, update, export, print, generate, blob and html under injected allocation
# failures: with the n-th heap allocation of the verb's work made to fail (n = 1, 2, ...),
# each run either exits 0 having done exactly what a clean run does (the same standard
# output, the same rows in the database, the same pages), or exits 1 with a message on
# standard error and nothing half done (the database as it was, the file that stood at the
# target kept); no run aborts or leaks (the test build's LeakSanitizer speaks at exit).
# A verb's walk ends after 10 clean runs in a row. The verbs walked are $VERBS (default: the
# first six); the page verbs are html (the page), htmlform (--form), htmlupdate (a posted
# Update replayed: it may have committed before its next page failed, so the table is
# either as before or as the clean run left it) and the text exports text, htmlfile and
# htmlpage.
qxgf=$1 examples=$2
. "$(dirname "$0")/host_test_support.sh"

make_db "$examples/demo.sql" "$work/master.db"
printf 'an earlier file' >"$work/old"

# The rows of department 10 in a database.
rows() { "$qxgf" retrieve "$examples/employees.gfs" --db "$1" --arg 10 2>/dev/null; }
master_rows=$(rows "$work/master.db")

# The interactive page of the posted Update: its first page's context with one changed name.
cat >"$work/page.gfs" <<'GFS'
release 9;
gridform(units=1 htmlgf=yes)
htmlgen(pagesize="3" generatejavascript="no" selflink="/post")
header(height=20)
detail(height=20)
footer(height=30)
table(column=(type=long name=emp_id dbname="emp_id" key=yes update=yes)
 column=(type=char(40) name=emp_name dbname="emp_name" update=yes)
 column=(type=decimal(2) name=salary dbname="salary" update=yes)
 retrieve="select emp_id, emp_name, salary from employee order by emp_id" update="employee")
text(band=header text="Name" x="50" y="1" width="80" height="16")
column(band=detail id=1 name=emp_id x="1" y="1" width="40" height="16" tabsequence=10)
column(band=detail id=2 name=emp_name x="50" y="1" width="80" height="16" tabsequence=20)
column(band=detail id=3 name=salary format="#,##0.00" x="140" y="1" width="60" height="16" tabsequence=30)
button(band=footer name=next text="Next" action="4" x="1" y="1" width="40" height="20")
GFS
"$qxgf" html "$work/page.gfs" --db "$work/master.db" --out "$work/p0.html" 2>"$work/err" ||
  fail "the first page: $(cat "$work/err")"
python3 - "$work/p0.html" >"$work/context" <<'PY' || fail "no context in the first page"
import html, re, sys, urllib.parse
links = re.findall(r'HREF="([^"]*)"', open(sys.argv[1], encoding="utf-8").read())
query = urllib.parse.urlsplit(html.unescape(links[0])).query
print(dict(urllib.parse.parse_qsl(query, keep_blank_values=True))["htmlgf_context"], end="")
PY
printf "((ModifyRow 1 ((1 0 '2')) ((2 0 'Bo ~'Lind~''))))" >>"$work/context"
# The employee table of a database, for the posted Update.
table() {
  python3 -c 'import sqlite3,sys; print("|".join(" ".join(str(v) for v in r) for r in
    sqlite3.connect(sys.argv[1]).execute("select * from employee order by emp_id")))' "$1"
}
master_table=$(table "$work/master.db")
# A page with its context's stamp (made anew for every page) put aside.
stamped() { sed -E 's/(htmlgf(%20| )[0-9]+\)\()[0-9]+/\1STAMP/g' "$1"; }
# What a run leaves to compare: its standard output, then what the verb changed. A blob
# text names the run's own row identities: it is compared by what it loads to.
outcome() {
  [ "$verb" = blob ] || cat "$work/out"
  case $verb in
    blob) "$qxgf" apply "$examples/employees.gfs" --full - <"$work/out" 2>&1 ;;
    update) rows "$work/run.db" ;;
    print) if cmp -s "$work/run.pdf" "$work/old"; then echo "(old file)"
           else pdftotext -layout "$work/run.pdf" - 2>/dev/null; fi ;;
    export|text|htmlfile|htmlpage) cat "$work/run.sql" ;;
    html|htmlform) cat "$work/run.html" ;;
    htmlupdate) stamped "$work/run.html"; table "$work/run.db" ;;
  esac
}
# One run of the verb with QXGF_FAIL_ALLOCATION=$1 (empty: none) on a fresh database.
run() {
  cp "$work/master.db" "$work/run.db"
  cp "$work/old" "$work/run.pdf"
  cp "$work/old" "$work/run.sql"
  case $verb in
    retrieve) set -- "$1" retrieve "$examples/employees.gfs" --db "$work/run.db" --arg 10 ;;
    update) set -- "$1" update "$examples/employees.gfs" --db "$work/run.db" --arg 10 \
              --delete 3 --delete 1 ;;
    export) set -- "$1" export "$examples/employees.gfs" --db "$work/run.db" --arg 10 --format sql \
              --out "$work/run.sql" ;;
    print) set -- "$1" print "$examples/employees.gfs" --db "$work/run.db" --arg 10 --pdf "$work/run.pdf" ;;
    generate) set -- "$1" generate --db "$work/run.db" --sql "select emp_id, emp_name, salary from employee" ;;
    blob) set -- "$1" blob "$examples/employees.gfs" --db "$work/run.db" --arg 10 --set 1:emp_name=Anne --full ;;
    text|htmlfile|htmlpage) set -- "$1" export "$examples/employees.gfs" --db "$work/run.db" --arg 10 \
              --format "${verb/file/}" --out "$work/run.sql" ;;
    html) set -- "$1" html "$examples/employees.gfs" --db "$work/run.db" --arg 10 --out "$work/run.html" ;;
    htmlform) set -- "$1" html "$examples/employees.gfs" --db "$work/run.db" --arg 10 --form /post \
              --out "$work/run.html" ;;
    htmlupdate) set -- "$1" html "$work/page.gfs" --db "$work/run.db" --out "$work/run.html" --action Update \
              --context "$work/context" ;;
  esac
  local n=$1
  shift
  rm -f "$work/run.html"
  if [ -n "$n" ]; then QXGF_FAIL_ALLOCATION=$n "$qxgf" "$@" >"$work/out" 2>"$work/err"
  else "$qxgf" "$@" >"$work/out" 2>"$work/err"; fi
}

for verb in ${VERBS:-retrieve update export print generate blob}; do
  run "" || fail "clean $verb: $(cat "$work/err")"
  outcome >"$work/clean"
  failed=0 clean_in_row=0 n=0 runs=0
  # The blob text's every failure is walked inside the engine (HostBlobWalk); here a run takes
  # a second, so the host's side of it takes every 32nd allocation.
  step=1
  [ "$verb" != blob ] || step=32
  while [ $clean_in_row -lt 10 ]; do
    n=$((n + step)) runs=$((runs + 1))
    [ $n -le 5000 ] || fail "$verb: no end after 5000 allocations"
    run "$n"
    status=$?
    ! grep -qE 'Sanitizer|terminate called' "$work/err" || fail "$verb, n=$n: exit $status:
$(head -20 "$work/err")"
    if [ $status -eq 0 ]; then
      outcome | cmp -s - "$work/clean" || fail "$verb, n=$n: exit 0 with another outcome:
$(outcome | diff "$work/clean" - | head -20)"
      clean_in_row=$((clean_in_row + 1))
      continue
    fi
    clean_in_row=0
    failed=$((failed + 1))
    [ $status -eq 1 ] || fail "$verb, n=$n: exit $status: $(head -5 "$work/err")"
    [ -s "$work/err" ] || fail "$verb, n=$n: exit $status without a word"
    [ "$verb" != update ] || [ "$(rows "$work/run.db")" = "$master_rows" ] ||
      fail "$verb, n=$n: a failed update changed the database"
    [ "$verb" != print ] || cmp -s "$work/run.pdf" "$work/old" ||
      fail "$verb, n=$n: a failed print did not keep the old file"
    case $verb in export|text|htmlfile|htmlpage) cmp -s "$work/run.sql" "$work/old" ||
      fail "$verb, n=$n: a failed export did not keep the old file" ;; esac
    case $verb in html*) [ ! -e "$work/run.html" ] || fail "$verb, n=$n: a failed page was written" ;; esac
    if [ "$verb" = htmlupdate ]; then     # the Update may have committed before the page failed
      now=$(table "$work/run.db")
      [ "$now" = "$master_table" ] || [ "$now" = "$(tail -1 "$work/clean")" ] ||
        fail "$verb, n=$n: the table is neither as before nor as the clean run left it: $now"
    fi
  done
  [ $failed -gt 0 ] || fail "$verb: no injected failure reached the work"
  echo "$verb: $runs runs to allocation $n, $failed failing ones, each with its message and nothing half done"
done
