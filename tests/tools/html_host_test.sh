#!/usr/bin/env bash
# html_host_test.sh QXGF EXAMPLES - the HTML verb as a user meets it: a graph Gridform is
# refused with a message and no file, and words that do not fit give the usage (status 2).
set -u
qxgf=$1 examples=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$qxgf" html "$examples/graph.gfs" --out "$dir/graph.html" --form /post 2>"$dir/err"
[ $? -eq 1 ] || fail "a graph Gridform did not exit 1"
grep -q "no form was made (-5)" "$dir/err" || fail "no message for the graph: $(cat "$dir/err")"
[ ! -e "$dir/graph.html" ] || fail "a file was written for the graph"

"$qxgf" html "$examples/freeform.gfs" --form /post 2>/dev/null
[ $? -eq 2 ] || fail "no --out did not give the usage"
"$qxgf" html "$examples/freeform.gfs" --out "$dir/x.html" --form /post --rows 3 2>/dev/null
[ $? -eq 2 ] || fail "--rows without F:L did not give the usage"
"$qxgf" html "$examples/freeform.gfs" --out "$dir/x.html" --rows 1:2 2>/dev/null
[ $? -eq 2 ] || fail "--rows without --form did not give the usage"

# --profile: the live page's regional formats come from the profile directory's win.ini, as the
# window's do; a profile that is no directory gives the usage.
cat > "$dir/live.gfs" <<'GFS'
release 9;
gridform(units=1 htmlgf=yes)
detail(height=20)
table(column=(type=date name=d dbname="d" update=yes))
column(band=detail id=1 name=d x="1" y="1" width="80" height="16" tabsequence=10)
GFS
mkdir "$dir/profile"
printf '[intl]\r\nsShortDate=dd.MM.yyyy\r\nsLongDate=d. MMMM yyyy\r\n' > "$dir/profile/win.ini"
"$qxgf" html "$dir/live.gfs" --out "$dir/plain.html" 2>"$dir/err" || fail "no live page: $(cat "$dir/err")"
"$qxgf" html "$dir/live.gfs" --out "$dir/regional.html" --profile "$dir/profile" 2>"$dir/err" \
  || fail "no live page with --profile: $(cat "$dir/err")"
grep -q 'GF_SHORTDATE = "dd.MM.yyyy"' "$dir/regional.html" || fail "the profile's short date is not on the page"
grep -q 'GF_SHORTDATE = "dd.MM.yyyy"' "$dir/plain.html" && fail "the default page has the profile's date"
"$qxgf" html "$dir/live.gfs" --out "$dir/x.html" --profile "$dir/none" 2>/dev/null
[ $? -eq 2 ] || fail "a --profile that is no directory did not give the usage"
# an object name that names a global of the browser's window: no page, and the reason
sed 's/^gridform(units=1 htmlgf=yes)$/&\nhtmlgen(objectname="location")/' "$dir/live.gfs" > "$dir/named.gfs"
"$qxgf" html "$dir/named.gfs" --out "$dir/named.html" 2>"$dir/err"
[ $? -eq 1 ] || fail "an object name \"location\" did not exit 1"
grep -q "names a global of the page's script" "$dir/err" || fail "no reason for the object name: $(cat "$dir/err")"
[ ! -e "$dir/named.html" ] || fail "a page was written for the object name \"location\""
echo "passed"
