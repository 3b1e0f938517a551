// pages.test.js QXGF EXAMPLES PAGE-PROGRAM OUT-DIR - HTML pages in Chromium:
//  - every example through "qxgf html" loads without a script error; the texts its cells
//    show (a select's chosen option, a checked radio button's label, an input's value, else
//    the cell's text) are the engine's display texts, those of the text export; frame bands'
//    cells are TH, data cells TD; the styles without a layout of their own give the plain
//    data table of their rows;
//  - the positioned page (a family that positions boxes): each box lies within 1 px of its
//    inches x 96, and shows the same texts;
//  - a page (not the form) whose cells, inputs, options, check boxes, radio buttons and links
//    carry hostile values: .value and textContent equal the values, no element is added, the
//    sentinel global stays unset;
//  - Save As types 14 and 16 of employees (UTF-16 after FF FE) load with the same texts.
// A screenshot of each page is left in OUT-DIR.
'use strict';
const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { serve, launch, openPage, report } = require('./harness');

const EXPLORER5 = 'Mozilla/4.0 (compatible; MSIE 5.0; Windows CE)';

// name, retrieve argument, how the page is laid out: table (the layout targets), data (the
// plain data table of the rows)
const EXAMPLES = [
  ['tabular', '10', 'table'], ['grouped', '', 'table'], ['employees', '10', 'table'], ['grid', '', 'table'],
  ['label', '', 'table'], ['freeform', '1', 'table'], ['d_employees', '10', 'table'], ['d_reps', '', 'table'],
  ['graph', '', 'data'], ['nested', '10', 'data'], ['bands', null, 'data'],
];

// What the page shows, gathered in the page: per cell (TD/TH, or each box of a positioned
// page) the text a reader sees.
function gather() {
  const shown = (cell) => {
    const select = cell.matches('select') ? cell : cell.querySelector('select');
    if (select) return select.selectedIndex >= 0 ? select.options[select.selectedIndex].text.trim() : '';
    const radios = [...cell.querySelectorAll('input[type=radio]')];
    if (radios.length) {
      const on = radios.find((r) => r.checked);
      return on && on.nextSibling ? on.nextSibling.textContent.trim() : '';
    }
    if (cell.querySelector('input[type=checkbox]')) return cell.textContent.trim();
    const input = cell.matches('input,textarea') ? cell : cell.querySelector('input,textarea');
    return input ? input.value.trim() : cell.textContent.trim();
  };
  const cells = [...document.querySelectorAll('td,th')];
  const boxes = [...document.querySelectorAll('[style*="position:absolute"]')]
    .filter((e) => e.tagName !== 'DIV');
  const inches = (style, name) => {
    const m = new RegExp(`(?:^|[;\\s])${name}:\\s*(-?[0-9.]+)in`).exec(style || '');
    return m ? parseFloat(m[1]) : null;
  };
  const placed = [...document.querySelectorAll('[style]')]
    .filter((e) => /[0-9]in\b/.test(e.getAttribute('style')))
    .map((e) => {
      const style = e.getAttribute('style');
      const r = e.getBoundingClientRect();
      const parent = e.offsetParent;
      const p = parent ? parent.getBoundingClientRect() : { left: 0, top: 0 };
      const absolute = /position:absolute/.test(style);
      return {
        tag: e.tagName,
        left: inches(style, 'left'), top: inches(style, 'top'), width: inches(style, 'width'),
        height: inches(style, 'height'),
        x: absolute ? r.left - p.left - (parent ? parent.clientLeft : 0) : null,
        y: absolute ? r.top - p.top - (parent ? parent.clientTop : 0) : null,
        cssWidth: parseFloat(getComputedStyle(e).width), cssHeight: parseFloat(getComputedStyle(e).height),
        boxHeight: r.height, boxWidth: r.width, inline: getComputedStyle(e).display === 'inline-block',
      };
    });
  return {
    pwned: typeof window.pwned,
    cells: cells.map((c) => ({ tag: c.tagName, text: shown(c) })),
    boxes: boxes.map(shown),
    placed,
    rows: document.querySelectorAll('tr').length,
    headings: [...document.querySelectorAll('th')].map((h) => h.textContent),
  };
}

