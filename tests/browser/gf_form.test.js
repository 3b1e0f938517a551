// gf_form.test.js PAGE-PROGRAM OUT-DIR - the interactive (HTMLGF) page in Chromium: the
// client control holds the engine's rows, made by one script after the table; a value the
// validation rule refuses shows the rule's message and keeps the focus; a good one is stored,
// shown in its display format, recomputes the dependent total and enters the context string.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { serve, launch, openPage, report } = require('./harness');

async function main() {
  const [program, outDir] = process.argv.slice(2);
  fs.mkdirSync(outDir, { recursive: true });
  const file = path.join(outDir, 'gf.html');
  const json = path.join(outDir, 'gf.json');
  execFileSync(program, [file, json], { stdio: 'inherit' });
  const engine = JSON.parse(fs.readFileSync(json, 'utf8'));
  const server = await serve({ '/gf.html': { body: fs.readFileSync(file) } });
  const { browser, close } = await launch();
  const faults = [];
  const dialogs = [];
  try {
    const page = await openPage(browser, faults);
    page.on('dialog', async (d) => { dialogs.push(d.message()); await d.accept(); });
    await page.goto(`${server.base}/gf.html`, { waitUntil: 'load' });
    const rows = () => page.evaluate(() => ({
      rowCount: htmlgf.rowCount,
      rows: htmlgf.rows.map((r) => [1, 2, 3, 4, 5].map((c) => (r[c] && r[c].toContextText ? r[c].toContextText() : r[c]))),
    }));
    const start = await rows();
    /* the scripts that make the rows' objects: where they stand beside the table */
    const rowScripts = await page.evaluate(() => {
      const table = document.querySelector('form[name="htmlgf_dataForm"] table') || document.querySelector('table');
      const scripts = [...document.scripts].filter((s) => s.text.includes('new HTGF_RowClass('));
      return { count: scripts.length,
        afterTable: scripts.every((s) => (table.compareDocumentPosition(s) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0) };
    });
    const value = (name) => page.evaluate((n) => document.getElementsByName(n)[0].value, name);
    const focused = () => page.evaluate(() => document.activeElement && document.activeElement.name);
    const typeInto = async (name, text) => {
      await page.focus(`input[name="${name}"]`);
      await page.evaluate((n) => document.getElementsByName(n)[0].select(), name);
      await page.keyboard.type(text);
      await page.keyboard.press('Tab');
      await new Promise((r) => setTimeout(r, 150));
    };
    const shownAtStart = [await value('qty_1'), await value('total_1')];

    await typeInto('qty_0', '150');
    const bad = { dialogs: dialogs.slice(), focus: await focused(), stored: await page.evaluate(() => htmlgf.rows[0][2]),
      state: await page.evaluate(() => htmlgf.rows[0][0].state) };

    await page.evaluate(() => { document.getElementsByName('qty_0')[0].value = ''; });
    await typeInto('qty_0', '30');
    const good = {
      shown: await value('qty_0'), total: await value('total_0'), stored: await page.evaluate(() => htmlgf.rows[0][2]),
      state: await page.evaluate(() => htmlgf.rows[0][0].state), context: await page.evaluate(() => htmlgf.context),
      dialogs: dialogs.length,
    };
    await page.screenshot({ path: path.join(outDir, 'gf.png'), fullPage: true });

    report('browser.gf_form', faults, {
      'rowCount and rows equal the engine\'s': [start, { rowCount: engine.rowCount, rows: engine.rows }],
      'the rows\' objects are made by one script after the table': [rowScripts, { count: 1, afterTable: true }],
      'display formats on the page': [shownAtStart, ['1,500.00', '375.00']],
      'a refused value shows the rule\'s message, as the engine gives it': [bad.dialogs, [engine.message]],
      'a refused value keeps the focus and is not stored': [[bad.focus, bad.stored, bad.state], ['qty_0', 2, 0]],
      'a good value is formatted and stored': [[good.shown, good.stored, good.state], ['30.00', 30, 1]],
      'the dependent total is computed again': [good.total, '315.00'],
      'the change enters the context string': [/\(ModifyRow 0 \(.*?\) \(\(2 0 '30'\)\)\)/.test(good.context), true],
      'no further message': [good.dialogs, 1],
    });
  } finally {
    await close();
    await server.close();
  }
}

main().catch((e) => {
  console.error(`browser.gf_form: ${e.stack || e}`);
  process.exitCode = 1;
});
