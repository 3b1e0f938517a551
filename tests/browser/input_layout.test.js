// input_layout.test.js QXGF OUT-DIR - the inputs of a live page follow the Gridform's layout
// as a browser draws them: each input as wide as its column (the engine's Describe gives the
// width), a value aligned as its column aligns it, and Tab going through the row's inputs in
// the columns' tab order, row after row, past the columns outside the tab order. Checked on
// the plain page, the page with a style sheet and the positioned page.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { serve, launch, openPage, report } = require('./harness');

// Widths from very narrow to wide; tab order not the order of x (amount is reached before
// qty), one column outside the tab order (note), a check box among the text inputs.
const definition = (kind) => `release 9;
gridform(units=1 htmlgf=yes)
htmlgen(selflink="/post"${kind == 'positioned' ? ' htmlversion="4.0"' : ''})
${kind == 'css' ? 'htmltable(generatecss="yes")\n' : ''}detail(height=24)
table(column=(type=long name=id dbname="id" key=yes update=yes)
 column=(type=char(30) name=name dbname="name" update=yes)
 column=(type=long name=qty dbname="qty" update=yes)
 column=(type=decimal(2) name=amount dbname="amount" update=yes)
 column=(type=char(1) name=done dbname="done" update=yes)
 column=(type=char(20) name=note dbname="note" update=yes)
 column=(type=char(10) name=code dbname="code" update=yes)
 retrieve="select id, name, qty, amount, done, note, code from t order by id" update="t")
column(band=detail id=1 name=id x="1" y="1" width="30" height="20" alignment="1" tabsequence=10)
column(band=detail id=2 name=name x="35" y="1" width="352" height="20" tabsequence=20)
column(band=detail id=3 name=qty x="390" y="1" width="44" height="20" alignment="1" tabsequence=50)
column(band=detail id=4 name=amount x="440" y="1" width="96" height="20" alignment="1" tabsequence=40)
column(band=detail id=5 name=done x="540" y="1" width="20" height="20" checkbox.text="" checkbox.on="Y" checkbox.off="N" tabsequence=60)
column(band=detail id=6 name=note x="565" y="1" width="120" height="20" tabsequence=0)
column(band=detail id=7 name=code x="690" y="1" width="70" height="20" alignment="2" tabsequence=70)
`;
const SQL = `create table t (id INTEGER PRIMARY KEY, name VARCHAR(30), qty INTEGER, amount TEXT, done CHAR(1),
 note VARCHAR(20), code VARCHAR(10));
insert into t values (1, 'one', 3, '1.50', 'Y', 'first', 'A1');
insert into t values (2, 'two', 12, '22.25', 'N', 'second', 'B2');
`;
const TEXT_COLUMNS = ['id', 'name', 'qty', 'amount', 'code'];
const ALIGN = { 0: 'left', 1: 'right', 2: 'center' };
const KINDS = ['plain', 'css', 'positioned'];   // no styles; a style sheet; positions
const TOLERANCE = 2;          // pixels: rounding of the layout, nothing more

async function main() {
  const [qxgf, outDir] = process.argv.slice(2);
  fs.rmSync(outDir, { recursive: true, force: true });
  fs.mkdirSync(outDir, { recursive: true });
  const file = (name) => path.join(outDir, name);
  fs.writeFileSync(file('t.sql'), SQL);
  execFileSync(qxgf, ['makedb', file('t.sql'), file('t.db')], { stdio: 'ignore' });

  const routes = {};
  const layouts = {};
  for (const kind of KINDS) {
    fs.writeFileSync(file(`${kind}.gfs`), definition(kind));
    execFileSync(qxgf, ['html', file(`${kind}.gfs`), '--db', file('t.db'), '--out', file(`${kind}.html`)],
      { stdio: 'ignore' });
    routes[`/${kind}.html`] = { body: fs.readFileSync(file(`${kind}.html`)) };
    // The engine's layout: width, alignment and tab sequence of every column, from Describe.
    const requests = [];
    for (const c of [...TEXT_COLUMNS, 'done', 'note'])
      requests.push(`${c}.width`, `${c}.alignment`, `${c}.tabsequence`);
    const answers = execFileSync(qxgf, ['describe', file(`${kind}.gfs`), '--db', file('t.db'), ...requests])
      .toString().trim().split('\n');
    const layout = {};
    requests.forEach((r, i) => {
      const [column, what] = r.split('.');
      const value = Number(answers[i].trim());   // an attribute not given answers no number
      (layout[column] = layout[column] || {})[what] = Number.isNaN(value) ? 0 : value;
    });
    layouts[kind] = layout;
  }

  const server = await serve(routes);
  const { browser, close } = await launch();
  const faults = [];
  const checks = {};
  try {
    for (const kind of KINDS) {
      const layout = layouts[kind];
      const page = await openPage(browser, faults);
      await page.goto(`${server.base}/${kind}.html`, { waitUntil: 'load' });
      const drawn = await page.evaluate((names) => {
        const out = {};
        for (const row of [0, 1])
          for (const n of names) {
            const e = document.getElementsByName(`${n}_${row}`)[0];
            if (!e) { out[`${n}_${row}`] = null; continue; }
            const align = getComputedStyle(e).textAlign;
            out[`${n}_${row}`] = { width: e.getBoundingClientRect().width, align: align === 'start' ? 'left' : align };
          }
        return out;
      }, TEXT_COLUMNS);
      for (const [name, got] of Object.entries(drawn)) {
        const column = layout[name.replace(/_\d$/, '')];
        checks[`${kind} ${name}: width within ${TOLERANCE}px of ${column.width}`] =
          [got && Math.abs(got.width - column.width) <= TOLERANCE ? column.width : got && got.width, column.width];
        checks[`${kind} ${name}: aligned as its column`] = [got && got.align, ALIGN[column.alignment]];
      }

      // Tab from the first input: the order the tab sequences give, row by row; columns of
      // tab sequence 0 are never reached.
      const inOrder = Object.entries(layout).filter(([, l]) => l.tabsequence > 0)
        .sort((a, b) => a[1].tabsequence - b[1].tabsequence).map(([c]) => c);
      const expected = [0, 1].flatMap((row) => inOrder.map((c) => `${c}_${row}`));
      await page.focus('[name=id_0]');
      const visited = [await page.evaluate(() => document.activeElement.name)];
      for (let i = 1; i < expected.length; i++) {
        await page.keyboard.press('Tab');
        visited.push(await page.evaluate(() => document.activeElement.name || document.activeElement.tagName));
      }
      checks[`${kind}: Tab goes through the tab order`] = [visited, expected];
      await page.close();
    }
  } finally {
    await close();
    await server.close();
  }
  report('browser.input_layout', faults, checks);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
