// The page in a real browser: Debian's chromium, headless, the page's folder served from
// 127.0.0.1, keys typed as a keyboard types them, the model's screen and the speaker's entries
// read through the page's test hook, the canvas compared with the rasteriser's frame.
//
//   node tests/web/page_test.mjs [journey|break|touch|offline|taps|devices|reader|nosound|busy|
//                                 served]
//   (CTest label web)
//
// PP_WEB_SITE names the page's folder (default build-web), PP_CHROMIUM the browser.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {readFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {extname, join, resolve} from 'node:path';
import {test} from 'node:test';
import {pathToFileURL} from 'node:url';

import {
  accessibilityTree,
  axeViolations,
  browserFor,
  cell,
  devices,
  expectMenu,
  fill,
  focused,
  inside,
  kAgain,
  kCredit,
  kNamePrompt,
  kPit,
  kStepsPerSecond,
  launchFor,
  layoutOf,
  openPage,
  overlaps,
  placedOf,
  rowText,
  scaled,
  screenText,
  settled,
  site,
  speakerLength,
  speakerSince,
  sweep,
  tapKey,
  toMenu,
  typeText,
  until,
  untilText,
} from '../../browser/harness.mjs';

// ---- Helpers ------------------------------------------------------------------------------------

// A browser and a served page for one test, closed however the test ends.
async function withPage(t, fn, contextOptions) {
  const {server, browser} = await browserFor(t);
  const page = await openPage(browser, server.url, contextOptions);
  await fn(page, server, browser);
  assert.deepEqual(page.problems, [], 'the page reported no errors');
}

const hook = (page, fn, arg) => page.evaluate(fn, arg);

// The canvas equals the rasteriser's frame of the model's screen, pixel for pixel, in each of
// the phases named (the blink of characters, the cursor's).
export async function expectCanvasInPhases(page, what, phases) {
  for (const phase of phases) {
    // An empty phase: the frame as it is now.
    if (Object.keys(phase).length > 0)
      await until(
        page,
        `${what}: a frame with ${JSON.stringify(phase)}`,
        (h, p) => Object.keys(p).every((k) => h.compareCanvas()[k] === p[k]),
        phase,
      );
    const got = await hook(page, () => window.propaideia.compareCanvas());
    assert.equal(got.differing, 0, `${what}: canvas = rasteriser ${JSON.stringify(got)}`);
  }
}

// A tone entry's audio: sounding for `sound` steps from its start, at its pitch.
function expectAudio(entry, what) {
  assert.ok(entry.audio, `${what}: scheduled on the audio clock`);
  const length = entry.audio.stop - entry.audio.start;
  assert.ok(
    Math.abs(length - entry.sound / kStepsPerSecond) < 1e-6,
    `${what}: sounds ${entry.sound} steps (${length} s)`,
  );
  assert.ok(
    Math.abs(entry.audio.hz - kPit / entry.divisor) < 1e-3 * entry.audio.hz,
    `${what}: at ${kPit / entry.divisor} Hz (${entry.audio.hz})`,
  );
}

// Entries that follow each other with no gap, on the step clock and on the audio clock.
export function expectBackToBack(entries, what) {
  for (let i = 1; i < entries.length; ++i) {
    const before = entries[i - 1],
      e = entries[i];
    assert.equal(e.start, before.start + before.sound + before.tail, `${what}: entry ${i} steps`);
    const gap = e.audio.start - before.audio.start;
    assert.ok(
      Math.abs(gap - (before.sound + before.tail) / kStepsPerSecond) < 1e-6,
      `${what}: entry ${i} on the audio clock (${gap} s)`,
    );
  }
}

const digitAt = async (page, row, col) => Number((await cell(page, row, col)).text);

// A calculator turn: the two numbers typed, each ended by Enter, once the cursor shows.
export async function calculate(page, first, second) {
  await until(page, 'the cursor', (h) => h.cursor().visible);
  for (const number of [first, second]) {
    await typeText(page, number);
    await page.keyboard.press('Enter');
  }
}

// ---- The journey: every screen, in order ------------------------------------------------------

