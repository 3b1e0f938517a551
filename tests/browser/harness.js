// harness.js - what every browser test shares: Debian's Chromium launched headless through
// puppeteer-core with a fresh profile (never a downloaded browser), pages served from
// 127.0.0.1 by the test itself, and every script error, console error and failed request of
// the page collected as a fault.
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const CHROMIUM = process.env.QX_CHROMIUM || '/usr/bin/chromium';

// Serves routes (path -> {type, body}) and records the bodies posted to any path.
async function serve(routes) {
  const posts = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (req.method === 'POST') {
      let body = '';
      req.setEncoding('utf8');
      req.on('data', (chunk) => { body += chunk; });
      req.on('end', () => {
        posts.push({ path: url.pathname, body, type: req.headers['content-type'] });
        res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
        res.end('<!DOCTYPE html><title>posted</title><p>posted</p>');
      });
      return;
    }
    const route = routes[url.pathname];
    if (url.pathname === '/favicon.ico' && !route) {   // the browser asks on its own
      res.writeHead(204);
      res.end();
      return;
    }
    if (!route) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': route.type || 'text/html; charset=utf-8' });
    res.end(route.body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return { base, posts, close: () => new Promise((resolve) => server.close(resolve)) };
}

async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qx-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    userDataDir: profile,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`],
  });
  const close = async () => {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

// A page whose errors are gathered in faults.
async function openPage(browser, faults) {
  const page = await browser.newPage();
  page.on('pageerror', (e) => faults.push(`script error: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') faults.push(`console error: ${m.text()}`); });
  page.on('requestfailed', (r) => faults.push(`request failed: ${r.url()}`));
  page.on('response', (r) => { if (r.status() >= 400) faults.push(`HTTP ${r.status()}: ${r.url()}`); });
  return page;
}

// Runs checks (name -> [got, expected]) and reports every mismatch; exits 1 on any fault.
function report(name, faults, checks) {
  for (const [what, [got, expected]] of Object.entries(checks)) {
    if (JSON.stringify(got) !== JSON.stringify(expected))
      faults.push(`${what}: got ${JSON.stringify(got)}, expected ${JSON.stringify(expected)}`);
  }
  if (faults.length) {
    console.error(`${name}: ${faults.length} fault(s)`);
    for (const f of faults) console.error(`  ${f}`);
    process.exitCode = 1;
  } else {
    console.log(`${name}: passed (${Object.keys(checks).length} checks)`);
  }
}

// A page opened at url whose message boxes are answered OK and kept, in order, in dialogs.
async function openPageKeepingDialogs(browser, faults, url) {
  const page = await openPage(browser, faults);
  const dialogs = [];
  page.on('dialog', async (d) => { dialogs.push(d.message()); await d.accept(); });
  await page.goto(url, { waitUntil: 'load' });
  return { page, dialogs };
}

module.exports = { serve, launch, openPage, openPageKeepingDialogs, report };
