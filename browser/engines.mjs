// The page in the other engines, for the tests: Firefox ESR through puppeteer-core over WebDriver
// BiDi, and WebKitGTK (Safari's engine) through its WebDriver, WebKitWebDriver, with MiniBrowser
// on an Xvfb of its own. Each gives a page with the few calls of playwright's Page that the
// harness and the tests use (evaluate, waitForFunction, keyboard.press, click), and typeKeys,
// which harness.typeText takes where there is no CDP. `installed()` says why an engine cannot
// run here, or null.
import {spawn} from 'node:child_process';
import {accessSync, constants} from 'node:fs';
import {createServer} from 'node:net';

import {stop} from './harness.mjs';

const kFirefox = process.env.PP_FIREFOX || '/usr/bin/firefox-esr';
const kWebDriver = process.env.PP_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
const kMiniBrowser =
  process.env.PP_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

const executable = (path) => {
  try {
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
};
const onPath = (name) =>
  (process.env.PATH || '').split(':').some((d) => executable(`${d}/${name}`));
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// Polls `fn(arg)` through `evaluate` until it holds, as playwright's waitForFunction does.
async function poll(evaluate, fn, arg, {polling = 20, timeout = 30000} = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await evaluate(fn, arg);
    if (v) return v;
    if (Date.now() > end) throw new Error(`Timeout ${timeout}ms exceeded`);
    await sleep(polling);
  }
}

// Whether `engine` can run here. Where it cannot, says why; and when its test was asked for
// `alone`, ends the process with exit status 77, which CTest reads as a skip, not a failure.
export async function runsHere(engine, alone) {
  const missing = await engine.installed();
  if (!missing) return true;
  console.log(`skipped: ${engine.name} is not installed here: ${missing}`);
  if (alone) process.exit(77);
  return false;
}

// ---- Firefox ------------------------------------------------------------------------------------

export const firefox = {
  name: 'Firefox ESR',

  async installed() {
    if (!executable(kFirefox)) return `no ${kFirefox} (Debian's firefox-esr)`;
    try {
      await import('puppeteer-core');
    } catch {
      return 'no puppeteer-core (npm ci --prefix browser)';
    }
    return null;
  },

  // { page, close() }: a fresh browser, its page at `url`. page.requests (a promise) lists every
  // request the driver saw (over BiDi it does not report a file: page's own loading), the page's
  // own address and what its resource timing holds.
  async open(url) {
    const {default: puppeteer} = await import('puppeteer-core');
    const browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: kFirefox,
      headless: true,
      // No sound device here: the mock one, without which an AudioContext never runs; and
      // sound allowed without a gesture, as chromium's tests have it.
      extraPrefsFirefox: {
        'media.cubeb.force_mock_context': true,
        'media.autoplay.default': 0,
        'media.autoplay.block-webaudio': false,
      },
    });
    const p = await browser.newPage();
    await p.setViewport({width: 720, height: 460});
    const seen = [];
    const page = {
      problems: [],
      get requests() {
        return p
          .evaluate(() => [
            location.href,
            ...performance.getEntriesByType('resource').map((e) => e.name),
          ])
          .then((own) => [...seen, ...own]);
      },
      evaluate: (fn, arg) => p.evaluate(fn, arg),
      waitForFunction: (fn, arg, options) => p.waitForFunction(fn, options, arg),
      keyboard: {press: (key) => p.keyboard.press(key)},
      click: (selector) => p.click(selector),
      typeKeys: (text) => p.keyboard.type(text),
    };
    p.on('request', (r) => seen.push(r.url()));
    p.on('pageerror', (e) => page.problems.push(String(e)));
    p.on('console', (m) => {
      if (m.type() === 'error') page.problems.push(m.text());
    });
    const close = () => browser.close();
    await p.goto(url).catch(async (e) => {
      await close();
      throw e;
    });
    return {page, close};
  },
};

// ---- WebKit -------------------------------------------------------------------------------------

// The keys of playwright's names as WebDriver's key codes.
const kWebDriverKeys = {
  Enter: '\uE007',
  Backspace: '\uE003',
  Escape: '\uE00C',
  Tab: '\uE004',
  ArrowLeft: '\uE012',
  ArrowUp: '\uE013',
  ArrowRight: '\uE014',
  ArrowDown: '\uE015',
};