export async function journey(page) {
  // The intro: the title over its band, then the credit line.
  await untilText(page, 24, 50, kCredit);
  assert.equal(await rowText(page, 12, 23, 59), 'Π   Ρ   Ο   Π   Α   Ι   Δ   Ε   Ι   Α');

  // The name, typed in Greek on the keyboard, edited with Backspace.
  await page.keyboard.press('x');
  await untilText(page, 5, 20, kNamePrompt);
  await typeText(page, 'Μαρίαα');
  await untilText(page, 5, 35, 'Μαρίαα');
  await page.keyboard.press('Backspace');
  await untilText(page, 5, 35, 'Μαρία ');
  await page.keyboard.press('Enter');

  // The menu, on the canvas exactly as the rasteriser draws it, "Διάλεξε" shown and hidden.
  await expectMenu(page, 'Μαρία');
  await expectCanvasInPhases(page, 'the menu', [{blinkOn: true}, {blinkOn: false}]);

  // A wrong key: nothing on the screen changes, ten rising tones of one tick each, back to back.
  const before = await screenText(page);
  // On the audio clock too: an audio context asleep since the last sound takes them once it has
  // woken, a few milliseconds later, or more on a busy machine (so late that the first are over,
  // and left out: placedOf).
  const tones = await sweep(page, () => page.keyboard.press('q'), {sounded: true});
  assert.equal(tones.length, 10);
  tones.forEach((e, i) => {
    assert.equal(e.kind, 'tone');
    assert.equal(e.divisor, Math.floor(kPit / (500 * (i + 1))), `sweep tone ${i}: its pitch`);
    assert.equal(e.sound, 32);
    assert.equal(e.tail, 0);
    if (i > 0) assert.equal(e.start, tones[i - 1].start + 32, `sweep tone ${i}: its step`);
  });
  const {placed, left} = placedOf(tones, 'the sweep');
  placed.forEach((e, i) => expectAudio(e, `sweep tone ${left + i}`));
  expectBackToBack(placed, 'the sweep');
  assert.equal(await screenText(page), before);

  // 1: the table; any key, an arrow too, goes back.
  await page.keyboard.press('1');
  await untilText(page, 1, 20, 'Π Ι Ν Α Κ Α Σ     Π Ρ Ο Π Α Ι Δ Ε Ι Α Σ');
  assert.equal(await rowText(page, 24, 65, 79), ' 10 x 10 = 100 ');
  await page.keyboard.press('ArrowDown');
  await expectMenu(page, 'Μαρία');

  // 2: the ladder, three steps right and two down: 3 x 2 at the crossing.
  await page.keyboard.press('2');
  await untilText(page, 22, 62, 'Esc   Πίσω στο MENU');
  for (const k of ['ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowDown', 'ArrowDown'])
    await page.keyboard.press(k);
  await untilText(page, 6, 18, ' 6 ');
  assert.equal(await rowText(page, 6, 58, 60), ' 3 ');
  assert.equal(await rowText(page, 24, 16, 20), '   2 ');
  assert.equal(await rowText(page, 1, 61, 72), '* * * * * * ');
  await page.keyboard.press('Escape');
  await expectMenu(page, 'Μαρία');

  // 3: the quiz. A question on the canvas as the rasteriser draws it, then a right answer.
  await page.keyboard.press('3');
  await untilText(page, 5, 28, 'Γιά πες μου  Μαρία ! ! !');
  await until(page, 'the factors', (h) => h.cell(12, 31).text >= '2' && h.cell(12, 41).text >= '2');
  await expectCanvasInPhases(page, 'a quiz question', [{}]);
  const a = await digitAt(page, 12, 31),
    b = await digitAt(page, 12, 41);
  await typeText(page, String(a * b));
  await page.keyboard.press('Enter');
  await untilText(page, 15, 30, 'Μ π ρ ά β ο   Μαρία  !!');
  await untilText(page, 20, 13, ' 1 ');
  await untilText(page, 24, 10, kAgain);

  // The next question, answered wrong: "wrong", blinking, then the right product.
  await page.keyboard.press('Enter');
  await until(page, 'the next question', (h) => h.rowText(24).trim() === '');
  await until(page, 'its factors', (h) => h.cell(12, 31).text >= '2' && h.cell(12, 41).text >= '2');
  const c = await digitAt(page, 12, 31),
    d = await digitAt(page, 12, 41);
  await typeText(page, '1');
  await page.keyboard.press('Enter');
  await untilText(page, 15, 30, 'Λ Α Θ Ο Σ  !!');
  assert.equal((await cell(page, 15, 30)).blink, true);
  await untilText(page, 15, 20, 'Η σωστή απάντηση είναι :  ' + ` ${c * d} `);
  await untilText(page, 24, 10, kAgain);
  assert.equal(await rowText(page, 20, 46, 48), ' 1 ', 'one wrong answer counted');
  await page.keyboard.press('Escape');
  await expectMenu(page, 'Μαρία');

  // 4: the calculator: two numbers, each ended by Enter, and their product.
  await page.keyboard.press('4');
  await untilText(page, 5, 30, 'Ρ Ω Τ Η Σ Ε     Μ Ε   ! ! !');
  await calculate(page, '7', '8');
  await untilText(page, 12, 50, ' 56 ');
  await untilText(page, 24, 10, kAgain);
  await page.keyboard.press('Escape');
  await expectMenu(page, 'Μαρία');

  // 0: the farewell, its two tunes, the end; the last screen stays and a new game can start.
  const m = await speakerLength(page);
  await page.keyboard.press('0');
  await untilText(page, 12, 20, 'Σε περιμένω να ξαναπαίξουμε Μαρία ....');
  await until(page, 'the end', (h) => h.state === 'ended', undefined, 20000);
  assert.equal(await hook(page, () => window.propaideia.status), 0);
  const tunes = (await speakerSince(page, m)).filter((e) => e.kind === 'tone');
  assert.equal(tunes.length, 8);
  const first = tunes.slice(0, 4),
    second = tunes.slice(4);
  assert.deepEqual(
    first.map((e) => e.divisor),
    [5423, 5423, 5423, 6779],
    'A A A F',
  );
  assert.deepEqual(
    second.map((e) => e.divisor),
    [6026, 6026, 6026, 7231],
    'G G G E',
  );
  for (const tune of [first, second]) {
    assert.deepEqual(
      tune.map((e) => e.sound),
      [85, 85, 85, 382],
    );
    assert.deepEqual(
      tune.map((e) => e.tail),
      [12, 12, 12, 54],
    );
    tune.forEach((e, i) => expectAudio(e, `tune note ${i}`));
    expectBackToBack(tune, 'a tune');
  }
  // 1.5 s between the tunes: 27 ticks, the first of them partly.
  const gap = second[0].start - first[0].start;
  assert.ok(gap >= 26 * 32 && gap <= 29 * 32, `1.5 s between the tunes (${gap} steps)`);
  assert.equal(await hook(page, () => document.getElementById('newgame').hidden), false);

  await page.click('#newgame');
  await until(page, 'a new game', (h) => h.state === 'running');
  await untilText(page, 24, 50, kCredit);
}

// ---- The break key ------------------------------------------------------------------------------

