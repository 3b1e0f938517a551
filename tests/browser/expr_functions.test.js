// expr_functions.test.js PAGE-PROGRAM OUT-DIR - expression functions in Chromium: the
// functions the generator writes for a subset of the expression cases, run on the fixture's
// rows, answer what the engine answers (values and nullness; numbers to 1e-12 relative).
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { serve, launch, openPage, report } = require('./harness');

function same(engine, client) {
  if (engine === client) return true;
  if (engine.startsWith('N:') && client.startsWith('N:')) {
    const a = Number(engine.slice(2)), b = Number(client.slice(2));
    return Math.abs(a - b) <= 1e-12 * Math.max(Math.abs(a), Math.abs(b));
  }
  return false;
}

async function main() {
  const [program, outDir] = process.argv.slice(2);
  fs.mkdirSync(outDir, { recursive: true });
  const file = path.join(outDir, 'expr.html');
  const answers = path.join(outDir, 'expr.txt');
  execFileSync(program, [file, answers], { stdio: 'inherit' });
  const expected = fs.readFileSync(answers, 'utf8').trim().split('\n');
  const server = await serve({ '/expr.html': { body: fs.readFileSync(file) } });
  const { browser, close } = await launch();
  const faults = [];
  try {
    const page = await openPage(browser, faults);
    await page.goto(`${server.base}/expr.html`, { waitUntil: 'load' });
    const got = (await page.evaluate(() => __results())).split('\n');
    const split = (line) => { const m = /^(\d+ \d+) (.*)$/.exec(line); return m ? [m[1], m[2]] : [line, '']; };
    const client = new Map(got.map(split));
    const wrong = expected.map(split).filter(([key, value]) => !same(value, client.get(key) || 'missing'))
      .map(([key, value]) => `${key}: engine ${value}, client ${client.get(key)}`);
    report('browser.expr_functions', faults, {
      'answers for every case and row': [got.length, expected.length],
      'answers that differ from the engine': [wrong, []],
    });
  } finally {
    await close();
    await server.close();
  }
}

main().catch((e) => {
  console.error(`browser.expr_functions: ${e.stack || e}`);
  process.exitCode = 1;
});
