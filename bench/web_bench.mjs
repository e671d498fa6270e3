// The page's figures against their goals: what a visit transfers, how soon the intro shows, and
// what the page costs while the menu waits; the one file's size and first frame from disk.
// Headless chromium, the page served from 127.0.0.1.
//
//   node bench/web_bench.mjs [SITE]       (SITE defaults to build-web; or: bench/run)
import { gzipSync } from 'node:zlib';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { launch, openPage, serve, site as defaultSite, typeText, untilText }
  from '../browser/harness.mjs';

const site = resolve(process.argv[2] || defaultSite);
const kRuns = 7;
const kIdleSeconds = 20;
const rows = [];

function row(figure, measured, goal, ok) {
  rows.push([figure, measured, goal, ok === undefined ? '' : ok ? 'ok' : 'MISSED']);
}

const kb = (bytes) => (bytes / 1024).toFixed(1) + ' KB';
const ms = (v) => v.toFixed(1) + ' ms';
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// ---- Size ---------------------------------------------------------------------------------------

// Every file a first visit fetches: the page's own loads, and what the service worker keeps for
// offline use. Each counted as gzip -9 makes it.
async function measureSize(browser, url) {
  const page = await openPage(browser, null);
  const loaded = new Set();
  page.on('response', (r) => {
    loaded.add(new URL(r.url()).pathname.replace(/^\//, '') || 'index.html');
  });
  await page.goto(url);
  await untilText(page, 24, 50, 'Από τον Ψηφιοπλαστουργίδη');
  await page.evaluate(() => navigator.serviceWorker.ready);
  const worker = /var FILES = \[(.*)\];/.exec(readFileSync(resolve(site, 'sw.js'), 'utf8'))[1]
    .split(',').map((s) => s.trim().replace(/'/g, '')).filter((f) => f !== './');
  const gz = (f) => gzipSync(readFileSync(resolve(site, f)), { level: 9 }).length;
  const pageBytes = [...loaded].reduce((n, f) => n + gz(f), 0);
  const all = new Set([...loaded, ...worker, 'sw.js']);
  const allBytes = [...all].reduce((n, f) => n + gz(f), 0);
  const detail = [...all].sort().map((f) => `${f} ${kb(gz(f))}`).join(', ');
  await page.context().close();
  row('transferred, gzipped: the page and its offline cache', kb(allBytes), '≤ 120 KB',
      allBytes <= 120 * 1024);
  row('  of which the page itself loads', kb(pageBytes), '', undefined);
  return detail;
}

// ---- The first intro frame ----------------------------------------------------------------------

// From the start of navigation (performance.now() counts from it) to the first frame put on the
// canvas that shows the rain, the band and the first letter of the title: the program's first
// sleep. `warm` runs come from the service worker's cache.
async function firstFrame(browser, url, warm) {
  const context = await browser.newContext({ viewport: { width: 720, height: 460 } });
  await context.addInitScript(() => {
    // Catches the page's hook as it is made, to watch its frames.
    let hook;
    Object.defineProperty(window, 'propaideia', {
      configurable: true,
      get: () => hook,
      set: (h) => {
        hook = h;
        h.onPresent = (t) => {
          if (window.firstIntroFrame === undefined && h.cell(12, 23).text === 'Π')
            window.firstIntroFrame = t;
        };
      },
    });
  });
  const page = await context.newPage();
  if (warm) {
    await page.goto(url);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    await page.reload();
  } else {
    await page.goto(url);
  }
  await page.waitForFunction(() => window.firstIntroFrame !== undefined, null, { polling: 20 });
  const t = await page.evaluate(() => window.firstIntroFrame);
  await context.close();
  return t;
}

async function measureFirstFrame(browser, url) {
  const cold = [], warm = [];
  for (let i = 0; i < kRuns; ++i) cold.push(await firstFrame(browser, url, false));
  for (let i = 0; i < kRuns; ++i) warm.push(await firstFrame(browser, url, true));
  const c = median(cold);
  row(`navigation to the first complete intro frame, first visit (median of ${kRuns})`,
      `${ms(c)} (worst ${ms(Math.max(...cold))})`, '≤ 150 ms', c <= 150);
  row(`  the same from the offline cache (median of ${kRuns})`,
      `${ms(median(warm))} (worst ${ms(Math.max(...warm))})`, '', undefined);
}

// ---- CPU while the menu waits ------------------------------------------------------------------

async function cpuTimes(cdp) {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  const sum = (type) => processInfo.filter((p) => p.type === type)
    .reduce((n, p) => n + p.cpuTime, 0);
  return { renderer: sum('renderer'), all: processInfo.reduce((n, p) => n + p.cpuTime, 0) };
}

async function measureMenuCpu(browser, url) {
  const page = await openPage(browser, url);
  await untilText(page, 24, 50, 'Από τον Ψηφιοπλαστουργίδη');
  await page.keyboard.press('Enter');
  await untilText(page, 5, 20, 'Πως σε λένε ;');
  await typeText(page, 'Μαρία');
  await page.keyboard.press('Enter');
  await untilText(page, 21, 30, 'Διάλεξε');
  // The sound of a key has played out and the page has settled.
  await new Promise((ok) => setTimeout(ok, 1000));
  const cdp = await browser.newBrowserCDPSession();
  const frames0 = await page.evaluate(() => window.propaideia.presents.count);
  const a = await cpuTimes(cdp);
  const t0 = performance.now();
  await new Promise((ok) => setTimeout(ok, kIdleSeconds * 1000));
  const b = await cpuTimes(cdp);
  const seconds = (performance.now() - t0) / 1000;
  const frames = (await page.evaluate(() => window.propaideia.presents.count)) - frames0;
  const renderer = (b.renderer - a.renderer) / seconds * 100;
  const all = (b.all - a.all) / seconds * 100;
  row(`CPU of the page's renderer, menu waiting (${kIdleSeconds} s)`, renderer.toFixed(2) + ' %',
      '≤ 1 % of a core', renderer <= 1);
  row('  every process of the browser together', all.toFixed(2) + ' %', '', undefined);
  row('  frames put on the canvas (the blink of "Διάλεξε")',
      (frames / seconds).toFixed(1) + ' a second', '', undefined);
  await page.context().close();
}

// ---- The one file -------------------------------------------------------------------------------

// propaideia.html as it stands on disk, and from disk (file://, each visit in a fresh profile)
// to its first complete intro frame: with the browser's DecompressionStream, and with the
// page's own inflater, in a copy of the file whose first act is to hide DecompressionStream.
async function measureOneFile(browser) {
  const file = resolve(site, 'propaideia.html');
  const html = readFileSync(file, 'utf8');
  const packed = /var packed = '([^']*)'/.exec(html)[1].length;
  const size = statSync(file).size;
  row('the one file, propaideia.html, on disk', kb(size), '≤ 150 KB', size <= 150 * 1024);
  row('  of which the wasm, deflated and in base64', kb(packed), '', undefined);

  const dir = mkdtempSync(resolve(tmpdir(), 'propaideia-bench-'));
  try {
    const inflater = resolve(dir, 'propaideia.html');
    writeFileSync(inflater, html.replace('<head>', () =>
      '<head><script>delete window.DecompressionStream;</script>'));
    const times = async (url) => {
      const ts = [];
      for (let i = 0; i < kRuns; ++i) ts.push(await firstFrame(browser, url, false));
      return ts;
    };
    const native = await times(pathToFileURL(file).href);
    const own = await times(pathToFileURL(inflater).href);
    const m = median(native);
    row(`from disk to the first complete intro frame (median of ${kRuns})`,
        `${ms(m)} (worst ${ms(Math.max(...native))})`, '≤ 150 ms', m <= 150);
    row(`  the same with the page's own inflater (median of ${kRuns})`,
        `${ms(median(own))} (worst ${ms(Math.max(...own))})`, '', undefined);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// ---- The table ----------------------------------------------------------------------------------

const server = await serve(site);
const browser = await launch();
let detail = '';
try {
  detail = await measureSize(browser, server.url);
  await measureFirstFrame(browser, server.url);
  await measureMenuCpu(browser, server.url);
  await measureOneFile(browser);
} finally {
  await browser.close();
  await server.close();
}

const header = ['figure', 'measured', 'goal', ''];
const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => [...r[i]].length)));
const pad = (c, i) => c + ' '.repeat(widths[i] - [...c].length);
const line = (r) => '| ' + r.map(pad).join(' | ') + ' |';
console.log(line(header));
console.log('|' + widths.map((w) => '-'.repeat(w + 2)).join('|') + '|');
rows.forEach((r) => console.log(line(r)));
console.log('\nfiles, gzipped: ' + detail);
const missed = rows.filter((r) => r[3] === 'MISSED').length;
console.log(`\n${missed} figures missed their goal`);