async function breakKey(page) {
  await toMenu(page, 'laptop', 'Νίκος');

  // Ctrl+C is an ordinary key: at the menu, a wrong one.
  await sweep(page, () => page.keyboard.press('Control+KeyC'));
  assert.equal(await hook(page, () => window.propaideia.state), 'running');

  // Ctrl+\ ends the program at once: no farewell, the menu stays on the screen.
  const before = await screenText(page);
  await page.keyboard.press('Control+Backslash');
  await until(page, 'the end', (h) => h.state === 'ended');
  assert.equal(await hook(page, () => window.propaideia.status), 130);
  assert.equal(await screenText(page), before);
  await expectCanvasInPhases(page, 'the last screen', [{blinkOn: true}, {blinkOn: false}]);

  // Keys are the page's now; the new game starts from the intro.
  await page.keyboard.press('1');
  assert.equal(await hook(page, () => window.propaideia.state), 'ended');
  await page.click('#newgame');
  await untilText(page, 24, 50, kCredit);
}

// Typed all at once while two CPUs spin beside the browser, from the intro's first moments on,
// every key arrives and in its order, the ones typed ahead of the screen that reads them
// included: the key that ends the intro, a name edited with Backspace, Enter, a wrong key at the
// menu, and 0 for the farewell.
async function busy(page) {
  const spinners = [0, 1].map(() =>
    spawn(process.execPath, ['-e', 'for (;;);'], {stdio: 'ignore'}),
  );
  try {
    await until(page, 'the intro', (h) => h.state === 'running');
    const burst = ['Space', 'n', 'i', 'k', 'o', 's', 's', 'Backspace', 'a', 'Enter', 'x', '0'];
    for (const key of burst) await page.keyboard.press(key);
    await untilText(page, 12, 20, 'Σε περιμένω να ξαναπαίξουμε NIKOSA ....');
    await until(page, 'the end', (h) => h.state === 'ended', undefined, 20000);
    assert.equal(await hook(page, () => window.propaideia.status), 0);
  } finally {
    for (const s of spinners) s.kill();
  }
}

// ---- Phones and tablets -------------------------------------------------------------------------

async function tapKeys(page, text) {
  for (const ch of text) await tapKey(page, ch);
}
const keysShown = (page) => page.isVisible('#keys [data-key=Enter]');

// The screen as large as the viewport allows and whole; sharp; no control over it, each inside
// the viewport; the keys at least 44 CSS px square, beside the screen when sideways and below it
// when upright, and none on a laptop; the hint to turn the device on an upright phone only.
// The whole screen in view, its pixels square, its edges on device pixels, no control over it.
function expectWholeScreen(l, what) {
  const {screen, view, dpr} = l;
  assert.ok(
    screen.w > 0 && inside(screen, view),
    what(`the screen in view ${JSON.stringify(screen)}`),
  );
  const scale = (screen.w * dpr) / 720;
  assert.ok(Math.abs((screen.h * dpr) / 400 - scale) < 0.01, what('square pixels'));
  assert.ok(Math.abs(screen.w * dpr - Math.round(screen.w * dpr)) < 0.05, what('whole device px'));
  for (const c of l.controls)
    assert.ok(!overlaps(c, screen), what(`${c.name} is not over the screen ${JSON.stringify(c)}`));
  return scale;
}

function expectLayout(l, device) {
  const what = (s) => `${device}: ${s}`;
  const {screen, view} = l;
  const scale = expectWholeScreen(l, what);
  assert.ok(fill(l) >= 0.75, what(`the screen fills ${(fill(l) * 100).toFixed(1)} %`));
  // At a whole number of device pixels each unless that would be under 90 % of the scale it has.
  const whole = Math.abs(scale - Math.round(scale)) < 1e-3;
  assert.ok(
    whole || Math.floor(scale) < 0.9 * scale,
    what(`${scale.toFixed(3)} device px a pixel, though ${Math.floor(scale)} was near`),
  );
  for (const c of l.controls)
    assert.ok(inside(c, view), what(`${c.name} in view ${JSON.stringify(c)}`));
  const keys = l.controls.filter((c) => c.key);
  const touch = devices[device].hasTouch;
  assert.equal(keys.length, touch ? 20 : 0, what('the on-page keys'));
  const sideways = view.w > view.h;
  for (const k of keys) {
    assert.ok(k.w >= 44 && k.h >= 44, what(`key ${k.name}: ${k.w} x ${k.h}`));
    if (sideways) assert.ok(k.x >= screen.x + screen.w, what(`key ${k.name} beside the screen`));
    else assert.ok(k.y >= screen.y + screen.h, what(`key ${k.name} below the screen`));
  }
  const hint = l.controls.some((c) => c.name === 'hint');
  assert.equal(hint, device === 'phone upright', what('the hint to turn the device'));
}