// The cells of a text export (UTF-16 after FF FE is not written: plain UTF-16LE, quoted
// cells ended by tabs, lines by CR LF), the non-empty ones.
function exportTexts(file) {
  const text = fs.readFileSync(file).toString('utf16le');
  return text.split('\r\n').flatMap((line) => line.split('\t').slice(0, -1))
    .map((c) => c.slice(1, -1).trim()).filter((c) => c !== '');
}

const sorted = (list) => [...list].sort();

async function main() {
  const [qxgf, examples, program, outDir] = process.argv.slice(2);
  fs.mkdirSync(outDir, { recursive: true });
  const db = path.join(outDir, 'demo.db');
  fs.rmSync(db, { force: true });
  execFileSync(qxgf, ['makedb', path.join(examples, 'demo.sql'), db], { stdio: 'ignore' });
  // Runs qxgf; answers what it said on both streams, or throws with it when it failed.
  const run = (args) => {
    const r = spawnSync(qxgf, args, { encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`qxgf ${args.join(' ')}: ${r.stderr}`);
    return r.stdout + r.stderr;
  };
  const source = (name, arg) => [path.join(examples, `${name}.gfs`),
    ...(arg === null ? [] : ['--db', db]), ...(arg ? ['--arg', arg] : [])];

  const routes = {};
  const made = {};
  for (const [name, arg] of EXAMPLES) {
    const page = path.join(outDir, `${name}.html`);
    const said = run(['html', ...source(name, arg), '--out', page]);
    made[name] = { rows: parseInt(/(\d+) rows/.exec(said)?.[1] ?? '0', 10) };
    routes[`/${name}.html`] = { body: fs.readFileSync(page) };
    if (arg !== null) {
      const text = path.join(outDir, `${name}.txt`);
      run(['export', ...source(name, arg), '--format', 'text', '--out', text]);
      made[name].texts = exportTexts(text);
    }
  }
  const positioned = path.join(outDir, 'freeform-positioned.html');
  run(['html', ...source('freeform', '1'), '--browser', EXPLORER5, '--out', positioned]);
  routes['/positioned.html'] = { body: fs.readFileSync(positioned) };
  for (const format of ['html', 'htmlpage']) {
    const saved = path.join(outDir, `employees-saved.${format}.html`);
    run(['export', ...source('employees', '10'), '--format', format, '--out', saved]);
    routes[`/saved-${format}.html`] = { body: fs.readFileSync(saved), type: 'text/html' };   // the BOM says UTF-16
  }
  const hostile = path.join(outDir, 'hostile-page.html');
  execFileSync(program, ['--page', hostile], { stdio: 'inherit' });
  routes['/hostile.html'] = { body: fs.readFileSync(hostile) };

  const server = await serve(routes);
  const { browser, close } = await launch();
  const faults = [];
  const checks = {};
  const visit = async (route, shot) => {
    const page = await openPage(browser, faults);
    await page.goto(`${server.base}${route}`, { waitUntil: 'load' });
    if (shot) await page.screenshot({ path: path.join(outDir, shot), fullPage: true });
    const seen = await page.evaluate(gather);
    await page.close();
    return seen;
  };
  try {
    for (const [name, , kind] of EXAMPLES) {
      const seen = await visit(`/${name}.html`, `${name}.png`);
      if (kind === 'table') {
        checks[`${name}: cell texts are the display texts`] =
          [sorted(seen.cells.map((c) => c.text).filter((t) => t)), sorted(made[name].texts)];
      } else {
        checks[`${name}: the data table holds a row per retrieved row and its headings`] =
          [seen.rows - 1, made[name].rows];
      }
    }
    const grouped = await visit('/grouped.html');
    const tagOf = (text) => grouped.cells.filter((c) => c.text === text).map((c) => c.tag);
    checks['grouped: header and summary cells are TH, a row\'s cell TD'] =
      [[tagOf('Order'), tagOf('Total'), tagOf('120.50')], [['TH'], ['TH'], ['TD']]];

    const pos = await visit('/positioned.html', 'freeform-positioned.png');
    const off = pos.placed.filter((b) => b.x !== null && (Math.abs(b.x - b.left * 96) > 1 || Math.abs(b.y - b.top * 96) > 1))
      .map((b) => `${b.tag} at ${b.x},${b.y} for ${b.left}in,${b.top}in`);
    const sized = pos.placed.filter((b) => b.width !== null && Math.abs(b.cssWidth - b.width * 96) > 1)
      .map((b) => `${b.tag} ${b.cssWidth}px wide for ${b.width}in`);
    const frame = pos.placed.filter((b) => b.inline);
    checks['positioned: boxes within 1 px of inches x 96'] = [[off, sized], [[], []]];
    checks['positioned: the page\'s frame is its height in inches'] =
      [frame.map((b) => Math.abs(b.boxHeight - b.height * 96) <= 1), [true]];
    checks['positioned: every box placed'] = [pos.placed.filter((b) => b.x !== null).length >= 10, true];
    checks['positioned: boxes show the display texts'] =
      [sorted(pos.boxes.filter((t) => t)), sorted(made.freeform.texts)];

    for (const format of ['html', 'htmlpage']) {
      const saved = await visit(`/saved-${format}.html`, `employees-saved-${format}.png`);
      checks[`Save As ${format}: cell texts are the display texts`] =
        [sorted(saved.cells.map((c) => c.text).filter((t) => t)), sorted(made.employees.texts)];
    }

    const page = await openPage(browser, faults);
    await page.goto(`${server.base}/hostile.html`, { waitUntil: 'load' });
    await page.screenshot({ path: path.join(outDir, 'hostile-page.png'), fullPage: true });
    const h = await page.evaluate(() => {
      const named = (n) => [...document.getElementsByName(n)];
      const radios = (n) => named(n).map((r) => [r.value, r.checked, r.nextSibling.textContent]);
      const link = (n) => {
        const a = named(n)[0];
        return a ? [a.tagName, a.textContent, new URL(a.href).searchParams.get('k')] : null;
      };
      return {
        pwned: typeof window.pwned,
        foreign: document.querySelectorAll('img, script, b, i, iframe, object').length,
        shown: [link('shown_0'), link('shown_1')],
        typed: [named('typed_0')[0].value, named('typed_1')[0].value],
        options: [...named('pick_0')[0].options].map((o) => [o.value, o.text.trim()]),
        picked: [named('pick_0')[0].value, named('pick_1')[0].value],
        ticks: ['tick_0', 'tick_1'].map((n) => [named(n)[0].value, named(n)[0].checked,
          named(n)[0].parentNode.textContent.trim()]),
        rates: [radios('rate_0'), radios('rate_1')],
      };
    });
    await page.close();
    const scriptEnd = '</SCRIPT><script>window.pwned=2</script>';
    const img3 = '"><img src=x onerror="window.pwned=3">';
    const img4 = '"><img src=x onerror=window.pwned=4>';
    const img5 = '"><img src=x onerror=window.pwned=5>';
    const tickLabel = '<b>On</b> & "x"';
    const top = '<i>Top & "q"';
    Object.assign(checks, {
      'hostile page: sentinel global': [h.pwned, 'undefined'],
      'hostile page: elements added by values': [h.foreign, 0],
      'hostile page: linked cells show and carry their values': [h.shown, [['A', img3, img3], ['A', scriptEnd, scriptEnd]]],
      // a text input drops line breaks from its value, as every browser does
      'hostile page: inputs': [h.typed, ['x" onfocus="window.pwned=1" y="', 'linebreak &amp; <b>Gr\u00fc\u00dfe</b>']],
      'hostile page: options': [h.options, [['<b>', 'A &amp; B'], [img4, 'Say "hi"']]],
      'hostile page: chosen options': [h.picked, [img4, '<b>']],
      'hostile page: check boxes': [h.ticks, [[img5, true, tickLabel], [img5, false, tickLabel]]],
      'hostile page: radio buttons': [h.rates, [[['1', true, top], ['2', false, 'Gr\u00fc\u00dfe \u20ac']],
        [['1', false, top], ['2', true, 'Gr\u00fc\u00dfe \u20ac']]]],
    });
    report('browser.pages', faults, checks);
  } finally {
    await close();
    await server.close();
  }
}

main().catch((e) => {
  console.error(`browser.pages: ${e.stack || e}`);
  process.exitCode = 1;
});
