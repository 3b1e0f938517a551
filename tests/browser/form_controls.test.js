// form_controls.test.js PAGE-PROGRAM OUT-DIR - the plain form in Chromium: every edit
// style's control shows its row's value, hostile values stay values (no element added, the
// sentinel global unset), and Submit posts the "object_row" names with the values shown.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { serve, launch, openPage, report } = require('./harness');

async function main() {
  const [program, outDir] = process.argv.slice(2);
  fs.mkdirSync(outDir, { recursive: true });
  const file = path.join(outDir, 'form.html');
  execFileSync(program, [file], { stdio: 'inherit' });
  const server = await serve({ '/form.html': { body: fs.readFileSync(file) } });
  const { browser, close } = await launch();
  const faults = [];
  try {
    const page = await openPage(browser, faults);
    await page.goto(`${server.base}/form.html`, { waitUntil: 'load' });
    await page.screenshot({ path: path.join(outDir, 'form.png'), fullPage: true });
    const seen = await page.evaluate(() => {
      const v = (name) => { const e = document.getElementsByName(name)[0]; return e ? e.value : null; };
      const radios = (name) => [...document.getElementsByName(name)];
      const checked = (name) => { const r = radios(name).find((e) => e.checked); return r ? r.value : null; };
      return {
        pwned: typeof window.pwned,
        foreign: document.querySelectorAll('img, script, b, i, iframe, object').length,
        forms: document.forms.length,
        action: new URL(document.forms[0].action).pathname,
        method: document.forms[0].method,
        title: document.querySelector('div span').textContent,
        name0: v('name_0'), name1: v('name_1'),
        state0: v('state_0'), state1: v('state_1'),
        stateOptions: [...document.getElementsByName('state_1')[0].options].map((o) => [o.value, o.text]),
        active0: document.getElementsByName('active_0')[0].checked,
        active1: document.getElementsByName('active_1')[0].checked,
        activeValue: v('active_1'),
        rating0: checked('rating_0'), rating1: checked('rating_1'),
        ratingLabels: radios('rating_0').map((e) => e.nextSibling.textContent),
        ratingRows: radios('rating_0').map((e) => e.getBoundingClientRect().top)
          .filter((t, i, all) => all.indexOf(t) === i).length,
        pwType: document.getElementsByName('pw_0')[0].type, pw0: v('pw_0'),
        notesTag: document.getElementsByName('notes_0')[0].tagName,
        notesRows: document.getElementsByName('notes_0')[0].rows,
        notes0: v('notes_0'), notes1: v('notes_1'),
        phone0: v('phone_0'),
        fixedDisabled: document.getElementsByName('fixed_0')[0].disabled,
        fixed0: v('fixed_0'), fixed1: v('fixed_1'),
        submit: document.getElementsByName('b_send')[0].type,
      };
    });
    const posted = new Promise((resolve) => {
      const wait = () => (server.posts.length ? resolve(server.posts[0]) : setTimeout(wait, 20));
      wait();
    });
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('input[name="b_send"]')]);
    const post = await posted;
    const pairs = [...new URLSearchParams(post.body)];
    report('browser.form_controls', faults, {
      'sentinel global': [seen.pwned, 'undefined'],
      'elements added by values': [seen.foreign, 0],
      'one form posting to /post': [[seen.forms, seen.action, seen.method], [1, '/post', 'post']],
      'header text': [seen.title, 'Customers & more'],
      'text inputs keep quotes': [[seen.name0, seen.name1],
        ['x" onfocus="window.pwned=1" y="', '"><img src=x onerror="window.pwned=3">']],
      'drop-down list': [[seen.state0, seen.state1], ['SN', 'XX']],
      'options, the cell text added selected': [seen.stateOptions, [['BY', 'Bavaria'], ['SN', 'Saxony'], ['XX', 'XX']]],
      'check boxes': [[seen.active0, seen.active1, seen.activeValue], [true, false, 'Y']],
      'radio buttons': [[seen.rating0, seen.rating1], ['2', '5']],
      'radio labels': [seen.ratingLabels, ['Low', 'Medium', 'High', 'Top', 'Max']],
      'radio rows of two across': [seen.ratingRows, 3],
      'password': [[seen.pwType, seen.pw0], ['password', "s3cr'et"]],
      'text area': [[seen.notesTag, seen.notesRows], ['TEXTAREA', 4]],
      'text area values': [[seen.notes0, seen.notes1], ['line one\nline two <b>&amp;</b>', '\nstarts with a break']],
      'edit mask': [seen.phone0, '555-1234'],
      'display-only is disabled': [seen.fixedDisabled, true],
      'display-only values': [[seen.fixed0, seen.fixed1],
        ['</SCRIPT><script>window.pwned=2</script>', 'Gr\u00fc\u00dfe \u20ac &amp; <i>']],
      'submit button': [seen.submit, 'submit'],
      'posted names and values': [pairs, [
        ['name_0', 'x" onfocus="window.pwned=1" y="'], ['state_0', 'SN'], ['active_0', 'Y'], ['rating_0', '2'],
        ['pw_0', "s3cr'et"], ['notes_0', 'line one\r\nline two <b>&amp;</b>'], ['phone_0', '555-1234'],
        ['name_1', '"><img src=x onerror="window.pwned=3">'], ['state_1', 'XX'], ['rating_1', '5'], ['pw_1', ''],
        ['notes_1', '\r\nstarts with a break'], ['phone_1', '555-0000'], ['b_send', 'Send']]],
    });
  } finally {
    await close();
    await server.close();
  }
}

main().catch((e) => {
  console.error(`browser.form_controls: ${e.stack || e}`);
  process.exitCode = 1;
});