// Each device: the layout from navigation to the menu, where nothing has moved; then turned.
async function eachDevice(t) {
  const {server, browser} = await browserFor(t);
  const turned = {
    'phone upright': 'phone sideways',
    'phone sideways': 'phone upright',
    'tablet upright': 'tablet sideways',
    'tablet sideways': 'tablet upright',
  };
  for (const device of Object.keys(devices)) {
    await t.test(device, async () => {
      const page = await openPage(browser, server.url, devices[device]);
      await toMenu(page, device, 'Άννα');
      const l = await layoutOf(page);
      expectLayout(l, device);
      assert.ok(l.shift <= 0.01, `${device}: layout shift ${l.shift}`);
      if (turned[device]) {
        const {width, height} = devices[device].viewport;
        await page.setViewportSize({width: height, height: width});
        await settled(page);
        expectLayout(await layoutOf(page), turned[device]);
      }
      assert.deepEqual(page.problems, [], 'the page reported no errors');
      await page.context().close();
    });
  }
  // The page arriving in two parts, as a slow network or a busy machine's parser has it: the
  // browser paints what it has, the screen (and the controls) without the layout script, and
  // nothing of that may move once the rest has come. Cut before the controls, and before the
  // layout script.
  const html = readFileSync(resolve(site, 'propaideia.html'), 'utf8');
  const controls = html.indexOf('<div id="panel">');
  const layoutScript = html.indexOf('<script', html.indexOf('<div id="safe">'));
  for (const [what, cut] of [
    ['the screen', controls],
    ['the screen and the controls', layoutScript],
  ]) {
    await t.test(`laptop, painted with ${what} alone`, async (tt) => {
      assert.ok(controls > 0 && layoutScript > controls, 'the one file holds the markup');
      let rest = null;
      const twoParts = createServer((req, res) => {
        if (req.url !== '/') return res.writeHead(404).end(); // the one file asks for no other
        res.writeHead(200, {'Content-Type': 'text/html; charset=utf-8'});
        res.write(html.slice(0, cut));
        rest = () => res.end(html.slice(cut));
      });
      await new Promise((ok) => twoParts.listen(0, '127.0.0.1', ok));
      tt.after(() => new Promise((ok) => twoParts.close(ok)));
      const page = await openPage(browser, null, devices.laptop);
      await page.goto(`http://127.0.0.1:${twoParts.address().port}/`, {waitUntil: 'commit'});
      await page
        .waitForFunction(() => performance.getEntriesByType('paint').length > 0, null, {
          timeout: scaled(10000),
        })
        .catch((e) => {
          throw new Error(`waiting for the first part to be painted: ${e.message}`);
        });
      rest();
      await toMenu(page, 'laptop', 'Άννα');
      const l = await layoutOf(page);
      expectLayout(l, 'laptop');
      assert.ok(l.shift <= 0.01, `layout shift ${l.shift}`);
      assert.deepEqual(page.problems, [], 'the page reported no errors');
      await page.context().close();
    });
  }
  // Too small for one device pixel a pixel, the keys and the bar included: the whole screen.
  for (const [w, h] of [
    [320, 180],
    [180, 320],
  ]) {
    await t.test(`${w} x ${h}`, async () => {
      const page = await openPage(browser, server.url, {
        viewport: {width: w, height: h},
        isMobile: true,
        hasTouch: true,
      });
      await untilText(page, 24, 50, kCredit);
      expectWholeScreen(await layoutOf(page), (s) => `${w} x ${h}: ${s}`);
      await page.context().close();
    });
  }
}

// The device's keyboard on an upright phone: up for the name and the screen kept in the part of
// the page in view; away after Enter, or when put away; the keys from the page for the rest; a
// real keyboard's key hides them, a touch brings them back; the mute button remembered.
async function touch(page) {
  const {width, height} = devices['phone upright'].viewport;
  await untilText(page, 24, 50, kCredit);
  assert.equal(await keysShown(page), true, 'the keys show on a touch screen');
  assert.equal(await page.isVisible('#nosound'), false, 'no line that sound is blocked');

  // Installed, the app opens sideways: its manifest as the browser reads it.
  const cdp = await page.context().newCDPSession(page);
  const {errors, data} = await cdp.send('Page.getAppManifest');
  assert.deepEqual(errors, [], 'the manifest reads without errors');
  assert.equal(JSON.parse(data).orientation, 'landscape');
  await tapKey(page, 'Enter');
  await untilText(page, 5, 20, kNamePrompt);

  // The device's keyboard comes up and takes the lower part of the viewport (with the
  // viewport's resizes-content, the page's own viewport shrinks).
  await page.tap('#screen');
  assert.equal(await focused(page), 'typing');
  assert.equal(await keysShown(page), false, "the device's keyboard in place of the keys");
  await page.setViewportSize({width, height: 450});
  await settled(page);
  const up = await layoutOf(page);
  assert.ok(inside(up.screen, up.view), `the screen stays in view ${JSON.stringify(up.screen)}`);
  for (const c of up.controls) assert.ok(!overlaps(c, up.screen), `${c.name} not over it`);

  // What the device's keyboard types arrives as text in the field, its Backspace as an edit.
  await page.keyboard.insertText('Ελένη');
  await untilText(page, 5, 35, 'Ελένη');
  await page.evaluate(() =>
    document
      .getElementById('typing')
      .dispatchEvent(
        new InputEvent('beforeinput', {inputType: 'deleteContentBackward', cancelable: true}),
      ),
  );
  await untilText(page, 5, 35, 'Ελέν ');
  assert.equal(await focused(page), 'typing', 'the keyboard stays up while the name is typed');
  await page.keyboard.press('Enter');
  await expectMenu(page, 'Ελέν');
  assert.notEqual(await focused(page), 'typing', 'Enter puts it away');
  await page.setViewportSize({width, height});
  await settled(page);
  assert.equal(await keysShown(page), true, 'the keys again');

  // Put away without Enter (a back gesture): the page's height comes back, the field lets go.
  await page.tap('#screen');
  await page.setViewportSize({width, height: 450});
  await settled(page);
  await page.setViewportSize({width, height});
  await settled(page);
  assert.notEqual(await focused(page), 'typing');
  assert.equal(await keysShown(page), true);

  // The ladder from the keys: two quick taps are two steps right, neither taken for a gesture.
  await tapKey(page, '2');
  await untilText(page, 22, 62, 'Esc   Πίσω στο MENU');
  const right = await page.locator('#keys [data-key=ArrowRight]').boundingBox();
  const [x, y] = [right.x + right.width / 2, right.y + right.height / 2];
  await page.touchscreen.tap(x, y);
  await page.touchscreen.tap(x, y);
  await untilText(page, 2, 58, ' 2 ');
  await tapKey(page, 'Escape');
  await expectMenu(page, 'Ελέν');

  // A key of a real keyboard: the keys go, the screen takes their room; a touch brings them back,
  // once it is over: a tap on the mute button, which their coming back moves, is the button's.
  const before = await layoutOf(page);
  await sweep(page, () => page.keyboard.press('x'));
  assert.equal(await keysShown(page), false, 'no keys once a keyboard is used');
  assert.ok(fill(await layoutOf(page)) >= fill(before), 'the screen keeps or grows');
  const mute = await page.locator('#mute').boundingBox();
  await page.touchscreen.tap(mute.x + mute.width / 2, mute.y + mute.height / 2);
  await until(page, 'the keys after a touch', () => document.body.classList.contains('touch'));

  // Muted: the speaker's entries still come, none is put on the audio clock; and it stays so.
  assert.equal(await page.textContent('#mute'), 'Ήχος: όχι');
  assert.ok(
    (await sweep(page, () => tapKey(page, '9'))).every((e) => e.audio === null),
    'nothing sounded',
  );
  await page.reload();
  await untilText(page, 24, 50, kCredit);
  assert.equal(await page.textContent('#mute'), 'Ήχος: όχι');
  assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'true');

  // A game that ends while the device's keyboard is up puts it away: the new game's button in
  // view, with the focus.
  await page.tap('#screen');
  assert.equal(await focused(page), 'typing');
  await page.keyboard.press('Control+Backslash');
  await until(page, 'the end', (h) => h.state === 'ended');
  assert.equal(await focused(page), 'newgame');
  assert.equal(await page.isVisible('#newgame'), true);
  await page.tap('#newgame');
  await until(page, 'a new game', (h) => h.state === 'running');
}

