// The page in a real browser, for the tests (tests/web) and the figures (bench/web_bench.mjs):
// the page's folder served from 127.0.0.1, Debian's chromium driven by playwright-core, keys
// typed as a keyboard types them, and the page's test hook (window.propaideia) read back.
import assert from 'node:assert/strict';
import {spawn, execFileSync} from 'node:child_process';
import {existsSync, readFileSync} from 'node:fs';
import {availableParallelism} from 'node:os';
import {resolve} from 'node:path';
import {chromium} from 'playwright-core';

// The page's folder: PP_WEB_SITE, else build-web beside this folder.
export const site = resolve(
  process.env.PP_WEB_SITE || new URL('../build-web', import.meta.url).pathname,
);

// The browser: PP_CHROMIUM, else chromium on the PATH.
export function chromiumPath() {
  if (process.env.PP_CHROMIUM) return process.env.PP_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('which', [name], {encoding: 'utf8'}).trim();
    } catch {
      // not this one
    }
  }
  throw new Error("no chromium found: install Debian's chromium or set PP_CHROMIUM");
}

// ---- Deadlines ---------------------------------------------------------------------------------

// How much slower than a quiet machine this one runs for us: the work waiting per CPU we may use
// (the last minute's load, or the tasks running now where a burst of tests has just begun),
// 1 to 6; PP_SLOWNESS where a runner knows it is slow (an emulator, a small board). Every
// deadline here is a quiet machine's times this; the waits end as soon as their condition holds.
export const slowness = (() => {
  const given = Number(process.env.PP_SLOWNESS);
  if (given >= 1) return given;
  let load = 0;
  try {
    const [one, , , tasks] = readFileSync('/proc/loadavg', 'utf8').split(' ');
    load = Math.max(Number(one), Number(tasks.split('/')[0]));
  } catch {
    // no /proc: a quiet machine
  }
  return Math.min(6, Math.max(1, load / availableParallelism()));
})();

// A quiet machine's deadline in milliseconds, made this machine's.
export const scaled = (ms) => Math.round(ms * slowness);

// ---- The server ---------------------------------------------------------------------------------

// Ends the process `child` (SIGTERM); resolved once it has ended (at once if it already had).
export const stop = (child) =>
  new Promise((ok) => {
    if (child.exitCode !== null || child.signalCode !== null) return ok();
    child.on('exit', ok);
    child.kill();
  });

// Serves `dir` on 127.0.0.1 at a port the system picks; { url, close() }.
export async function serve(dir = site) {
  if (!existsSync(resolve(dir, 'index.html')))
    throw new Error(`${dir} holds no page: build it first (./build.sh web)`);
  const child = spawn(
    'python3',
    ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', dir, '0'],
    {stdio: ['ignore', 'pipe', 'pipe']},
  );
  const port = await new Promise((ok, fail) => {
    let out = '';
    const timer = setTimeout(
      () => fail(new Error('the server did not start: ' + out)),
      scaled(10000),
    );
    child.stdout.on('data', (d) => {
      out += d;
      const m = /port (\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        ok(Number(m[1]));
      }
    });
    child.on('exit', (code) => fail(new Error(`the server ended (${code}): ${out}`)));
  });
  child.stderr.resume(); // the request log
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => stop(child),
  };
}

// ---- The browser --------------------------------------------------------------------------------

// Chromium, headless, sound allowed to start without a gesture. The sandbox needs a user other
// than root.
export async function launch(extraArgs = []) {
  const args = ['--autoplay-policy=no-user-gesture-required', ...extraArgs];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({executablePath: chromiumPath(), headless: true, args});
  // Playwright's pipe to the browser does not keep node running: a wait on the page with no
  // other work left (the server closed, say) would end the process halfway.
  const alive = setInterval(() => {}, 1000);
  browser.on('disconnected', () => clearInterval(alive));
  return browser;
}

// Chromium (with `extraArgs`) for the test `t`, closed however it ends.
export async function launchFor(t, extraArgs) {
  const browser = await launch(extraArgs);
  t.after(() => browser.close());
  return browser;
}

// Chromium and the site served, for the test `t`: both closed however it ends.
export async function browserFor(t) {
  const browser = await launchFor(t); // closed first: no page is left asking the server
  const server = await serve();
  t.after(() => server.close());
  return {server, browser};
}

