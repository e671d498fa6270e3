// The one file, propaideia.html, as a teacher hands it out: opened from disk (file://), every
// request the browser makes recorded, and none may be for anything but the file itself.
//
//   chromium   the journey through every screen (page_test.mjs's), the canvas against the
//              rasteriser on the menu, the calculator's product of a long number, the mute
//              remembered; the same file served as it stands, as a school's platform serves it
//   older      a browser without DecompressionStream (the page's own inflater unpacks the wasm)
//              and with storage that throws: it plays, the mute lasts for the visit
//   blocked    where it cannot run (no WebAssembly, a policy that forbids it or every script,
//              scripts off, a file cut short or damaged): one Greek line, never a black screen
//   firefox    the journey in Firefox ESR     } skipped, exit status 77, where the engine is not
//   webkit     the journey in WebKitGTK       } installed (engines.mjs says what is missing)
//
//   node tests/web/one_file_test.mjs [chromium|older|blocked|firefox|webkit]   (CTest label web)
//
// PP_WEB_SITE names the page's folder (default build-web); PP_CHROMIUM, PP_FIREFOX,
// PP_WEBKIT_DRIVER and PP_MINIBROWSER the browsers.
import assert from 'node:assert/strict';
import {existsSync, readFileSync, writeFileSync, mkdtempSync, rmSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {
  expectMenu,
  expectMutedForTheVisit,
  kCredit,
  kNamePrompt,
  launchFor,
  noStorage,
  openPage,
  scaled,
  serve,
  site,
  toMenu,
  untilText,
} from '../../browser/harness.mjs';
import {firefox, runsHere, webkit} from '../../browser/engines.mjs';
import {calculate, expectCanvasInPhases, journey} from './page_test.mjs';

const file = resolve(site, 'propaideia.html');
const fileUrl = pathToFileURL(file).href;

const kNoWasm = 'Η Προπαιδεία δεν μπορεί να τρέξει εδώ: ο φυλλομετρητής δεν επιτρέπει WebAssembly.';
const kNoScript =
  'Η Προπαιδεία δεν ξεκίνησε: εδώ δεν τρέχει JavaScript (ή το αρχείο δεν είναι ολόκληρο).';
const kFailed = 'Η Προπαιδεία σταμάτησε από σφάλμα της σελίδας.';

// ---- Helpers ------------------------------------------------------------------------------------

// From the intro of a game to the calculator's product of a number of 18 digits and an
// exponent, which only the model's own 64-bit-mantissa arithmetic prints so, and its menu on
// the canvas as the rasteriser draws it.
async function longProduct(page, name) {
  await toMenu(page, 'laptop', name);
  await expectCanvasInPhases(page, 'the menu', [{blinkOn: true}, {blinkOn: false}]);
  await page.keyboard.press('4');
  await untilText(page, 5, 30, 'Ρ Ω Τ Η Σ Ε     Μ Ε   ! ! !');
  await calculate(page, '151640866308678463E5', '1');
  await untilText(page, 12, 50, ' 1.516408606791789E+022 ');
  await untilText(page, 24, 10, ' Enter : ');
}

// The mute button's state as shown, after a click when `click`.
async function mute(page, click) {
  if (click) await page.click('#mute');
  return page.textContent('#mute');
}

// Every request is for the file itself (a reload asks for it again), or a data: address in it.
function expectOnlyTheFile(requests, url, what) {
  const others = [...new Set(requests)].filter((u) => u !== url && !u.startsWith('data:'));
  assert.deepEqual(others, [], `${what}: no request beyond the file`);
  assert.ok(requests.includes(url), `${what}: the file itself was loaded`);
}

// A page of a fresh context, every request of the context recorded in page.requests; at `url`,
// the init scripts `initScripts` run before the page's own.
async function recordedPage(browser, url, contextOptions, initScripts = []) {
  const page = await openPage(browser, null, contextOptions, initScripts);
  page.requests = [];
  page.context().on('request', (r) => page.requests.push(r.url()));
  await page.goto(url);
  return page;
}

// ---- Chromium -----------------------------------------------------------------------------------

async function chromium(t) {
  const browser = await launchFor(t);
  const page = await recordedPage(browser, fileUrl);
  await journey(page);
  assert.equal(await page.locator('#unstarted').count(), 0, 'the line for no script is gone');
  await longProduct(page, 'Νίκος');

  // The mute, remembered by the file's storage.
  assert.equal(await mute(page, true), 'Ήχος: όχι');
  await page.reload();
  await untilText(page, 24, 50, kCredit);
  assert.equal(await mute(page), 'Ήχος: όχι', 'still muted after a reload');
  expectOnlyTheFile(page.requests, fileUrl, 'from disk');
  assert.deepEqual(page.problems, [], 'the page reported no errors');

  // Served as it stands, from a folder that holds nothing else: no service worker, manifest or
  // wasm asked for there either.
  const dir = mkdtempSync(join(tmpdir(), 'propaideia-one-'));
  t.after(() => rmSync(dir, {recursive: true, force: true}));
  writeFileSync(join(dir, 'index.html'), readFileSync(file));
  const server = await serve(dir);
  t.after(() => server.close());
  const served = await recordedPage(browser, server.url);
  await untilText(served, 24, 50, kCredit);
  await served.keyboard.press('Enter');
  await untilText(served, 5, 20, kNamePrompt);
  await served.waitForTimeout(500); // time for a late registration to show
  expectOnlyTheFile(served.requests, server.url, 'served');
  assert.deepEqual(served.problems, [], 'the served page reported no errors');
}

// ---- An older browser ---------------------------------------------------------------------------

async function older(t) {
  const browser = await launchFor(t);
  const page = await recordedPage(browser, fileUrl, {}, [
    () => {
      delete window.DecompressionStream;
    },
    noStorage,
  ]);
  assert.deepEqual(
    await page.evaluate(() => {
      try {
        return [typeof DecompressionStream, localStorage.length];
      } catch (e) {
        return [typeof DecompressionStream, e.name];
      }
    }),
    ['undefined', 'SecurityError'],
  );
  await longProduct(page, 'Άννα');

  // Muted for the visit: the speaker's entries come, none sounds; a reload forgets it.
  await page.keyboard.press('Escape');
  await expectMenu(page, 'Άννα');
  await expectMutedForTheVisit(page, 'not remembered where storage throws');
  expectOnlyTheFile(page.requests, fileUrl, 'from disk');
  assert.deepEqual(page.problems, [], 'the page reported no errors');
}

// ---- Where it cannot run ------------------------------------------------------------------------

// Serves `body` as an HTML page under the content security policy `csp`: { url, close() }.
async function serveWithPolicy(body, csp) {
  const server = createServer((req, res) => {
    res.writeHead(200, {
      'Content-Type': 'text/html; charset=utf-8',
      'Content-Security-Policy': csp,
    });
    res.end(body);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return {
    url: `http://127.0.0.1:${server.address().port}/propaideia.html`,
    close: () => new Promise((ok) => server.close(ok)),
  };
}

async function blocked(t) {
  const html = readFileSync(file, 'utf8');
  const dir = mkdtempSync(join(tmpdir(), 'propaideia-bad-'));
  t.after(() => rmSync(dir, {recursive: true, force: true}));
  const variant = (name, text) => {
    writeFileSync(join(dir, name), text);
    return pathToFileURL(join(dir, name)).href;
  };
  // A character of the packed wasm changed, well inside it.
  const at = html.indexOf("var packed = '") + 20000;
  const damaged = html.slice(0, at) + (html[at] === 'A' ? 'B' : 'A') + html.slice(at + 1);

  const cases = [
    {
      what: 'WebAssembly switched off (V8 without its compilers)',
      args: ['--js-flags=--jitless'],
      url: fileUrl,
      line: kNoWasm,
    },
    {
      what: 'served under a policy that forbids WebAssembly',
      csp:
        "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; " +
        'img-src data:',
      line: kNoWasm,
    },
    {
      what: 'served under a policy that forbids every script',
      csp: "default-src 'none'",
      line: kNoScript,
    },
    {
      what: 'scripts switched off',
      url: fileUrl,
      context: {javaScriptEnabled: false},
      line: kNoScript,
    },
    {
      what: 'the file cut short inside the wasm',
      url: variant('cut-wasm.html', html.slice(0, html.indexOf("var packed = '") + 30000)),
      line: kNoScript,
    },
    {
      what: "the file cut short inside the program's script",
      url: variant('cut-script.html', html.slice(0, html.length - 2000)),
      line: kNoScript,
    },
    {
      what: 'the file damaged inside its wasm',
      url: variant('damaged.html', damaged),
      line: kFailed,
    },
  ];
  let shared = null;
  for (const c of cases) {
    await t.test(c.what, async (tt) => {
      const browser = c.args ? await launchFor(tt, c.args) : (shared ||= await launchFor(t));
      let url = c.url;
      if (c.csp) {
        const server = await serveWithPolicy(html, c.csp);
        tt.after(() => server.close());
        url = server.url;
      }
      const page = await openPage(browser, url, c.context);
      const id = c.line === kNoScript ? 'unstarted' : 'note';
      await page.locator('#' + id).waitFor({state: 'visible', timeout: 10000});
      assert.equal(await page.textContent('#' + id), c.line);
      // One line only: the program's script took the other away, or never ran to show it.
      if (id === 'note') assert.equal(await page.locator('#unstarted').count(), 0);
      else assert.equal(await page.locator('#note').isVisible(), false);
      await page.context().close();
    });
  }
}

// ---- The other engines --------------------------------------------------------------------------

async function inEngine(engine) {
  const {page, close} = await engine.open(fileUrl);
  try {
    await journey(page);
    await longProduct(page, 'MARIA');
    expectOnlyTheFile(await page.requests, fileUrl, engine.name);
    assert.deepEqual(await page.problems, [], 'the page reported no errors');
  } finally {
    await close();
  }
}

// ---- Registration -------------------------------------------------------------------------------

if (!existsSync(file)) throw new Error(`${file} is missing: build it first (./build.sh web)`);
const engines = {firefox, webkit};
const flows = {
  chromium,
  older,
  blocked,
  firefox: () => inEngine(firefox),
  webkit: () => inEngine(webkit),
};
const only = process.argv[2];
for (const [name, fn] of Object.entries(flows)) {
  if (only && only !== name) continue;
  if (engines[name] && !(await runsHere(engines[name], Boolean(only)))) continue;
  test(name, {timeout: scaled(240000)}, fn);
}