// The digits in row `row` from column `col` as the canvas shows them, each cell's pixels matched
// against those of the digits 0 to 9 of the player's name in the quiz's heading (row 5 from
// column 38 for a name of ten characters), all drawn on cyan.
async function canvasDigits(page, row, col, count) {
  return page.evaluate(
    ([r, c, n]) => {
      const g = document.getElementById('screen').getContext('2d');
      const mask = (row, col) => {
        const px = g.getImageData((col - 1) * 9, (row - 1) * 16, 9, 16).data;
        let m = '';
        for (let i = 0; i < px.length; i += 4)
          m += px[i] === px[32] && px[i + 1] === px[33] && px[i + 2] === px[34] ? '.' : '#';
        return m; // pixel 8 of the first row: the blank ninth column, the background
      };
      const known = Array.from({length: 10}, (_, d) => mask(5, 38 + d));
      let s = '';
      for (let k = 0; k < n; ++k) {
        const d = known.indexOf(mask(r, c + k));
        s += d < 0 ? '?' : String(d);
      }
      return s;
    },
    [row, col, count],
  );
}

// A quiz question and a calculator turn by taps alone on a tablet: the factors read from the
// canvas, the product's digits and Enter tapped; keys tapped while a message shows wait in the
// type-ahead; the tablet turned in the middle of a question loses no key and no second.
async function taps(page) {
  const kName = '0123456789';
  await toMenu(page, 'tablet upright', kName);

  // A key is a key the moment the finger comes down, and looks pressed until it lifts.
  const cdp = await page.context().newCDPSession(page);
  const seven = await page.locator('#keys [data-key="3"]').boundingBox();
  const point = {x: seven.x + seven.width / 2, y: seven.y + seven.height / 2};
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [point]});
  await untilText(page, 5, 25, 'Γιά πες μου  ' + kName);
  assert.equal(
    await hook(page, () => document.querySelector('[data-key="3"]').className),
    'k3 down',
  );
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  assert.equal(await hook(page, () => document.querySelector('[data-key="3"]').className), 'k3');
  // Nothing the browser does with a finger gets in the way of a key: no double-tap zoom nor a
  // wait for one, no text selected.
  assert.deepEqual(
    await hook(page, () => {
      const s = getComputedStyle(document.querySelector('[data-key="3"]'));
      return [s.touchAction, s.userSelect || s.webkitUserSelect];
    }),
    ['none', 'none'],
  );

  const question = async () => {
    await until(
      page,
      'the factors',
      (h) => h.cell(12, 31).text >= '2' && h.cell(12, 41).text >= '2',
    );
    await expectCanvasInPhases(page, 'a quiz question', [{}]);
    const a = Number(await canvasDigits(page, 12, 31, 1));
    const b = Number(await canvasDigits(page, 12, 41, 1));
    assert.equal(String(a), (await cell(page, 12, 31)).text, 'the first factor read');
    assert.equal(String(b), (await cell(page, 12, 41)).text, 'the second factor read');
    return a * b;
  };
  let product = await question();
  // An arrow is the keyboard's extended key, code 0 and its scan code (Left 75, "K"), which the
  // answer takes as two characters; Backspace takes them off one by one.
  await tapKey(page, 'ArrowLeft');
  await untilText(page, 12, 51, 'K');
  assert.equal((await cell(page, 12, 50)).ch, 0);
  await tapKey(page, 'Backspace');
  await tapKey(page, 'Backspace');
  await untilText(page, 12, 50, '  ');
  await tapKeys(page, String(product));
  await untilText(page, 12, 50, String(product));
  await tapKey(page, 'Enter');
  await untilText(page, 15, 30, `Μ π ρ ά β ο   ${kName}  !!`);

  // While the praise shows (a second): Enter for the again prompt to come, and a digit for the
  // next question's answer.
  await tapKey(page, 'Enter');
  await tapKey(page, '5');
  assert.equal((await rowText(page, 24)).trim(), '', 'tapped before the prompt showed');
  await until(
    page,
    'the next question',
    (h) => h.rowText(15).trim() === '' && h.rowText(24).trim() === '',
  );
  await untilText(page, 12, 50, '5');
  product = await question();

  // Turned in the middle of the question: the keys and the count go on.
  const count = async () => Number((await rowText(page, 8, 18, 21)).trim());
  const c0 = await count(),
    t0 = Date.now();
  await page.setViewportSize({width: 1080, height: 810});
  await tapKey(page, 'Backspace');
  await untilText(page, 12, 50, ' ');
  await tapKeys(page, String(product));
  await untilText(page, 12, 50, String(product));
  await page.setViewportSize({width: 810, height: 1080});
  await settled(page);
  const elapsed = (Date.now() - t0) / 1000,
    c1 = await count();
  assert.ok(
    c0 - c1 >= Math.floor(elapsed) - 1 && c0 - c1 <= Math.ceil(elapsed) + 1,
    `the count went on: ${c0} to ${c1} in ${elapsed} s`,
  );
  await tapKey(page, 'Enter');
  await untilText(page, 15, 30, 'Μ π ρ ά β ο');
  await untilText(page, 24, 10, kAgain);
  await tapKey(page, 'Escape');
  await expectMenu(page, kName);

  // The calculator: 1.5E1 times -.5.
  await tapKey(page, '4');
  await untilText(page, 5, 30, 'Ρ Ω Τ Η Σ Ε     Μ Ε   ! ! !');
  await tapKeys(page, '1.5E1');
  await untilText(page, 12, 30, '1.5E1');
  await tapKey(page, 'Enter');
  await tapKeys(page, '-.5');
  await tapKey(page, 'Enter');
  await untilText(page, 12, 50, '-7.5 ');
  await untilText(page, 24, 10, kAgain);
}