// A page of a fresh context (720 x 460 CSS pixels unless the options say otherwise), the init
// scripts `initScripts` run before the page's own; its console errors and failures are collected
// in page.problems.
export async function openPage(browser, url, contextOptions = {}, initScripts = []) {
  const context = await browser.newContext({
    viewport: {width: 720, height: 460},
    ...contextOptions,
  });
  const page = await context.newPage();
  page.problems = [];
  page.on('pageerror', (e) => page.problems.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error') page.problems.push(m.text());
  });
  for (const s of initScripts) await page.addInitScript(s);
  if (url) await page.goto(url);
  return page;
}

// ---- Keys ---------------------------------------------------------------------------------------

// Types text as a keyboard layout does: a keydown with the character as its key, Greek letters
// included (playwright's own type sends input events only, and press refuses Greek keys). The
// other engines' pages (engines.mjs) type with their own driver's keys.
export async function typeText(page, text) {
  if (page.typeKeys) return page.typeKeys(text);
  const cdp = await cdpOf(page);
  for (const ch of text) {
    await cdp.send('Input.dispatchKeyEvent', {
      type: 'keyDown',
      key: ch,
      text: ch,
      unmodifiedText: ch,
    });
    await cdp.send('Input.dispatchKeyEvent', {type: 'keyUp', key: ch});
  }
}

const sessions = new WeakMap();
async function cdpOf(page) {
  if (!sessions.has(page)) sessions.set(page, await page.context().newCDPSession(page));
  return sessions.get(page);
}

// ---- The hook -----------------------------------------------------------------------------------

// Waits until `fn(hook, arg)` holds in the page; `what` names it in the error.
export async function until(page, what, fn, arg, timeout = 10000) {
  try {
    await page.waitForFunction(
      ([src, a]) =>
        window.propaideia &&
        window.propaideia.state !== 'loading' &&
        new Function('h', 'a', 'return (' + src + ')(h, a)')(window.propaideia, a),
      [fn.toString(), arg],
      {polling: 20, timeout: scaled(timeout)},
    );
  } catch (e) {
    const screen = await screenText(page).catch(() => '(no screen)');
    throw new Error(
      `waiting for ${what} (${scaled(timeout)} ms, slowness ${slowness}): ${e.message}\n${screen}`,
    );
  }
}

// Waits until row `row` shows `text` from column `col`.
export function untilText(page, row, col, text, timeout) {
  return until(
    page,
    `"${text}" at ${row},${col}`,
    (h, a) => h.rowText(a.row, a.col, a.col + [...a.text].length - 1) === a.text,
    {row, col, text},
    timeout,
  );
}

export function rowText(page, row, from = 1, to = 80) {
  return page.evaluate(([r, f, t]) => window.propaideia.rowText(r, f, t), [row, from, to]);
}

export function screenText(page) {
  return page.evaluate(() => window.propaideia.screenText());
}

export function cell(page, row, col) {
  return page.evaluate(([r, c]) => window.propaideia.cell(r, c), [row, col]);
}

// ---- Playing ------------------------------------------------------------------------------------

export const kPit = 1193182; // the clock's steps a second
export const kStepsPerSecond = kPit / 2048;
export const kCredit = 'Από τον Ψηφιοπλαστουργίδη';
export const kNamePrompt = 'Πως σε λένε ;  ';
export const kAgain = ' Enter : ';

// A tap on the on-page key `key` (its data-key).
export const tapKey = (page, key) => page.tap(`#keys [data-key="${key}"]`);
// The id of the element that has the focus.
export const focused = (page) => page.evaluate(() => document.activeElement.id);
// After the layout has answered a change of the viewport: two frames on.
export const settled = (page) =>
  page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));

// The menu as drawn for `name`.
export async function expectMenu(page, name) {
  await untilText(page, 21, 30, 'Διάλεξε ....');
  assert.equal(
    await rowText(page, 7, 30, 50 + [...name].length),
    'Τι θέλεις να κάνεις ' + name + ';',
  );
  assert.equal(await rowText(page, 10, 20, 65), '1/.       Nα δεις τον Πίνακα της Προπαίδειας ;');
  assert.equal(await rowText(page, 18, 20, 56), '0/.       Να βγείς από το πρόγραμμα ;');
  const choose = await cell(page, 21, 30);
  assert.equal(choose.blink, true, '"Διάλεξε" blinks');
}

