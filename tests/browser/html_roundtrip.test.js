// html_roundtrip.test.js QXGF OUT-DIR - an interactive page clicked through in Chromium: each
// button posts the action and the context to the page's self link, the post is replayed by
// `qxgf html --action NAME --context FILE` on a fresh Gridform (as a server would per
// request) and the next page is loaded. An edit, PageNext, an edit and DeleteRow, AppendRow,
// the new row filled in and Update end with the SQLite table exactly as expected.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { serve, launch, openPage, report } = require('./harness');

const DEFINITION = `release 9;
gridform(units=1 htmlgf=yes)
htmlgen(pagesize="2" selflink="/post")
detail(height=20)
footer(height=30)
table(column=(type=long name=id dbname="id" key=yes update=yes)
 column=(type=char(20) name=name dbname="name" update=yes)
 column=(type=number name=amount dbname="amount" update=yes)
 retrieve="select id, name, amount from t order by id" update="t")
column(band=detail id=1 name=id x="1" y="1" width="40" height="16" tabsequence=10)
column(band=detail id=2 name=name x="50" y="1" width="80" height="16" tabsequence=20)
column(band=detail id=3 name=amount x="140" y="1" width="40" height="16" tabsequence=30)
button(band=footer name=append text="Append" action="11" x="1" y="1" width="40" height="20")
button(band=footer name=remove text="Delete" action="10" x="45" y="1" width="40" height="20")
button(band=footer name=next text="Next" action="4" x="90" y="1" width="40" height="20")
button(band=footer name=save text="Save" action="13" x="135" y="1" width="40" height="20")
`;
const SQL = `create table t (id INTEGER PRIMARY KEY, name VARCHAR(20), amount REAL);
insert into t values (1, 'one', 1.5);
insert into t values (2, 'two', 3);
insert into t values (3, 'three', 4.5);
insert into t values (4, 'four', 6);
insert into t values (5, 'five', 7.5);
`;

async function main() {
  const [qxgf, outDir] = process.argv.slice(2);
  fs.rmSync(outDir, { recursive: true, force: true });
  fs.mkdirSync(outDir, { recursive: true });
  const file = (name) => path.join(outDir, name);
  fs.writeFileSync(file('page.gfs'), DEFINITION);
  fs.writeFileSync(file('page.sql'), SQL);
  execFileSync(qxgf, ['makedb', file('page.sql'), file('page.db')], { stdio: 'ignore' });
  const rows = () => execFileSync(qxgf, ['retrieve', file('page.gfs'), '--db', file('page.db')],
    { stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim().split('\n').slice(1).join('|');
  execFileSync(qxgf, ['html', file('page.gfs'), '--db', file('page.db'), '--out', file('p0.html')], { stdio: 'ignore' });
  const routes = { '/p0.html': { body: fs.readFileSync(file('p0.html')) } };
  const server = await serve(routes);
  const { browser, close } = await launch();
  const faults = [];
  const checks = {};
  try {
    const page = await openPage(browser, faults);
    await page.goto(`${server.base}/p0.html`, { waitUntil: 'load' });
    let n = 0;
    // Clicks the button, replays what it posted and loads the page that follows.
    const post = async (button) => {
      await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click(`[name=${button}]`)]);
      const sent = new URLSearchParams(server.posts[server.posts.length - 1].body);
      n += 1;
      fs.writeFileSync(file(`c${n}`), sent.get('htmlgf_context'));
      const answer = execFileSync(qxgf, ['html', file('page.gfs'), '--db', file('page.db'), '--out', file(`p${n}.html`),
        '--action', sent.get('htmlgf_action'), '--context', file(`c${n}`)], { stdio: ['ignore', 'pipe', 'ignore'] });
      routes[`/p${n}.html`] = { body: fs.readFileSync(file(`p${n}.html`)) };
      await page.goto(`${server.base}/p${n}.html`, { waitUntil: 'load' });
      return { action: sent.get('htmlgf_action'), answer: answer.toString().trim() };
    };
    const edit = async (name, text) => {
      await page.click(`[name=${name}]`, { clickCount: 3 });
      await page.keyboard.type(text);
      await page.keyboard.press('Tab');
    };
    const shown = () => page.evaluate(() => [...document.querySelectorAll('input[type=text]')].map((e) => e.value));

    await edit('name_0', 'uno');
    checks['next posts'] = [await post('next'), { action: 'PageNext', answer: '0' }];
    checks['second page'] = [await shown(), ['3', 'three', '4.5', '4', 'four', '6']];
    await edit('amount_2', '9.25');
    checks['delete posts'] = [await post('remove'), { action: 'DeleteRow', answer: '1' }];
    checks['nothing written yet'] = [rows(), '1\tone\t1.5|2\ttwo\t3|3\tthree\t4.5|4\tfour\t6|5\tfive\t7.5'];
    checks['append posts'] = [await post('append'), { action: 'AppendRow', answer: '5' }];
    checks['last page'] = [await shown(), ['5', 'five', '7.5', '', '', '']];
    await edit('name_4', 'six');         // the new row, filled in on the page
    await edit('amount_4', '2');
    checks['update posts'] = [await post('save'), { action: 'Update', answer: '1' }];
    await page.screenshot({ path: file('last.png'), fullPage: true });
  } finally {
    await close();
    await server.close();
  }
  const sqlite = execFileSync('python3', ['-c',
    'import sqlite3,sys; print("|".join(" ".join(str(v) for v in r) for r in sqlite3.connect(sys.argv[1]).execute("select id, name, amount from t order by id")))',
    file('page.db')]).toString().trim();
  checks.database = [sqlite, '1 uno 1.5|2 two 3.0|3 three 9.25|5 five 7.5|6 six 2.0'];
  report('html round trip', faults, checks);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