// ---- Offline ------------------------------------------------------------------------------------

async function offline(page, server) {
  await untilText(page, 24, 50, kCredit);
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller)
      await new Promise((ok) => navigator.serviceWorker.addEventListener('controllerchange', ok));
  });
  // No network and no server: the page comes from the service worker's cache.
  await server.close();
  await page.context().setOffline(true);
  const fromWorker = [];
  page.on('response', (r) => fromWorker.push([r.url().split('/').pop(), r.fromServiceWorker()]));
  await page.reload();
  await untilText(page, 24, 50, kCredit);
  for (const name of ['', 'propaideia.js', 'propaideia.wasm'])
    assert.ok(
      fromWorker.some(([u, w]) => u === name && w),
      `${name || 'the page'} from the cache`,
    );
  await page.keyboard.press('Enter');
  await untilText(page, 5, 20, kNamePrompt);
}

// ---- The screen for a screen reader --------------------------------------------------------------

// What the live region has told, oldest first: each announcement as its lines.
const told = (page) => hook(page, () => window.propaideia.mirror.said.map((s) => s.lines));
async function untilTold(page, what, fn, arg, timeout) {
  await until(
    page,
    `told: ${what}`,
    (h, a) =>
      h.mirror.said.some((s) =>
        new Function('lines', 'arg', 'return (' + a.fn + ')(lines, arg)')(s.lines, a.arg),
      ),
    {fn: fn.toString(), arg},
    timeout,
  );
  return (await told(page)).filter((lines) => fn(lines, arg));
}
const toldLine = (page, line, timeout) =>
  untilTold(page, line, (lines, l) => lines.includes(l), line, timeout);

// The accessibility tree holds every row of the screen as text, outside the live region, and
// `line` inside it.
async function expectReadable(page, what, line) {
  // The screen may move on while the tree is read (a message's second ends, a prompt comes):
  // the rows are read before the tree and after it, and the check is of a tree taken while they
  // stood still, waited for as any other condition.
  const rows = () =>
    hook(page, () =>
      Array.from({length: 24}, (_, r) => window.propaideia.rowText(r + 1).replace(/ +$/, '')),
    );
  const end = Date.now() + scaled(10000);
  let tree, shown, text;
  for (;;) {
    const before = await rows();
    tree = await accessibilityTree(page);
    shown = await rows();
    text = new Set(tree.filter((n) => n.role === 'StaticText' && n.live === '').map((n) => n.name));
    const whole = shown.every((row) => row === '' || text.has(row));
    if ((whole && before.join('\n') === shown.join('\n')) || Date.now() > end) break;
    await new Promise((ok) => setTimeout(ok, 50));
  }
  shown.forEach((row, r) => {
    if (row !== '') assert.ok(text.has(row), `${what}: row ${r + 1} in the tree: "${row}"`);
  });
  assert.ok(
    tree.some(
      (n) => n.role === 'StaticText' && n.live === 'polite' && n.name.split('\n').includes(line),
    ),
    `${what}: "${line}" in a polite live region`,
  );
  // Each announcement one text node, so that a reader gets it whole and in order.
  assert.ok(
    await hook(page, () =>
      [...document.querySelectorAll('#said > div')].every(
        (d) => d.childNodes.length === 1 && d.firstChild.nodeType === Node.TEXT_NODE,
      ),
    ),
    `${what}: an announcement a text node`,
  );
  assert.deepEqual(await axeViolations(page), [], `${what}: axe finds nothing`);
}

