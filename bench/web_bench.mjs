// The page's figures against their goals: what a visit transfers, how soon the intro shows, what
// the page costs while the menu waits, what its text mirror for screen readers costs, how much of
// each device the screen fills and whether anything jumps, and Lighthouse's scores; the one
// file's size and first frame from disk. Headless chromium, the page served from 127.0.0.1.
//
//   node bench/web_bench.mjs [SITE]       (SITE defaults to build-web; or: bench/run)
import {execFileSync} from 'node:child_process';
import {brotliCompressSync, constants as zlibConstants, gzipSync} from 'node:zlib';
import {existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';

import {
  chromiumPath,
  devices,
  fill,
  kCredit,
  kNamePrompt,
  launch,
  layoutOf,
  openPage,
  serve,
  site as defaultSite,
  toMenu,
  typeText,
  untilText,
} from '../browser/harness.mjs';

const site = resolve(process.argv[2] || defaultSite);
const kRuns = 7;
// A slow phone, as Chromium's CPU throttling makes one of this machine.
const kSlow = 6;
const kIdleSeconds = 20;
const rows = [];

function row(figure, measured, goal, ok) {
  rows.push([figure, measured, goal, ok === undefined ? '' : ok ? 'ok' : 'MISSED']);
}

const kb = (bytes) => (bytes / 1024).toFixed(1) + ' KB';
const ms = (v) => v.toFixed(1) + ' ms';
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
// Times in ms as a row shows them: the median, and the worst.
const spread = (xs) => `${ms(median(xs))} (worst ${ms(Math.max(...xs))})`;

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
  await untilText(page, 24, 50, kCredit);
  await page.evaluate(() => navigator.serviceWorker.ready);
  const worker = /var FILES = \[(.*)\];/
    .exec(readFileSync(resolve(site, 'sw.js'), 'utf8'))[1]
    .split(',')
    .map((s) => s.trim().replace(/'/g, ''))
    .filter((f) => f !== './');
  const gz = (f) => gzipSync(readFileSync(resolve(site, f)), {level: 9}).length;
  const br = (f) =>
    brotliCompressSync(readFileSync(resolve(site, f)), {
      params: {[zlibConstants.BROTLI_PARAM_QUALITY]: 11},
    }).length;
  const pageBytes = [...loaded].reduce((n, f) => n + gz(f), 0);
  // What a server sends for the page to start, and the service worker's script: the files that
  // cannot wait (the worker's cache of the icons and the manifest fills in behind it).
  const served = [...new Set([...loaded, 'sw.js'])].filter((f) => !/\.(png|webmanifest)$/.test(f));
  const servedGz = served.reduce((n, f) => n + gz(f), 0);
  const servedBr = served.reduce((n, f) => n + br(f), 0);
  row(
    `served transfer, gzipped (${served.sort().join(', ')})`,
    `${kb(servedGz)} (brotli ${kb(servedBr)})`,
    '≤ 50 KB',
    servedGz <= 50 * 1024,
  );
  const all = new Set([...loaded, ...worker, 'sw.js']);
  const allBytes = [...all].reduce((n, f) => n + gz(f), 0);
  const detail = [...all]
    .sort()
    .map((f) => `${f} ${kb(gz(f))}`)
    .join(', ');
  await page.context().close();
  row(
    'transferred, gzipped: the page and its offline cache',
    kb(allBytes),
    '≤ 120 KB',
    allBytes <= 120 * 1024,
  );
  row('  of which the page itself loads', kb(pageBytes), '', undefined);
  return detail;
}

// ---- The first intro frame ----------------------------------------------------------------------

// From the start of navigation (performance.now() counts from it) to the first frame put on the
// canvas that shows the rain, the band and the first letter of the title: the program's first
// sleep. `warm` runs come from the service worker's cache; `slow` slows the CPU that many times.
// An empty page counts its first animation frame instead: the floor of a visit on this machine.
async function firstFrame(browser, url, warm, slow = 1) {
  const context = await browser.newContext({viewport: {width: 720, height: 460}});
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
  if (slow !== 1) {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', {rate: slow});
  }
  if (warm) {
    await page.goto(url);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    await page.reload();
  } else {
    await page.goto(url);
  }
  await page.waitForFunction(() => window.firstIntroFrame !== undefined, null, {polling: 20});
  const t = await page.evaluate(() => window.firstIntroFrame);
  await context.close();
  return t;
}

// kRuns first frames of `url`, one after another.
async function firstFrames(browser, url, warm, slow) {
  const ts = [];
  for (let i = 0; i < kRuns; ++i) ts.push(await firstFrame(browser, url, warm, slow));
  return ts;
}

// The reference: a page that holds nothing but the script that notes its first animation frame,
// served and opened from disk as the page is.
const kEmptyPage =
  '<!doctype html><meta charset="utf-8"><title>empty</title><script>' +
  'requestAnimationFrame(function () { window.firstIntroFrame = performance.now(); });' +
  '</script>\n';

async function measureFirstFrame(browser, url, emptyUrl) {
  const cold = await firstFrames(browser, url, false);
  const empty = await firstFrames(browser, emptyUrl, false);
  const warm = await firstFrames(browser, url, true);
  row(
    `navigation to the first complete intro frame, served, first visit (median of ${kRuns})`,
    spread(cold),
    '≤ 60 ms',
    median(cold) <= 60,
  );
  row(`  reference: an empty page's first frame, served`, spread(empty), '', undefined);
  row(
    `  the same from the offline cache, a visit again (median of ${kRuns})`,
    spread(warm),
    '≤ 40 ms',
    median(warm) <= 40,
  );
  const slow = await firstFrames(browser, url, false, kSlow);
  const slowEmpty = await firstFrames(browser, emptyUrl, false, kSlow);
  row(
    `  the same, first visit, the CPU slowed ${kSlow}× (median of ${kRuns})`,
    spread(slow),
    '≤ 300 ms',
    median(slow) <= 300,
  );
  row(`  reference: the empty page, the CPU slowed ${kSlow}×`, spread(slowEmpty), '', undefined);
}

// ---- CPU while the menu waits ------------------------------------------------------------------

async function cpuTimes(cdp) {
  const {processInfo} = await cdp.send('SystemInfo.getProcessInfo');
  const sum = (type) =>
    processInfo.filter((p) => p.type === type).reduce((n, p) => n + p.cpuTime, 0);
  return {renderer: sum('renderer'), all: processInfo.reduce((n, p) => n + p.cpuTime, 0)};
}

async function slowDown(page, slow) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', {rate: slow});
}

// The renderers' CPU, in % of a core, over kIdleSeconds from now.
async function idleCpu(browser) {
  const cdp = await browser.newBrowserCDPSession();
  const a = await cpuTimes(cdp);
  const t0 = performance.now();
  await new Promise((ok) => setTimeout(ok, kIdleSeconds * 1000));
  const b = await cpuTimes(cdp);
  return ((b.renderer - a.renderer) / ((performance.now() - t0) / 1000)) * 100;
}

// The menu's CPU with the CPU slowed `slow` times, less an empty page's so slowed: Chromium's
// throttling keeps the renderer busy by itself (about 80 % of a core here, for a page that does
// nothing), so the page's own share is the difference.
async function measureSlowMenuCpu(browser, url, emptyUrl, slow) {
  const page = await openPage(browser, url);
  await slowDown(page, slow);
  await toMenu(page, 'laptop', 'Μαρία');
  await new Promise((ok) => setTimeout(ok, 1000));
  const menu = await idleCpu(browser);
  await page.context().close();
  const empty = await openPage(browser, emptyUrl);
  await slowDown(empty, slow);
  await new Promise((ok) => setTimeout(ok, 1000));
  const floor = await idleCpu(browser);
  await empty.context().close();
  row(
    `  the same, the CPU slowed ${slow}×: above an empty page so slowed`,
    `${(menu - floor).toFixed(2)} % (${menu.toFixed(2)} % less ${floor.toFixed(2)} %)`,
    '≤ 2 %',
    menu - floor <= 2,
  );
}

async function measureMenuCpu(browser, url) {
  const page = await openPage(browser, url);
  await toMenu(page, 'laptop', 'Μαρία');
  // The sound of a key has played out and the page has settled.
  await new Promise((ok) => setTimeout(ok, 1000));
  const cdp = await browser.newBrowserCDPSession();
  const frames0 = await page.evaluate(() => window.propaideia.presents.count);
  const mirror0 = await page.evaluate(() => ({...window.propaideia.mirror.stats}));
  const a = await cpuTimes(cdp);
  const t0 = performance.now();
  await new Promise((ok) => setTimeout(ok, kIdleSeconds * 1000));
  const b = await cpuTimes(cdp);
  const seconds = (performance.now() - t0) / 1000;
  const frames = (await page.evaluate(() => window.propaideia.presents.count)) - frames0;
  const mirror = await page.evaluate(() => ({...window.propaideia.mirror.stats}));
  const renderer = ((b.renderer - a.renderer) / seconds) * 100;
  const all = ((b.all - a.all) / seconds) * 100;
  row(
    `CPU of the page's renderer, menu waiting (${kIdleSeconds} s), the text mirror on`,
    renderer.toFixed(2) + ' %',
    '≤ 1 % of a core',
    renderer <= 1,
  );
  row('  every process of the browser together', all.toFixed(2) + ' %', '', undefined);
  row(
    '  frames put on the canvas (the blink of "Διάλεξε")',
    (frames / seconds).toFixed(1) + ' a second',
    '',
    undefined,
  );
  const looked = mirror.looks - mirror0.looks,
    read = mirror.rows - mirror0.rows;
  row(
    "  the text mirror's looks, rows read (the blink changes no text)",
    `${looked}, ${read}`,
    '0, 0',
    looked === 0 && read === 0,
  );
  await page.context().close();
}

// ---- The text mirror ----------------------------------------------------------------------------

// What the screen's text for a screen reader costs: one row read from the program's cells,
// turned into text and rewritten in the page, with the layout that brings, every row of the
// screen over and over; and the rows a quiz question and its answer make it read.
async function measureMirror(browser, url) {
  const page = await openPage(browser, url);
  await toMenu(page, 'laptop', 'Μαρία');
  const kRounds = 2000;
  const costs = [];
  for (let i = 0; i < kRuns; ++i)
    costs.push(await page.evaluate((n) => window.propaideia.mirror.costPerRow(n), kRounds));
  const perRow = median(costs) * 1000;
  row(
    `text mirror: one changed row read and rewritten (median of ${kRuns} × ${kRounds} screens)`,
    `${perRow.toFixed(2)} µs`,
    '',
    undefined,
  );
  row('  a whole new screen, 24 rows', `${((perRow * 24) / 1000).toFixed(3)} ms`, '', undefined);

  // A quiz question, answered: the rows the mirror reads, of the 24 it could.
  const stats = () => page.evaluate(() => ({...window.propaideia.mirror.stats}));
  await page.keyboard.press('3');
  await page.waitForFunction(() => window.propaideia.cell(12, 41).text >= '2');
  const s0 = await stats();
  const a = await page.evaluate(() => Number(window.propaideia.cell(12, 31).text));
  const b = await page.evaluate(() => Number(window.propaideia.cell(12, 41).text));
  await typeText(page, String(a * b));
  await page.keyboard.press('Enter');
  await untilText(page, 24, 10, ' Enter : ');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.propaideia.rowText(24).trim() === '');
  await new Promise((ok) => setTimeout(ok, 200));
  const s1 = await stats();
  row(
    '  an answer and the next question: looks, rows read',
    `${s1.looks - s0.looks}, ` + `${s1.rows - s0.rows} (of ${24 * (s1.looks - s0.looks)})`,
    '',
    undefined,
  );
  await page.context().close();
}

