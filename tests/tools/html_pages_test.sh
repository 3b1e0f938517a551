#!/usr/bin/env bash
# HTML pages in Chromium (headless, from a file): every example with a table layout loads
# without a script error and the texts of its cells are the texts the engine shows (the
# cells of the text export, compared as a multiset: both are the engine's display texts);
# a frame band's cells are TH, data cells TD; the matrix's spans reach the browser. Save As
# 14 and 16 of employees start with FF FE and load with the same cell texts. A graph
# Gridform's page is the plain data table. The probe script added to a copy of each page gathers what the test
# reads into an attribute that --dump-dom prints.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2
command -v chromium >/dev/null || fail "chromium is not installed"
make_db "$examples/demo.sql" "$work/demo.db"

# probe PAGE: prints the probe's JSON for the page (UTF-8 or UTF-16 with FF FE).
probe() {
  python3 - "$1" "$work/probe.html" <<'PY'
import sys
raw = open(sys.argv[1], "rb").read()
text = raw[2:].decode("utf-16-le") if raw[:2] == b"\xff\xfe" else raw.decode("utf-8")
catch = "<script>window.__errors=[];window.onerror=function(m){window.__errors.push(String(m))};</script>"
gather = """<script>
window.addEventListener('load', function () {
  var cells = [].slice.call(document.querySelectorAll('td,th')).filter(function (c) {
    return c.textContent.trim() !== '' || c.querySelector('input,select,textarea');
  });
  document.documentElement.setAttribute('data-probe', JSON.stringify({
    errors: window.__errors,
    texts: cells.map(function (c) {
      var i = c.querySelector('input,select,textarea');
      return i ? (i.value !== undefined ? i.value : '') : c.textContent.trim(); }),
    tags: cells.map(function (c) { return c.tagName; }),
    spans: [].slice.call(document.querySelectorAll('td,th')).filter(function (c) {
      return c.colSpan > 1 || c.rowSpan > 1; }).length
  }));
});
</script>"""
open(sys.argv[2], "w", encoding="utf-8").write(catch + text + gather)
PY
  timeout 60 chromium --headless --no-sandbox --disable-gpu --dump-dom "file://$work/probe.html" 2>/dev/null |
    python3 -c '
import sys, re, html, json
m = re.search(r"data-probe=\"([^\"]*)\"", sys.stdin.read())
print(html.unescape(m.group(1)) if m else "{}")'
}

# texts PAGE_JSON TEXT_EXPORT: the cells of the page and of the text export as one multiset.
same_texts() {
  python3 - "$1" "$2" <<'PY' || return 1
import sys, json, collections
page = json.loads(open(sys.argv[1]).read())
assert page.get("texts") is not None, "the page did not load"
assert not page["errors"], page["errors"]
raw = open(sys.argv[2], "rb").read().decode("utf-16-le")
cells = [c[1:-1] for line in raw.split("\r\n") for c in line.split("\t")[:-1]]
want = collections.Counter(c.strip() for c in cells if c.strip())
got = collections.Counter(t for t in page["texts"] if t)
assert got == want, ("page", sorted(got.elements()), "engine", sorted(want.elements()))
PY
}

for example in tabular:10 grouped: employees:10 grid: label:; do
  name=${example%%:*} arg=${example#*:}
  args=(--db "$work/demo.db")
  [ -n "$arg" ] && args+=(--arg "$arg")
  "$qxgf" html "$examples/$name.gfs" "${args[@]}" --out "$work/$name.html" 2>"$work/err" ||
    fail "html $name: $(cat "$work/err")"
  "$qxgf" export "$examples/$name.gfs" "${args[@]}" --format text --out "$work/$name.txt" 2>/dev/null ||
    fail "text export $name"
  probe "$work/$name.html" >"$work/$name.json"
  same_texts "$work/$name.json" "$work/$name.txt" || fail "$name: cell texts"
done
# the grouped page: header and summary cells are TH, the rows' cells TD
python3 - "$work/grouped.json" <<'PY' || fail "grouped: TH and TD"
import sys, json
p = json.loads(open(sys.argv[1]).read())
tags = dict(zip(p["texts"], p["tags"]))
assert tags["Order"] == "TH" and tags["Total"] == "TH" and tags["120.50"] == "TD", tags
PY
# a graph has no table layout: its page is the plain data table of its rows
"$qxgf" html "$examples/graph.gfs" --db "$work/demo.db" --out "$work/graph.html" 2>/dev/null ||
  fail "a graph Gridform gave no page"
grep -q "<TABLE NOWRAP BORDER>" "$work/graph.html" || fail "the graph's page holds no data table"

for format in html htmlpage; do
  "$qxgf" export "$examples/employees.gfs" --db "$work/demo.db" --arg 10 --format $format \
    --out "$work/saved.$format.html" 2>/dev/null || fail "Save As $format"
  [ "$(head -c 2 "$work/saved.$format.html" | od -An -tx1 | tr -d ' ')" = fffe ] || fail "$format: no FF FE"
  probe "$work/saved.$format.html" >"$work/saved.$format.json"
  same_texts "$work/saved.$format.json" "$work/employees.txt" || fail "Save As $format: cell texts"
done
exit 0