// A blind player's game: every screen told as a sighted player would see it, the rows in the
// accessibility tree, the quiz and the calculator played by ear; the focus on the screen
// throughout, the text never seen, and keys pressed in the text not the game's.
async function reader(page) {
  // The intro tells its title and credit once they stand, nothing of its rain of digits.
  await toldLine(page, 'ΠΡΟΠΑΙΔΕΙΑ');
  assert.deepEqual((await told(page))[0], ['ΠΡΟΠΑΙΔΕΙΑ', kCredit]);
  assert.equal(await focused(page), 'screen');

  // The name: the prompt told, the player's own typing left to the reader's echo.
  await page.keyboard.press('Enter');
  await toldLine(page, 'Πως σε λένε ;');
  const before = (await told(page)).length;
  await typeText(page, 'Νίκος');
  await untilText(page, 5, 35, 'Νίκος');
  await new Promise((ok) => setTimeout(ok, 500));
  assert.equal((await told(page)).length, before, 'typed letters are not told again');
  await page.keyboard.press('Enter');

  // The menu: every row in the tree, the whole of it told; the text unseen, the focus kept.
  await expectMenu(page, 'Νίκος');
  await toldLine(page, 'Διάλεξε ....');
  await expectReadable(page, 'the menu', '3/. Να σου κάνω ερωτήσεις ;');
  assert.equal(await focused(page), 'screen');
  const box = await page.locator('#reader').boundingBox();
  assert.ok(box.width <= 1 && box.height <= 1, `the text is never seen ${JSON.stringify(box)}`);

  // Keys pressed in the text (a reader's arrows and letters in its browse mode) are not keys
  // of the game: at the menu a "3" there starts no quiz, an arrow sounds no wrong key.
  const n = await speakerLength(page);
  await hook(page, () => {
    const row = document.querySelector('#rows div:nth-child(12)');
    for (const key of ['3', 'ArrowDown'])
      row.dispatchEvent(new KeyboardEvent('keydown', {key, bubbles: true, cancelable: true}));
  });
  await new Promise((ok) => setTimeout(ok, 300));
  assert.equal(await rowText(page, 21, 30, 41), 'Διάλεξε ....');
  assert.equal(await speakerLength(page), n, "no wrong key's sweep");

  // The quiz: the question told, then its count; a question not answered in time tells its count
  // at 10 and 5 seconds only, then the time out with the verdict, the right answer and the score.
  await page.keyboard.press('3');
  const [[heading, question, first]] = await untilTold(page, 'the first question', (lines) =>
    lines.some((l) => /^Πόσο κάνει : \d × \d =$/.test(l)),
  );
  assert.equal(heading, 'Γιά πες μου Νίκος ! ! !');
  assert.equal(first, 'Σε 20 δευτερόλεπτα ....');
  const [, a, b] = /(\d) × (\d)/.exec(question).map(Number);
  assert.deepEqual([a, b], [await digitAt(page, 12, 31), await digitAt(page, 12, 41)]);
  await expectReadable(page, 'a quiz question', question);
  const start = (await told(page)).length;
  // A digit typed on the way is the reader's to echo, not told again.
  await until(page, '15 seconds left', (h) => h.rowText(8, 18, 21) === ' 15 ');
  await typeText(page, '1');
  await toldLine(page, 'ΛΑΘΟΣ !!', 25000);
  const during = (await told(page)).slice(start);
  assert.deepEqual(
    during.slice(0, 2),
    [['Σε 10 δευτερόλεπτα ....'], ['Σε 5 δευτερόλεπτα ....']],
    'the count told at 10 and 5 seconds',
  );
  assert.deepEqual(during[2], ['Σε 0 δευτερόλεπτα ....', 'ΛΑΘΟΣ !!'], 'then the time out');
  await toldLine(page, 'ΑΠΑΝΤΗΣΕΙΣ 1, ΣΩΣΤΕΣ 0, ΛΑΘΟΣ 1, ΒΑΘΜΟΣ 0');
  await toldLine(page, `Η σωστή απάντηση είναι : ${a * b}`);
  await toldLine(page, 'Enter : Ξανά ... Esc : Τέλος ...');

  // The next question answered right: the verdict and the score told, the verdict in the tree's
  // live region; axe finds nothing on the quiz.
  const next = (await told(page)).length;
  await page.keyboard.press('Enter');
  await until(
    page,
    'the next question',
    (h, k) =>
      h.mirror.said.length > k &&
      h.mirror.said.slice(k).some((s) => s.lines.some((l) => l.startsWith('Πόσο κάνει'))),
    next,
  );
  const c = await digitAt(page, 12, 31),
    d = await digitAt(page, 12, 41);
  await typeText(page, String(c * d));
  await page.keyboard.press('Enter');
  await untilText(page, 15, 30, 'Μ π ρ ά β ο');
  await toldLine(page, 'Μπράβο Νίκος !!');
  await expectReadable(page, 'a right answer', 'Μπράβο Νίκος !!');
  await toldLine(page, 'ΑΠΑΝΤΗΣΕΙΣ 2, ΣΩΣΤΕΣ 1, ΛΑΘΟΣ 1, ΒΑΘΜΟΣ 5');
  await page.keyboard.press('Escape');
  await expectMenu(page, 'Νίκος');

  // The calculator: its question and the product told.
  await page.keyboard.press('4');
  await toldLine(page, 'ΡΩΤΗΣΕ ΜΕ ! ! !');
  await calculate(page, '7', '8');
  await untilText(page, 12, 50, ' 56 ');
  await toldLine(page, 'Πόσο κάνει : 7 × 8 = 56');
  await page.keyboard.press('Enter');
  await toldLine(page, 'Πόσο κάνει : x =');
  await calculate(page, '151640866308678463E5', '1');
  await untilText(page, 12, 50, ' 1.516408606791789E+022 ');
  await untilTold(page, 'the product', (lines) =>
    lines.some((l) => l.startsWith('Πόσο κάνει') && l.endsWith(' 1.516408606791789E+022')),
  );
  await page.keyboard.press('Escape');
  await expectMenu(page, 'Νίκος');

  // The farewell, told; axe finds nothing there either.
  await page.keyboard.press('0');
  await toldLine(page, 'Σε περιμένω να ξαναπαίξουμε Νίκος ....');
  assert.equal(await hook(page, () => window.propaideia.state), 'running', 'still the farewell');
  assert.deepEqual(await axeViolations(page), [], 'the farewell: axe finds nothing');
  await until(page, 'the end', (h) => h.state === 'ended', undefined, 20000);
}