// ---- Phones, tablets and a laptop ---------------------------------------------------------------

// Each device from navigation to the menu, as its player gets there (on a touch screen the
// on-page keys and the device's keyboard): the share of the viewport the screen fills, the size
// of the on-page keys, and the layout shift the page counted on the way.
async function measureDevices(browser, url) {
  for (const [name, options] of Object.entries(devices)) {
    const page = await openPage(browser, url, options);
    await toMenu(page, name, 'Μαρία');
    const l = await layoutOf(page);
    const keys = l.controls.filter((c) => c.key);
    const size = (k) => `${+k.w.toFixed(1)} × ${+k.h.toFixed(1)}`;
    const sizes = [...new Set(keys.map(size))].join(', ') || 'none shown';
    const least = Math.min(...keys.map((k) => Math.min(k.w, k.h)));
    const {width, height} = options.viewport;
    row(
      `${name} ${width} × ${height} (${options.deviceScaleFactor}): screen, fill`,
      `${+l.screen.w.toFixed(1)} × ${+l.screen.h.toFixed(1)}, ` +
        `${(fill(l) * 100).toFixed(1)} % (${((l.screen.w * l.dpr) / 720).toFixed(3)} device px)`,
      '≥ 75 %',
      fill(l) >= 0.75,
    );
    row(
      '  on-page keys, CSS px',
      sizes,
      options.hasTouch ? '≥ 44 × 44' : 'none',
      options.hasTouch ? keys.length === 20 && least >= 44 : keys.length === 0,
    );
    row('  layout shift, navigation to the menu', l.shift.toFixed(4), '≤ 0.01', l.shift <= 0.01);
    await page.context().close();
  }
}

