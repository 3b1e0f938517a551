// html_load.js QXGF [RUNS] [OUT-DIR] [ROWS ...] - loading an interactive page of 1,000 rows
// (or of each count of ROWS, say 1000 3000 10000) in Chromium against a page holding the same
// values as one JSON literal.
//
// The live page is what `qxgf html` writes for a Gridform with htmlgf=yes over the rows of a
// SQLite table (three columns, one with a display format): the client runtime, a table of
// input elements and a script making the rows' objects after it. The reference page holds
// the values `qxgf retrieve` reads from the same table as one JSON literal and a small
// script that renders them into the same table (the same input elements, names and shown
// values). Both are served from 127.0.0.1 by this script and loaded RUNS times (default 7)
// each, alternating, in a fresh tab with the cache off, in Debian's Chromium headless
// through puppeteer-core (tests/browser; run `npm ci` there first).
//
// A load is ready when the page's load event has ended and its table holds every row;
// the time is from the navigation's start (the page's own clock). Prints the medians and
// their ratio, beside the renderer main thread's busy time (the DevTools protocol's
// TaskDuration, and its script and layout parts), which swings less on a loaded machine, and
// each page's script heap after a garbage collection (JSHeapUsedSize); OUT-DIR (default a
// temporary one) gets the files and a screenshot of each page. With more than one count, the
// last line gives each count's live load against the first count's.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { serve, launch, openPage } = require('../tests/browser/harness');

let ROWS = 1000;

const DEFINITION = `release 9;
gridform(units=1 htmlgf=yes)
htmlgen(selflink="/post")
detail(height=20)
table(column=(type=long name=id dbname="id" key=yes update=yes)
 column=(type=char(20) name=name dbname="name" update=yes)
 column=(type=number name=amount dbname="amount" update=yes)
 retrieve="select id, name, amount from t order by id" update="t")
column(band=detail id=1 name=id x="1" y="1" width="40" height="16" tabsequence=10)
column(band=detail id=2 name=name x="50" y="1" width="80" height="16" tabsequence=20)
column(band=detail id=3 name=amount x="140" y="1" width="60" height="16" format="#,##0.00" tabsequence=30)
`;

function sql() {
  const lines = ['create table t (id INTEGER PRIMARY KEY, name VARCHAR(20), amount REAL);'];
  for (let i = 1; i <= ROWS; i++) lines.push(`insert into t values (${i}, 'name ${i}', ${i * 1.25});`);
  return lines.join('\n') + '\n';
}

// The reference page: the rows as one JSON literal, rendered by a script into a table of
// the live page's shape (the amount shown in its display format).
function jsonPage(rows) {
  const literal = JSON.stringify(rows).replace(/</g, '\\u003c');
  return `<!DOCTYPE html>
<html><head><meta charset="utf-8"></head>
<body>
<form name="htmlgf_dataForm" onsubmit="return false;"><table width=176 id="rows"></table></form>
<script>
var data = ${literal};
function grouped(x) {
  var s = Math.abs(x).toFixed(2), point = s.indexOf('.'), whole = s.substring(0, point), out = '';
  while (whole.length > 3) { out = ',' + whole.substring(whole.length - 3) + out; whole = whole.substring(0, whole.length - 3); }
  return (x < 0 ? '-' : '') + whole + out + s.substring(point);
}
(function () {
  var table = document.getElementById('rows'), body = document.createDocumentFragment();
  var names = ['id', 'name', 'amount'];
  for (var r = 0; r < data.length; r++) {
    var tr = document.createElement('tr');
    for (var c = 0; c < 3; c++) {
      var td = document.createElement('td'), input = document.createElement('input');
      var v = data[r][c];
      input.type = 'text';
      input.name = names[c] + '_' + r;
      input.value = v == null ? '' : c == 2 ? grouped(v) : String(v);
      td.appendChild(input);
      tr.appendChild(td);
    }
    body.appendChild(tr);
  }
  table.appendChild(body);
})();
</script>
</body></html>
`;
}

// The rows `qxgf retrieve` prints (a heading, then tab-separated values) as [id, name, amount].
function retrieved(qxgf, gfs, db) {
  const lines = execFileSync(qxgf, ['retrieve', gfs, '--db', db], { stdio: 'pipe' })
    .toString().trim().split('\n').slice(1);
  return lines.filter((l) => l.includes('\t')).map((l) => {
    const [id, name, amount] = l.split('\t');
    return [Number(id), name, Number(amount)];
  });
}

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

