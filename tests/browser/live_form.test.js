// live_form.test.js QXGF OUT-DIR - values typed into a live page as a user types them, checked
// against the engine: a value the engine refuses is refused on the page with one message, the
// engine's (the oracle: the same value posted to `qxgf html --action`, whose message box text
// reaches standard error), and is not stored; a text left as it was shown is taken without a
// word; a decimal keeps every digit from the input through the post to the database.
'use strict';
const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { serve, launch, openPageKeepingDialogs, report } = require('./harness');

const DEFINITION = `release 9;
gridform(units=1 htmlgf=yes)
htmlgen(selflink="/post")
detail(height=20)
footer(height=30)
table(column=(type=long name=id dbname="id" key=yes update=yes)
 column=(type=char(8) name=name dbname="name" update=yes)
 column=(type=long name=n dbname="n" update=yes)
 column=(type=ulong name=u dbname="u" update=yes)
 column=(type=decimal(4) name=amount dbname="amount" update=yes)
 column=(type=char(10) name=phone dbname="phone" update=yes)
 retrieve="select id, name, n, u, amount, phone from t order by id" update="t")
column(band=detail id=1 name=id x="1" y="1" width="30" height="16" tabsequence=10)
column(band=detail id=2 name=name x="35" y="1" width="80" height="16" tabsequence=20)
column(band=detail id=3 name=n x="120" y="1" width="60" height="16" tabsequence=30)
column(band=detail id=4 name=u x="185" y="1" width="60" height="16" tabsequence=40)
column(band=detail id=5 name=amount x="250" y="1" width="140" height="16" tabsequence=50)
column(band=detail id=6 name=phone x="460" y="1" width="90" height="16" editmask.mask="(###) ###-####" tabsequence=60)
compute(band=detail name=ahead expression="n + n[1]" x="395" y="1" width="60" height="16")
button(band=footer name=save text="Save" action="13" x="1" y="1" width="40" height="20")
`;
const SQL = `create table t (id INTEGER PRIMARY KEY, name VARCHAR(8), n INTEGER, u INTEGER, amount TEXT,
 phone VARCHAR(10));
insert into t values (1, 'one', 1, 1, '1.5', '0891234567');
insert into t values (2, 'two', 2, 2, '2.25', '0351987654');
`;

// Refused values: [input, column number, text typed].
const REFUSED = [
  ['name_0', 2, 'a text of more than eight characters'],
  ['n_0', 3, '2147483648'],
  ['n_0', 3, '99999999999'],
  ['n_0', 3, '-2147483649'],
  ['u_0', 4, '-1'],
  ['u_0', 4, '4294967296'],
];