// From the intro to the menu as a player of `device` (a name of `devices`) gets there: on a touch
// screen the on-page Enter, a tap on the screen and the device's keyboard for the name (its Enter
// puts it away).
export async function toMenu(page, device, name) {
  await untilText(page, 24, 50, kCredit);
  if (devices[device].hasTouch) {
    await tapKey(page, 'Enter');
    await untilText(page, 5, 20, kNamePrompt);
    await page.tap('#screen');
    assert.equal(await focused(page), 'typing', 'a tap on the screen brings up the keyboard');
    await page.keyboard.insertText(name);
    await untilText(page, 5, 35, name);
    await page.keyboard.press('Enter');
    assert.notEqual(await focused(page), 'typing', 'Enter on the name puts the keyboard away');
  } else {
    await page.keyboard.press('Enter');
    await untilText(page, 5, 20, kNamePrompt);
    await typeText(page, name);
    await page.keyboard.press('Enter');
  }
  await expectMenu(page, name);
}

// ---- The speaker --------------------------------------------------------------------------------

// The number of the speaker's entries, and the entries from the `n`th on.
export const speakerLength = (page) => page.evaluate(() => window.propaideia.speaker.length);
export const speakerSince = (page, n) =>
  page.evaluate((k) => window.propaideia.speaker.slice(k), n);

// The menu's sweep of ten tones for a wrong key, `press()`: waited for (when `sounded`, each
// tone also placed on the audio clock, or left out as over: a context that woke later than the
// page waits for), and the speaker's entries from the first of them on.
export async function sweep(page, press, {sounded = false, timeout} = {}) {
  const n = await speakerLength(page);
  await press();
  try {
    await until(
      page,
      'the sweep',
      (h, a) =>
        h.speaker.length >= a.n + 10 &&
        (!a.sounded ||
          h.speaker
            .slice(a.n)
            .every(
              (e) => e.audio !== null && (e.audio.left === undefined || e.audio.left === 'over'),
            )),
      {n, sounded},
      timeout,
    );
  } catch (e) {
    // What came instead: each entry's step and its place on the audio clock (null: not placed,
    // waiting for the context; {left}: left out, and why), and the context's state.
    const seen = await page
      .evaluate(
        (k) => ({
          context: window.propaideia.audioState,
          now: performance.now(),
          entries: window.propaideia.speaker
            .slice(k)
            .map((x) => ({start: x.start, startMs: x.startMs, audio: x.audio})),
        }),
        n,
      )
      .catch((why) => `(the page could not say: ${why})`);
    throw new Error(`${e.message}\nthe speaker since the key: ${JSON.stringify(seen)}`);
  }
  return speakerSince(page, n);
}

// A sounded sweep's tones (`tones`, ten), of which a context that woke late may have left out
// those over by then: only at the start, each as over, and never the last (a sweep lost whole
// is a fault). The tones placed on the audio clock, and how many were left out.
export function placedOf(tones, what) {
  const shape = tones.map((e) => (e.audio && e.audio.left ? e.audio.left : 'placed')).join(' ');
  const first = tones.findIndex((e) => !e.audio.left);
  assert.ok(first >= 0, `${what}: its last tone placed (${shape})`);
  assert.ok(
    tones.every((e, i) => (i < first ? e.audio.left === 'over' : e.audio.start !== undefined)),
    `${what}: left out only at the start, as over (${shape})`,
  );
  return {placed: tones.slice(first), left: first};
}

// The menu's sweep `rounds` times, each once the audio context is asleep again, as it is a while
// after any sound: every tone placed whole and after the one before, those left out (placedOf)
// counted. The lead (s) by which each sweep's first placed tone started ahead of the audio
// clock, and the tones each left out.
export async function leadsKept(page, rounds, timeout) {
  const kept = [],
    left = [];
  for (let round = 0; round < rounds; ++round) {
    await new Promise((ok) => setTimeout(ok, 1200));
    const tones = (
      await sweep(page, () => page.keyboard.press('q'), {sounded: true, timeout})
    ).slice(0, 10);
    const sweepOf = placedOf(tones, `sweep ${round}`);
    sweepOf.placed.forEach((e, i, placed) => {
      assert.ok(
        Math.abs(e.audio.stop - e.audio.start - e.sound / kStepsPerSecond) < 1e-6,
        `sweep ${round}, tone ${sweepOf.left + i}: whole`,
      );
      if (i > 0)
        assert.ok(
          e.audio.start >= placed[i - 1].audio.stop - 1e-6,
          `sweep ${round}, tone ${sweepOf.left + i}: after the one before`,
        );
    });
    kept.push(sweepOf.placed[0].audio.kept);
    left.push(sweepOf.left);
  }
  return {kept, left};
}