// One load of url in a new tab: milliseconds from the navigation's start until the load
// event ended (the table must hold every row when it fires); the script heap after a
// collection; the last row's shown values.
async function load(browser, url, faults, screenshot) {
  const page = await openPage(browser, faults);
  await page.setCacheEnabled(false);
  await page.evaluateOnNewDocument(() => {
    window.addEventListener('load', () => {
      window.qxInputsAtLoad = document.querySelectorAll('table input[type=text]').length;
    });
  });
  await page.goto(url, { waitUntil: 'load', timeout: 0 });
  await page.waitForFunction(() => performance.getEntriesByType('navigation')[0].loadEventEnd > 0, { timeout: 0 });
  const [ms, inputs] = await page.evaluate(() =>
    [performance.getEntriesByType('navigation')[0].loadEventEnd, window.qxInputsAtLoad]);
  if (inputs !== ROWS * 3) faults.push(`${url}: ${inputs} inputs when the load event fired`);
  const shown = await page.evaluate(() => [...document.querySelectorAll('table input[type=text]')].slice(-3).map((e) => e.value));
  const metrics = await page.metrics();   /* the renderer's main thread so far, in seconds */
  const session = await page.createCDPSession();
  await session.send('HeapProfiler.collectGarbage');
  const heap = (await page.metrics()).JSHeapUsedSize;
  if (screenshot) await page.screenshot({ path: screenshot });
  await page.close();
  return { ms, heap, shown, task: metrics.TaskDuration * 1e3, script: metrics.ScriptDuration * 1e3,
           layout: (metrics.LayoutDuration + metrics.RecalcStyleDuration) * 1e3 };
}

async function main() {
  const [qxgfArg, runsArg, outArg, ...counts] = process.argv.slice(2);
  if (!qxgfArg) {
    console.error('usage: node bench/html_load.js QXGF [RUNS] [OUT-DIR] [ROWS ...]');
    process.exit(2);
  }
  const qxgf = path.resolve(qxgfArg);
  const runs = Number(runsArg || 7);
  const top = outArg ? path.resolve(outArg) : fs.mkdtempSync(path.join(os.tmpdir(), 'qx-html-load-'));
  const sizes = counts.length ? counts.map(Number) : [1000];
  const loads = [];
  for (const size of sizes) {
    ROWS = size;
    const out = sizes.length > 1 ? path.join(top, String(size)) : top;
    loads.push(await measure(qxgf, runs, out));
  }
  if (sizes.length > 1)
    console.log('html_load: live load against ' + sizes[0] + ' rows: ' +
      sizes.map((n, i) => `${n} rows ${(loads[i] / loads[0]).toFixed(2)}x`).join(', '));
}

// Loads the pages of ROWS rows; answers the live page's median load time.
async function measure(qxgf, runs, out) {
  fs.mkdirSync(out, { recursive: true });
  const file = (name) => path.join(out, name);
  fs.writeFileSync(file('page.gfs'), DEFINITION);
  fs.writeFileSync(file('page.sql'), sql());
  fs.rmSync(file('page.db'), { force: true });
  execFileSync(qxgf, ['makedb', file('page.sql'), file('page.db')], { stdio: 'pipe' });
  execFileSync(qxgf, ['html', file('page.gfs'), '--db', file('page.db'), '--out', file('live.html')], { stdio: 'pipe' });
  const rows = retrieved(qxgf, file('page.gfs'), file('page.db'));
  if (rows.length !== ROWS) throw new Error(`qxgf retrieve gave ${rows.length} rows, not ${ROWS}`);
  fs.writeFileSync(file('json.html'), jsonPage(rows));

  const server = await serve({
    '/live.html': { body: fs.readFileSync(file('live.html')) },
    '/json.html': { body: fs.readFileSync(file('json.html')) },
  });
  const { browser, close } = await launch();
  const faults = [];
  const results = { live: [], json: [] };
  try {
    for (let i = 0; i < runs; i++) {
      for (const kind of ['live', 'json']) {
        const shot = i === 0 ? file(`${kind}.png`) : null;
        results[kind].push(await load(browser, `${server.base}/${kind}.html`, faults, shot));
      }
    }
  } finally {
    await close();
    await server.close();
  }
  const last = [String(ROWS), `name ${ROWS}`, rows[rows.length - 1][2].toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 })];
  for (const kind of ['live', 'json']) {
    for (const r of results[kind])
      if (JSON.stringify(r.shown) !== JSON.stringify(last)) faults.push(`${kind}: last row shows ${JSON.stringify(r.shown)}`);
  }
  const med = (kind, key) => median(results[kind].map((r) => r[key]));
  const bytes = (kind) => fs.statSync(file(`${kind}.html`)).size;
  console.log(`html_load: ${ROWS} rows, ${runs} loads each, alternating (files and screenshots in ${out})`);
  console.log('  page  bytes     load ms (median: each run)              main thread ms  script  layout  heap MB');
  for (const kind of ['live', 'json']) {
    console.log(`  ${kind.padEnd(5)} ${String(bytes(kind)).padEnd(9)} ${med(kind, 'ms').toFixed(1).padStart(7)}: ` +
      `${results[kind].map((r) => r.ms.toFixed(0)).join(' ').padEnd(32)} ${med(kind, 'task').toFixed(1).padStart(8)}` +
      `  ${med(kind, 'script').toFixed(1).padStart(6)}  ${med(kind, 'layout').toFixed(1).padStart(6)}` +
      `  ${(med(kind, 'heap') / 1048576).toFixed(2).padStart(7)}`);
  }
  console.log(`  ratio live/json: load ${(med('live', 'ms') / med('json', 'ms')).toFixed(2)}, main thread ` +
    `${(med('live', 'task') / med('json', 'task')).toFixed(2)}, heap ${(med('live', 'heap') / med('json', 'heap')).toFixed(2)}`);
  if (faults.length) {
    for (const f of faults) console.error(`  ${f}`);
    process.exitCode = 1;
  }
  return med('live', 'ms');
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