async function main() {
  const [qxgf, outDir] = process.argv.slice(2);
  fs.rmSync(outDir, { recursive: true, force: true });
  fs.mkdirSync(outDir, { recursive: true });
  const file = (name) => path.join(outDir, name);
  fs.writeFileSync(file('live.gfs'), DEFINITION);
  fs.writeFileSync(file('live.sql'), SQL);
  execFileSync(qxgf, ['makedb', file('live.sql'), file('live.db')], { stdio: 'ignore' });
  const db = ['--db', file('live.db')];
  execFileSync(qxgf, ['html', file('live.gfs'), ...db, '--out', file('p0.html')], { stdio: 'ignore' });

  // The engine's message for a value of a column, as the replay of a post meets it.
  const engineMessage = (column, text) => {
    fs.writeFileSync(file('oracle.ctx'), `(htmlgf 0)(0 )((ModifyRow 0 ((1 0 '1')) ((${column} 0 '${text}'))))`);
    const run = spawnSync(qxgf, ['html', file('live.gfs'), ...db, '--out', file('oracle.html'),
      '--context', file('oracle.ctx')], { encoding: 'utf8' });
    const line = run.stderr.split('\n').find((l) => l.startsWith('Gridform Error: '));
    return { status: run.status, message: line ? line.substring('Gridform Error: '.length) : null };
  };

  const routes = { '/p0.html': { body: fs.readFileSync(file('p0.html')) } };
  const server = await serve(routes);
  const { browser, close } = await launch();
  const faults = [];
  const checks = {};
  try {
    const { page, dialogs } = await openPageKeepingDialogs(browser, faults, `${server.base}/p0.html`);
    const settle = () => new Promise((r) => setTimeout(r, 300));
    const typeInto = async (name, text) => {
      await page.click(`[name=${name}]`, { clickCount: 3 });
      await page.keyboard.type(text);
      await page.keyboard.press('Tab');
      await settle();
    };
    const stored = (c) => page.evaluate((col) => {
      const v = htmlgf.rows[0][col];
      return v == null ? null : String(v);
    }, c);

    for (const [input, column, text] of REFUSED) {
      const what = `${input} ${text}`;
      const engine = engineMessage(column, text);
      checks[`${what}: the engine refuses it`] = [[engine.status, engine.message != null], [1, true]];
      const before = await stored(column);
      dialogs.length = 0;
      await typeInto(input, text);
      checks[`${what}: one message, the engine's`] = [dialogs.slice(), [engine.message]];
      checks[`${what}: not stored`] = [await stored(column), before];
      // put the shown value back and leave the input
      await page.evaluate((n) => { htmlgf.message = null; }, input);
      await page.click(`[name=${input}]`, { clickCount: 3 });
      await page.keyboard.type(before);
      await page.keyboard.press('Tab');
      await settle();
    }

    // An edit-masked value shows under its mask, as the window shows it; inputs entered and
    // left as they were shown take nothing and say nothing.
    checks['the masked phone shows under its mask'] =
      [await page.evaluate(() => document.getElementsByName('phone_1')[0].value), '(035) 198-7654'];
    dialogs.length = 0;
    for (const name of ['name_1', 'n_1', 'u_1', 'amount_1', 'phone_1', 'id_1']) {
      await page.focus(`[name=${name}]`);
      await page.keyboard.press('Tab');
    }
    await settle();
    checks['untouched inputs: no message'] = [dialogs.slice(), []];
    checks['untouched inputs: no change'] = [await page.evaluate(() => htmlgf.rows[1][0].state), 0];

    // A compute reading the next row: the last row has none (null, no script error), and the
    // row above the edited one shows the new sum, as the engine computes it after the same post.
    await typeInto('n_1', '5');
    fs.writeFileSync(file('ahead.ctx'), "(htmlgf 0)(0 )((ModifyRow 1 ((1 0 '2')) ((3 0 '5'))))");
    execFileSync(qxgf, ['html', file('live.gfs'), ...db, '--out', file('ahead.html'), '--context', file('ahead.ctx')],
      { stdio: 'ignore' });
    routes['/ahead.html'] = { body: fs.readFileSync(file('ahead.html')) };
    const computed = () => page.evaluate(() => ['ahead_0', 'ahead_1'].map((n) => document.getElementsByName(n)[0].value));
    const onPage = await computed();
    const other = await browser.newPage();
    await other.goto(`${server.base}/ahead.html`, { waitUntil: 'load' });
    const byEngine = await other.evaluate(() => ['ahead_0', 'ahead_1'].map((n) => document.getElementsByName(n)[0].value));
    await other.close();
    checks['computes reading the next row show the engine\'s values'] = [onPage, byEngine];
    checks['the sum of the row above changed'] = [onPage[0], '6'];

    dialogs.length = 0;
    await typeInto('amount_0', '12345678901234.5678');
    checks['the decimal enters the context with every digit'] =
      [/\(5 0 '12345678901234\.5678'\)/.test(await page.evaluate(() => htmlgf.buildContext())), true];
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('[name=save]')]);
    const sent = new URLSearchParams(server.posts[server.posts.length - 1].body);
    fs.writeFileSync(file('c1'), sent.get('htmlgf_context'));
    const answer = execFileSync(qxgf, ['html', file('live.gfs'), ...db, '--out', file('p1.html'),
      '--action', sent.get('htmlgf_action'), '--context', file('c1')], { stdio: ['ignore', 'pipe', 'inherit'] });
    checks['the update posts and succeeds'] = [[sent.get('htmlgf_action'), answer.toString().trim()], ['Update', '1']];
    checks['no message on the way'] = [dialogs.slice(), []];
  } finally {
    await close();
    await server.close();
  }
  const sqlite = execFileSync('python3', ['-c',
    'import sqlite3,sys; print("|".join(" ".join(str(v) for v in r) for r in sqlite3.connect(sys.argv[1]).execute("select id, name, n, u, amount from t order by id")))',
    file('live.db')]).toString().trim();
  checks['the database holds the decimal as typed'] = [sqlite, '1 one 1 1 12345678901234.5678|2 two 5 2 2.25'];
  report('browser.live_form', faults, checks);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
