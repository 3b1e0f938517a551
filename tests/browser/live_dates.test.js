// live_dates.test.js QXGF OUT-DIR - dates typed into a live page under display formats: a date
// typed as the column shows dates is read in that format's order (2026-01-07, whose day and
// month read the other way round make another day), a text the format cannot read surely is
// refused, and a number refused beside a date column shows one message, not one per focus
// change.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { serve, launch, openPageKeepingDialogs, report } = require('./harness');

// [display format, the shown form of 2026-01-07, a text the format does not read surely]
const FORMATS = [
  ['dd/mm/yyyy', '07/01/2026', '2026/13/01'],
  ['dd.mm.yy', '07.01.26', '07/01/26'],
  ['mm/dd/yyyy', '01/07/2026', '01.07.26'],
  ['yyyy-mm-dd', '2026-01-07', '07-01-2026'],
];

function definition() {
  let columns = '', objects = '', select = 'id';
  FORMATS.forEach(([format], i) => {
    columns += ` column=(type=number name=n${i} dbname="n${i}" update=yes)\n`;
    columns += ` column=(type=date name=d${i} dbname="d${i}" update=yes)\n`;
    objects += `column(band=detail id=${2 + 2 * i} name=n${i} x="${10 + 130 * i}" y="1" width="40" height="16" tabsequence=${20 + 20 * i})\n`;
    objects += `column(band=detail id=${3 + 2 * i} name=d${i} format="${format}" x="${55 + 130 * i}" y="1" width="80" height="16" tabsequence=${30 + 20 * i})\n`;
    select += `, n${i}, d${i}`;
  });
  return `release 9;
gridform(units=1 htmlgf=yes)
detail(height=20)
table(column=(type=long name=id dbname="id" key=yes update=yes)
${columns} retrieve="select ${select} from t order by id" update="t")
column(band=detail id=1 name=id x="1" y="1" width="8" height="16")
${objects}`;
}

async function main() {
  const [qxgf, outDir] = process.argv.slice(2);
  fs.rmSync(outDir, { recursive: true, force: true });
  fs.mkdirSync(outDir, { recursive: true });
  const file = (name) => path.join(outDir, name);
  fs.writeFileSync(file('dates.gfs'), definition());
  const names = FORMATS.map((f, i) => `n${i} REAL, d${i} DATE`).join(', ');
  const values = FORMATS.map(() => "1, '2026-03-04'").join(', ');
  fs.writeFileSync(file('dates.sql'), `create table t (id INTEGER PRIMARY KEY, ${names});\ninsert into t values (1, ${values});\n`);
  execFileSync(qxgf, ['makedb', file('dates.sql'), file('dates.db')], { stdio: 'ignore' });
  execFileSync(qxgf, ['html', file('dates.gfs'), '--db', file('dates.db'), '--out', file('dates.html')], { stdio: 'ignore' });
  const server = await serve({ '/dates.html': { body: fs.readFileSync(file('dates.html')) } });
  const { browser, close } = await launch();
  const faults = [];
  const checks = {};
  try {
    const { page, dialogs } = await openPageKeepingDialogs(browser, faults, `${server.base}/dates.html`);
    const settle = (ms) => new Promise((r) => setTimeout(r, ms));
    const typeInto = async (name, text) => {
      await page.click(`[name=${name}]`, { clickCount: 3 });
      await page.keyboard.type(text);
      await page.keyboard.press('Tab');
      await settle(300);
    };
    const stored = (c) => page.evaluate((col) => {
      const v = htmlgf.rows[0][col];
      return v == null ? null : v.toContextText();
    }, c);
    for (let i = 0; i < FORMATS.length; i++) {
      const [format, shown, unsure] = FORMATS[i];
      const column = 3 + 2 * i;
      dialogs.length = 0;
      checks[`${format}: the page shows the format`] = [await page.evaluate((n) => document.getElementsByName(n)[0].value, `d${i}_0`),
        { 'dd/mm/yyyy': '04/03/2026', 'dd.mm.yy': '04.03.26', 'mm/dd/yyyy': '03/04/2026', 'yyyy-mm-dd': '2026-03-04' }[format]];
      await typeInto(`d${i}_0`, shown);
      checks[`${format}: ${shown} is 2026-01-07`] = [[await stored(column), dialogs.length], ['2026-01-07', 0]];

      await typeInto(`d${i}_0`, unsure);
      checks[`${format}: ${unsure} is refused`] = [[await stored(column), dialogs.length], ['2026-01-07', 1]];
      await page.evaluate((n) => { document.getElementsByName(n)[0].value = ''; }, `d${i}_0`);
      await typeInto(`d${i}_0`, shown);

      dialogs.length = 0;
      await typeInto(`n${i}_0`, 'x');
      await settle(700);
      checks[`${format}: a number refused beside it, one message`] = [dialogs.length, 1];
      await typeInto(`n${i}_0`, '2');
      checks[`${format}: then taken`] = [await page.evaluate((c) => htmlgf.rows[0][c], column - 1), 2];
    }
  } finally {
    await close();
    await server.close();
  }
  report('browser.live_dates', faults, checks);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