// ---- Lighthouse ---------------------------------------------------------------------------------

// Lighthouse (browser/'s lighthouse) on the page, as a phone (its default) and as a desktop: the
// four scores against their goals, and the audits that fail. python3 -m http.server neither
// compresses nor sets cache headers, so those two audits are the server's, not the page's.
const kLighthouse = new URL('../browser/node_modules/lighthouse/cli/index.js', import.meta.url)
  .pathname;
const kServerAudits = new Set(['uses-text-compression', 'uses-long-cache-ttl']);
const failedAudits = [];

// One run's report.
function lighthouse(url, preset) {
  const dir = mkdtempSync(join(tmpdir(), 'pp-lighthouse-'));
  try {
    const out = join(dir, 'report.json');
    execFileSync(
      process.execPath,
      [
        kLighthouse,
        url,
        '--quiet',
        '--output=json',
        `--output-path=${out}`,
        '--chrome-flags=--headless=new --no-sandbox',
        ...(preset ? [`--preset=${preset}`] : []),
      ],
      {env: {...process.env, CHROME_PATH: chromiumPath()}, stdio: 'ignore'},
    );
    return JSON.parse(readFileSync(out, 'utf8'));
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

function measureLighthouse(url) {
  if (!existsSync(kLighthouse)) {
    row('Lighthouse', 'not installed: npm ci --prefix browser', '', false);
    return;
  }
  const runs = [
    ['mobile', null, 95],
    ['desktop', 'desktop', 100],
  ];
  for (const [run, preset, performanceGoal] of runs) {
    const report = lighthouse(url, preset);
    const score = (c) => Math.round(report.categories[c].score * 100);
    const scores = ['performance', 'accessibility', 'best-practices', 'seo'].map(score);
    const ok = scores[0] >= performanceGoal && scores.slice(1).every((s) => s === 100);
    const m = (id) => report.audits[id].displayValue;
    row(
      `Lighthouse ${run}: performance, accessibility, best practices, SEO`,
      scores.join(', '),
      `≥ ${performanceGoal}, 100, 100, 100`,
      ok,
    );
    row(
      `  ${run}: first contentful paint, largest, layout shift, blocking time`,
      [
        m('first-contentful-paint'),
        m('largest-contentful-paint'),
        m('cumulative-layout-shift'),
        m('total-blocking-time'),
      ].join(', '),
      '',
      undefined,
    );
    // Failed as the report shows them: under 0.9, among the audits a category lists and shows.
    const shown = new Set(
      Object.values(report.categories)
        .flatMap((c) => c.auditRefs)
        .filter((r) => r.group !== 'hidden')
        .map((r) => r.id),
    );
    for (const a of Object.values(report.audits)) {
      if (
        !shown.has(a.id) ||
        a.score === null ||
        a.score >= 0.9 ||
        ['informative', 'manual', 'notApplicable'].includes(a.scoreDisplayMode)
      )
        continue;
      failedAudits.push(
        `${run}: ${a.id} (${a.displayValue || a.score})` +
          (kServerAudits.has(a.id) ? ", the server's" : ''),
      );
    }
  }
}

// ---- Idle frames of the polling screens --------------------------------------------------------

// The name entry, the ladder and the quiz's question left alone: the frames put on the canvas and
// the program's wakes (its waits for the page, each one a wake; counted by wrapping the page's
// wait), both counts. Nothing changes by itself on the first two; the question's count steps
// every 18 clock ticks.
const kIdleFramesSeconds = 6;
const kCountStepMs = ((18 * 65536) / 1193182) * 1000;

async function idleCounts(page) {
  const before = await page.evaluate(() => [window.propaideia.presents.count, window.ppWaits]);
  const t0 = performance.now();
  await new Promise((ok) => setTimeout(ok, kIdleFramesSeconds * 1000));
  const after = await page.evaluate(() => [window.propaideia.presents.count, window.ppWaits]);
  const ms = performance.now() - t0;
  return {frames: after[0] - before[0], wakes: after[1] - before[1], ms};
}

// A row of counts: none of each, or at most one a step of the count when `steps` is given.
function idleRow(screen, c, steps) {
  const most = steps === undefined ? 0 : steps;
  const measured =
    `${c.frames} frames, ${c.wakes} wakes` +
    (steps === undefined ? '' : `; ${steps} steps of the count at most`);
  row(
    `idle frames and wakes, ${screen} (${(c.ms / 1000).toFixed(1)} s)`,
    measured,
    steps === undefined ? '0 and 0' : '≤ 1 a step of the count, each',
    c.frames <= most && c.wakes <= most,
  );
}

async function measureIdleFrames(browser, url) {
  const page = await openPage(browser, url);
  await untilText(page, 24, 50, kCredit);
  await page.evaluate(() => {
    const wait = Page.wait;
    window.ppWaits = 0;
    Page.wait = function (...args) {
      window.ppWaits++;
      return wait.apply(this, args);
    };
  });
  await page.keyboard.press('Enter');
  await untilText(page, 5, 20, kNamePrompt);
  await new Promise((ok) => setTimeout(ok, 500));
  idleRow('name entry', await idleCounts(page));
  await typeText(page, 'Μαρία');
  await page.keyboard.press('Enter');
  await untilText(page, 21, 30, 'Διάλεξε');
  await page.keyboard.press('2');
  await untilText(page, 22, 62, 'Esc   Πίσω');
  await new Promise((ok) => setTimeout(ok, 500));
  idleRow('ladder', await idleCounts(page));
  await page.keyboard.press('Escape');
  await untilText(page, 21, 30, 'Διάλεξε');
  await page.keyboard.press('3');
  await untilText(page, 12, 15, 'Πόσο κάνει');
  const quiz = await idleCounts(page);
  idleRow('quiz question, count running', quiz, Math.ceil(quiz.ms / kCountStepMs));
  await page.context().close();
}

// ---- An hour ------------------------------------------------------------------------------------

// An hour of the menu's blink and of the ladder, each on a page of its own, on chromium's virtual
// clock (Emulation.setVirtualTimePolicy: the page's timers, performance.now() and its animation
// frames all run on it, so that the hour passes in seconds with every wake it would have): the
// JS heap after a collection at the start and every ten minutes, the program's memory, and the
// frames put on the canvas against the blink's edges in that hour (the text mode's 70.086 frames
// a second, an edge every 16).
const kHourMs = 3600 * 1000;
const kBlinkEdgeMs = (16 * 1000) / 70.086;
const mib = (bytes) => (bytes / 1048576).toFixed(3) + ' MiB';

async function anHourOf(browser, url, screen, keys, shows) {
  const page = await openPage(browser, url);
  await toMenu(page, 'laptop', 'Μαρία');
  for (const k of keys) await page.keyboard.press(k);
  await untilText(page, ...shows);
  await new Promise((ok) => setTimeout(ok, 500));
  const cdp = await page.context().newCDPSession(page);
  const heap = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    return (await cdp.send('Runtime.getHeapUsage')).usedSize;
  };
  const advance = (ms) =>
    new Promise((ok) => {
      cdp.once('Emulation.virtualTimeBudgetExpired', ok);
      cdp.send('Emulation.setVirtualTimePolicy', {policy: 'advance', budget: ms});
    });
  const at = () =>
    page.evaluate(() => ({
      ms: performance.now(),
      frames: window.propaideia.presents.count,
      memory: HEAPU8.length,
      state: window.propaideia.state,
    }));
  await cdp.send('Emulation.setVirtualTimePolicy', {policy: 'pause'});
  const wall = performance.now();
  const start = await at(),
    heaps = [await heap()];
  for (let i = 0; i < 6; ++i) {
    await advance(kHourMs / 6);
    heaps.push(await heap());
  }
  const end = await at();
  const seconds = (performance.now() - wall) / 1000;
  await page.context().close();
  const growth = heaps[heaps.length - 1] - heaps[0];
  const frames = end.frames - start.frames;
  const hours = (end.ms - start.ms) / kHourMs;
  row(
    `an hour of the ${screen} (virtual clock, ${seconds.toFixed(1)} s): JS heap growth`,
    `${mib(growth)} (${heaps.map((h) => (h / 1048576).toFixed(2)).join(', ')} MiB at 10 min each)`,
    '≤ 0.5 MiB',
    growth <= 0.5 * 1048576 && end.state === 'running',
  );
  row(
    "  the program's memory (wasm), at the start and the end",
    `${mib(start.memory)}, ${mib(end.memory)}`,
    'no growth',
    end.memory === start.memory,
  );
  return {frames, start, end, hours};
}

async function measureHour(browser, url) {
  const menu = await anHourOf(browser, url, "menu's blink", [], [21, 30, 'Διάλεξε']);
  const edges = Math.floor(menu.end.ms / kBlinkEdgeMs) - Math.floor(menu.start.ms / kBlinkEdgeMs);
  row(
    '  frames put on the canvas / blink edges in the hour',
    `${menu.frames} / ${edges}`,
    'one a blink edge',
    Math.abs(menu.frames - edges) <= 1,
  );
  const ladder = await anHourOf(browser, url, 'ladder', ['2'], [22, 62, 'Esc   Πίσω']);
  row('  frames put on the canvas (nothing blinks)', `${ladder.frames}`, '0', ladder.frames === 0);
}

// ---- The one file -------------------------------------------------------------------------------

// propaideia.html as it stands on disk, and from disk (file://, each visit in a fresh profile)
// to its first complete intro frame: with the browser's DecompressionStream, and with the
// page's own inflater, in a copy of the file whose first act is to hide DecompressionStream.
async function measureOneFile(browser, emptyFile) {
  const file = resolve(site, 'propaideia.html');
  const html = readFileSync(file, 'utf8');
  const packed = /var packed = '([^']*)'/.exec(html)[1].length;
  const size = statSync(file).size;
  row('the one file, propaideia.html, on disk', kb(size), '≤ 100 KB', size <= 100 * 1024);
  row('  of which the wasm, deflated and in base 85', kb(packed), '', undefined);

  const dir = mkdtempSync(join(tmpdir(), 'pp-one-file-'));
  try {
    const inflater = join(dir, 'propaideia.html');
    writeFileSync(
      inflater,
      html.replace('<head>', () => '<head><script>delete window.DecompressionStream;</script>'),
    );
    const native = await firstFrames(browser, pathToFileURL(file).href, false);
    const own = await firstFrames(browser, pathToFileURL(inflater).href, false);
    const empty = await firstFrames(browser, pathToFileURL(emptyFile).href, false);
    row(
      `from disk to the first complete intro frame (median of ${kRuns})`,
      spread(native),
      '≤ 60 ms',
      median(native) <= 60,
    );
    row(`  reference: an empty page's first frame, from disk`, spread(empty), '', undefined);
    row(`  the same with the page's own inflater (median of ${kRuns})`, spread(own), '', undefined);
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

// ---- The table ----------------------------------------------------------------------------------

const emptyDir = mkdtempSync(join(tmpdir(), 'pp-empty-page-'));
writeFileSync(join(emptyDir, 'index.html'), kEmptyPage);
const server = await serve(site);
const emptyServer = await serve(emptyDir);
const browser = await launch();
let detail = '';
try {
  detail = await measureSize(browser, server.url);
  await measureFirstFrame(browser, server.url, emptyServer.url);
  await measureMenuCpu(browser, server.url);
  await measureSlowMenuCpu(browser, server.url, emptyServer.url, kSlow);
  await measureMirror(browser, server.url);
  await measureDevices(browser, server.url);
  measureLighthouse(server.url);
  await measureIdleFrames(browser, server.url);
  await measureHour(browser, server.url);
  await measureOneFile(browser, join(emptyDir, 'index.html'));
} finally {
  await browser.close();
  await server.close();
  await emptyServer.close();
  rmSync(emptyDir, {recursive: true, force: true});
}

const header = ['figure', 'measured', 'goal', ''];
const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => [...r[i]].length)));
const pad = (c, i) => c + ' '.repeat(widths[i] - [...c].length);
const line = (r) => '| ' + r.map(pad).join(' | ') + ' |';
console.log(line(header));
console.log('|' + widths.map((w) => '-'.repeat(w + 2)).join('|') + '|');
rows.forEach((r) => console.log(line(r)));
console.log('\nfiles, gzipped: ' + detail);
console.log("\nLighthouse's failed audits:" + (failedAudits.length ? '' : ' none'));
failedAudits.forEach((a) => console.log('  ' + a));
const missed = rows.filter((r) => r[3] === 'MISSED').length;
console.log(`\n${missed} figures missed their goal`);