// ---- Sound that cannot play ---------------------------------------------------------------------

// Ways a browser blocks sound, as a page sees them before its script runs.
const kBlockedSound = {
  'no WebAudio': () => {
    delete window.AudioContext;
    delete window.webkitAudioContext;
  },
  'a context refused': () => {
    window.AudioContext = function () {
      throw new DOMException('blocked', 'NotAllowedError');
    };
    delete window.webkitAudioContext;
  },
  'a context that never starts': () => {
    const Context = window.AudioContext;
    window.AudioContext = class extends Context {
      get state() {
        return 'suspended';
      }
      resume() {
        return new Promise(() => {});
      }
    };
  },
  'a context whose start fails': () => {
    const Context = window.AudioContext;
    window.AudioContext = class extends Context {
      get state() {
        return 'suspended';
      }
      resume() {
        return Promise.reject(new DOMException('no sound device', 'InvalidStateError'));
      }
    };
  },
};

// Each: the game plays on, silent, with one Greek line in the bar where the mute button was,
// not over the screen; no error.
async function noSound(t) {
  const {server, browser} = await browserFor(t);
  for (const [name, block] of Object.entries(kBlockedSound)) {
    await t.test(name, async () => {
      const page = await openPage(browser, server.url, {}, [block]);
      await toMenu(page, 'laptop', 'Ζωή');
      await sweep(page, () => page.keyboard.press('q'));
      await page.waitForSelector('#nosound', {state: 'visible', timeout: 5000});
      assert.equal(await page.textContent('#nosound'), 'Ο ήχος δεν παίζει εδώ.');
      assert.equal(await page.isVisible('#mute'), false, 'no mute button for no sound');
      assert.equal(await page.isVisible('#note'), false, "not the page's failure");
      const line = await page.locator('#nosound').boundingBox();
      const {screen, view} = await layoutOf(page);
      const box = {x: line.x, y: line.y, w: line.width, h: line.height};
      assert.ok(inside(box, view) && !overlaps(box, screen), `in view, not over the screen`);
      assert.equal(await hook(page, () => window.propaideia.state), 'running');
      assert.deepEqual(page.problems, [], 'the page reported no errors');
      await page.context().close();
    });
  }
}

// ---- Servers that send the wasm otherwise ------------------------------------------------------

// The page served by a server of the test's own, which sends the wasm as `wasm` says: under a
// type other than application/wasm (which a browser will not compile as it arrives, so the page
// compiles it from its bytes) the page starts all the same; where the file is missing, the page
// says it failed and offers to load it again.
async function served(t) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
  const cases = [
    {what: 'the wasm as application/octet-stream', wasm: 'application/octet-stream', starts: true},
    {what: 'the wasm missing', wasm: null, starts: false},
  ];
  const browser = await launchFor(t);
  for (const c of cases) {
    await t.test(c.what, async () => {
      const server = createServer((req, res) => {
        const name = new URL(req.url, 'http://x').pathname.slice(1) || 'index.html';
        let body = null;
        try {
          if (!name.includes('..') && (name !== 'propaideia.wasm' || c.wasm))
            body = readFileSync(join(site, name));
        } catch {
          // Not in the page's folder: not found.
        }
        if (body === null) {
          res.writeHead(404).end();
          return;
        }
        const type = name === 'propaideia.wasm' ? c.wasm : types[extname(name)];
        res.writeHead(200, {'content-type': type || 'application/octet-stream'}).end(body);
      });
      await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
      t.after(() => new Promise((ok) => server.close(ok)));
      const page = await openPage(browser, `http://127.0.0.1:${server.address().port}/`);
      if (c.starts) {
        await untilText(page, 24, 50, kCredit);
        assert.equal(await hook(page, () => window.propaideia.state), 'running');
        assert.deepEqual(page.problems, [], 'the page reported no errors');
      } else {
        await page.locator('#note').waitFor({state: 'visible', timeout: scaled(10000)});
        assert.equal(
          await page.textContent('#note'),
          'Η Προπαιδεία σταμάτησε από σφάλμα της σελίδας.',
        );
        assert.equal(await page.locator('#newgame').isVisible(), true, 'a button to load it again');
      }
      await page.context().close();
    });
  }
}

// ---- Registration -------------------------------------------------------------------------------

// Only when run itself: the one file's tests (one_file_test.mjs) import the journey and its steps.
const flows = {
  journey: [journey],
  break: [breakKey],
  touch: [touch, devices['phone upright']],
  offline: [offline],
  taps: [taps, devices['tablet upright']],
  reader: [reader],
  busy: [busy],
};
const only = process.argv[2];
const main = import.meta.url === pathToFileURL(process.argv[1]).href;
for (const [name, [fn, contextOptions]] of Object.entries(main ? flows : {})) {
  if (only && only !== name) continue;
  test(name, {timeout: scaled(120000)}, (t) => withPage(t, fn, contextOptions));
}
if (main && (!only || only === 'devices')) test('devices', {timeout: scaled(150000)}, eachDevice);
if (main && (!only || only === 'nosound')) test('nosound', {timeout: scaled(120000)}, noSound);
if (main && (!only || only === 'served')) test('served', {timeout: scaled(60000)}, served);