// ---- Storage ------------------------------------------------------------------------------------

// Init script: a browser with storage switched off, where the property itself throws.
export function noStorage() {
  Object.defineProperty(window, 'localStorage', {
    get() {
      throw new DOMException('The operation is insecure.', 'SecurityError');
    },
  });
}

// At the menu, where storage throws: the mute button muted, the sweep logged with nothing
// sounded; after a reload, not muted (`what` says why in the failure).
export async function expectMutedForTheVisit(page, what) {
  await page.click('#mute');
  assert.equal(await page.textContent('#mute'), 'Ήχος: όχι');
  assert.ok(
    (await sweep(page, () => page.keyboard.press('q'))).every((e) => e.audio === null),
    'muted: nothing sounded',
  );
  await page.reload();
  await untilText(page, 24, 50, kCredit);
  assert.equal(await page.textContent('#mute'), 'Ήχος: ναι', what);
}

// ---- What a screen reader gets ------------------------------------------------------------------

// The page's accessibility tree as Chromium gives it to a screen reader: each node's role and
// name, and the politeness of the live region it lies in ('' outside one).
export async function accessibilityTree(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Accessibility.enable');
  const {nodes} = await cdp.send('Accessibility.getFullAXTree');
  await cdp.detach();
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const property = (n, name) => (n.properties || []).find((p) => p.name === name)?.value.value;
  const liveOf = (n) => {
    for (let m = n; m; m = byId.get(m.parentId)) {
      const live = property(m, 'live');
      if (live && live !== 'off') return live;
    }
    return '';
  };
  return nodes
    .filter((n) => !n.ignored)
    .map((n) => ({role: n.role?.value, name: n.name?.value ?? '', live: liveOf(n)}));
}

// axe-core's findings on the page as it stands: each rule broken, with the nodes that break it.
const kAxe = new URL('./node_modules/axe-core/axe.min.js', import.meta.url).pathname;
export async function axeViolations(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({path: kAxe});
  return page.evaluate(async () =>
    (await window.axe.run(document)).violations.map((v) => ({
      id: v.id,
      nodes: v.nodes.map((n) => n.target.join(' ')),
    })),
  );
}

// ---- Devices ------------------------------------------------------------------------------------

// The devices the page is tried on, in Chromium's device emulation: CSS pixels and pixel ratio.
export const devices = {
  'phone upright': {
    viewport: {width: 390, height: 844},
    deviceScaleFactor: 3,
    isMobile: true,
    hasTouch: true,
  },
  'phone sideways': {
    viewport: {width: 844, height: 390},
    deviceScaleFactor: 3,
    isMobile: true,
    hasTouch: true,
  },
  'tablet upright': {
    viewport: {width: 810, height: 1080},
    deviceScaleFactor: 2,
    isMobile: true,
    hasTouch: true,
  },
  'tablet sideways': {
    viewport: {width: 1080, height: 810},
    deviceScaleFactor: 2,
    isMobile: true,
    hasTouch: true,
  },
  laptop: {viewport: {width: 1366, height: 768}, deviceScaleFactor: 1},
};

// The page as laid out, in CSS pixels: the viewport, the screen's box, every control shown (the
// buttons, the hidden field, the hint) with its box, and the layout shift the page counted.
export function layoutOf(page) {
  return page.evaluate(() => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return {x: r.x, y: r.y, w: r.width, h: r.height};
    };
    const shown = (el) =>
      el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
    const controls = [...document.querySelectorAll('button, input, #hint')]
      .filter(shown)
      .map((el) => ({
        name: el.dataset.key || el.id,
        key: el.dataset.key !== undefined,
        ...box(el),
      }));
    return {
      view: {w: document.documentElement.clientWidth, h: document.documentElement.clientHeight},
      dpr: devicePixelRatio,
      screen: box(document.getElementById('screen')),
      controls,
      shift: window.propaideia.layoutShift,
    };
  });
}

// Whether boxes `a` and `b` ({x, y, w, h}) overlap; whether box `a` lies inside the viewport `v`.
export const overlaps = (a, b) =>
  a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
export const inside = (a, v) =>
  a.x >= 0 && a.y >= 0 && a.x + a.w <= v.w + 0.01 && a.y + a.h <= v.h + 0.01;

// The share of the viewport the screen fills: its larger share of the two sides, the one by
// which it is limited.
export const fill = (l) => Math.max(l.screen.w / l.view.w, l.screen.h / l.view.h);