function freePort() {
  return new Promise((ok, fail) => {
    const s = createServer();
    s.on('error', fail);
    s.listen(0, '127.0.0.1', () => {
      const {port} = s.address();
      s.close(() => ok(port));
    });
  });
}

// A private X display for MiniBrowser, which has no headless mode: { display, child }.
function startXvfb() {
  return new Promise((ok, fail) => {
    const child = spawn(
      'Xvfb',
      ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
      {stdio: ['ignore', 'ignore', 'ignore', 'pipe']},
    );
    let out = '';
    const timer = setTimeout(() => fail(new Error('Xvfb did not start')), 10000);
    child.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) {
        clearTimeout(timer);
        ok({display: ':' + out.trim(), child});
      }
    });
    child.on('exit', (code) => fail(new Error(`Xvfb ended (${code})`)));
  });
}

export const webkit = {
  name: 'WebKitGTK',

  async installed() {
    if (!executable(kWebDriver)) return `no ${kWebDriver} (Debian's webkit2gtk-driver)`;
    if (!executable(kMiniBrowser)) return `no ${kMiniBrowser}`;
    if (!onPath('Xvfb')) return "no Xvfb (Debian's xvfb)";
    return null;
  },

  // { page, close() }. WebDriver tells nothing of requests: page.requests (a promise) lists the
  // page's own address and what its resource timing holds, every fetch the page made;
  // page.problems (a promise too) the errors the page raised after it was opened.
  async open(url) {
    const x = await startXvfb();
    const port = await freePort();
    const driver = spawn(kWebDriver, [`--port=${port}`], {
      stdio: 'ignore',
      env: {...process.env, DISPLAY: x.display},
    });
    let session = null,
      s = '';
    const close = async () => {
      if (session) await call('DELETE', s).catch(() => {});
      await stop(driver);
      await stop(x.child);
    };
    const base = `http://127.0.0.1:${port}`;
    const call = async (method, path, body) => {
      const r = await fetch(base + path, {
        method,
        headers: {'Content-Type': 'application/json'},
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const {value} = await r.json();
      if (value && value.error)
        throw new Error(`WebDriver ${path}: ${value.error}: ${value.message}`);
      return value;
    };
    for (let tries = 0; session === null; ++tries) {
      try {
        session = await call('POST', '/session', {
          capabilities: {
            alwaysMatch: {
              browserName: 'MiniBrowser',
              'webkitgtk:browserOptions': {binary: kMiniBrowser, args: ['--automation']},
            },
          },
        });
      } catch (e) {
        if (tries > 50) {
          await close();
          throw e;
        }
        await sleep(100); // the driver is still starting
      }
    }
    s = `/session/${session.sessionId}`;
    const evaluate = (fn, arg) =>
      call('POST', `${s}/execute/sync`, {
        script: `return (${fn})(arguments[0]);`,
        args: [arg === undefined ? null : arg],
      });
    const keys = (values) =>
      call('POST', `${s}/actions`, {
        actions: [
          {
            type: 'key',
            id: 'keys',
            actions: values.flatMap((v) => [
              {type: 'keyDown', value: v},
              {type: 'keyUp', value: v},
            ]),
          },
        ],
      });
    const page = {
      // Errors from the first evaluate on; WebDriver has no console to read.
      get problems() {
        return evaluate(() => window.problems || []);
      },
      get requests() {
        return evaluate(() => [
          location.href,
          ...performance.getEntriesByType('resource').map((e) => e.name),
        ]);
      },
      evaluate,
      waitForFunction: (fn, arg, options) => poll(evaluate, fn, arg, options),
      keyboard: {
        press: (key) => {
          if (!(key in kWebDriverKeys) && [...key].length !== 1) throw new Error(`no key ${key}`);
          return keys([kWebDriverKeys[key] || key]);
        },
      },
      click: async (selector) => {
        const el = await call('POST', `${s}/element`, {using: 'css selector', value: selector});
        await call('POST', `${s}/element/${Object.values(el)[0]}/click`, {});
      },
      typeKeys: (text) => keys([...text]),
    };
    try {
      await call('POST', `${s}/url`, {url});
      await evaluate(() => {
        window.problems = [];
        window.addEventListener('error', (e) => window.problems.push(String(e.message)));
        window.addEventListener('unhandledrejection', (e) =>
          window.problems.push(String(e.reason)),
        );
      });
    } catch (e) {
      await close();
      throw e;
    }
    return {page, close};
  },
};
