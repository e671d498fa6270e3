// The page in a real browser: Debian's chromium, headless, the page's folder served from
// 127.0.0.1, keys typed as a keyboard types them, the model's screen and the speaker's entries
// read through the page's test hook, the canvas compared with the rasteriser's frame.
//
//   node tests/web/page_test.mjs [journey|break|touch|offline]     (CTest label web)
//
// PP_WEB_SITE names the page's folder (default build-web), PP_CHROMIUM the browser.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { cell, launch, openPage, rowText, screenText, serve, typeText, until, untilText }
  from '../../browser/harness.mjs';

const kPit = 1193182;
const kStepsPerSecond = kPit / 2048;
const kCredit = 'Από τον Ψηφιοπλαστουργίδη';
const kNamePrompt = 'Πως σε λένε ;  ';
const kAgain = ' Enter : ';

// ---- Helpers ------------------------------------------------------------------------------------

// A browser and a served page for one test, closed however the test ends.
async function withPage(t, fn, contextOptions) {
  const server = await serve();
  const browser = await launch();
  t.after(async () => {
    await browser.close();
    await server.close();
  });
  const page = await openPage(browser, server.url, contextOptions);
  await fn(page, server, browser);
  assert.deepEqual(page.problems, [], 'the page reported no errors');
}

const hook = (page, fn, arg) => page.evaluate(fn, arg);
const speakerLength = (page) => hook(page, () => window.propaideia.speaker.length);
const speakerSince = (page, n) => hook(page, (k) => window.propaideia.speaker.slice(k), n);

// The menu as drawn for `name`.
export async function expectMenu(page, name) {
  await untilText(page, 21, 30, 'Διάλεξε ....');
  assert.equal(await rowText(page, 7, 30, 50 + [...name].length),
               'Τι θέλεις να κάνεις ' + name + ';');
  assert.equal(await rowText(page, 10, 20, 65), '1/.       Nα δεις τον Πίνακα της Προπαίδειας ;');
  assert.equal(await rowText(page, 18, 20, 56), '0/.       Να βγείς από το πρόγραμμα ;');
  const choose = await cell(page, 21, 30);
  assert.equal(choose.blink, true, '"Διάλεξε" blinks');
}

// The canvas equals the rasteriser's frame of the model's screen, pixel for pixel, in each of
// the phases named (the blink of characters, the cursor's).
export async function expectCanvasInPhases(page, what, phases) {
  for (const phase of phases) {
    await until(page, `${what}: a frame with ${JSON.stringify(phase)}`,
                (h, p) => Object.keys(p).every((k) => h.compareCanvas()[k] === p[k]), phase);
    const got = await hook(page, () => window.propaideia.compareCanvas());
    assert.equal(got.differing, 0, `${what}: canvas = rasteriser ${JSON.stringify(got)}`);
  }
}

// A tone entry's audio: sounding for `sound` steps from its start, at its pitch.
function expectAudio(entry, what) {
  assert.ok(entry.audio, `${what}: scheduled on the audio clock`);
  const length = entry.audio.stop - entry.audio.start;
  assert.ok(Math.abs(length - entry.sound / kStepsPerSecond) < 1e-6,
            `${what}: sounds ${entry.sound} steps (${length} s)`);
  assert.ok(Math.abs(entry.audio.hz - kPit / entry.divisor) < 1e-3 * entry.audio.hz,
            `${what}: at ${kPit / entry.divisor} Hz (${entry.audio.hz})`);
}

// Entries that follow each other with no gap, on the step clock and on the audio clock.
function expectBackToBack(entries, what) {
  for (let i = 1; i < entries.length; ++i) {
    const before = entries[i - 1], e = entries[i];
    assert.equal(e.start, before.start + before.sound + before.tail, `${what}: entry ${i} steps`);
    const gap = e.audio.start - before.audio.start;
    assert.ok(Math.abs(gap - (before.sound + before.tail) / kStepsPerSecond) < 1e-6,
              `${what}: entry ${i} on the audio clock (${gap} s)`);
  }
}

const digitAt = async (page, row, col) => Number((await cell(page, row, col)).text);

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
  await expectCanvasInPhases(page, 'the menu', [{ blinkOn: true }, { blinkOn: false }]);

  // A wrong key: nothing on the screen changes, ten rising tones of one tick each, back to back.
  const before = await screenText(page);
  const n = await speakerLength(page);
  await page.keyboard.press('q');
  // On the audio clock too: an audio context asleep since the last sound takes them once it has
  // woken, a few milliseconds later, or more on a busy machine.
  await until(page, 'the sweep', (h, k) => h.speaker.length >= k + 10 &&
              h.speaker.slice(k).every((e) => e.audio !== null), n);
  const sweep = await speakerSince(page, n);
  assert.equal(sweep.length, 10);
  sweep.forEach((e, i) => {
    assert.equal(e.kind, 'tone');
    assert.equal(e.divisor, Math.floor(kPit / (500 * (i + 1))), `sweep tone ${i}: its pitch`);
    assert.equal(e.sound, 32);
    assert.equal(e.tail, 0);
    expectAudio(e, `sweep tone ${i}`);
  });
  expectBackToBack(sweep, 'the sweep');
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
  const a = await digitAt(page, 12, 31), b = await digitAt(page, 12, 41);
  await typeText(page, String(a * b));
  await page.keyboard.press('Enter');
  await untilText(page, 15, 30, 'Μ π ρ ά β ο   Μαρία  !!');
  await untilText(page, 20, 13, ' 1 ');
  await untilText(page, 24, 10, kAgain);

  // The next question, answered wrong: "wrong", blinking, then the right product.
  await page.keyboard.press('Enter');
  await until(page, 'the next question', (h) => h.rowText(24).trim() === '');
  await until(page, 'its factors', (h) => h.cell(12, 31).text >= '2' && h.cell(12, 41).text >= '2');
  const c = await digitAt(page, 12, 31), d = await digitAt(page, 12, 41);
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
  await until(page, 'the cursor', (h) => h.cursor().visible);
  await typeText(page, '7');
  await page.keyboard.press('Enter');
  await typeText(page, '8');
  await page.keyboard.press('Enter');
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
  const first = tunes.slice(0, 4), second = tunes.slice(4);
  assert.deepEqual(first.map((e) => e.divisor), [5423, 5423, 5423, 6779], 'A A A F');
  assert.deepEqual(second.map((e) => e.divisor), [6026, 6026, 6026, 7231], 'G G G E');
  for (const tune of [first, second]) {
    assert.deepEqual(tune.map((e) => e.sound), [85, 85, 85, 382]);
    assert.deepEqual(tune.map((e) => e.tail), [12, 12, 12, 54]);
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
  await untilText(page, 24, 50, kCredit);
  await page.keyboard.press('Enter');
  await untilText(page, 5, 20, kNamePrompt);
  await typeText(page, 'Νίκος');
  await page.keyboard.press('Enter');
  await expectMenu(page, 'Νίκος');

  // Ctrl+C is an ordinary key: at the menu, a wrong one.
  const n = await speakerLength(page);
  await page.keyboard.press('Control+KeyC');
  await until(page, 'the sweep', (h, k) => h.speaker.length >= k + 10, n);
  assert.equal(await hook(page, () => window.propaideia.state), 'running');

  // Ctrl+\ ends the program at once: no farewell, the menu stays on the screen.
  const before = await screenText(page);
  await page.keyboard.press('Control+Backslash');
  await until(page, 'the end', (h) => h.state === 'ended');
  assert.equal(await hook(page, () => window.propaideia.status), 130);
  assert.equal(await screenText(page), before);
  await expectCanvasInPhases(page, 'the last screen', [{ blinkOn: true }, { blinkOn: false }]);

  // Keys are the page's now; the new game starts from the intro.
  await page.keyboard.press('1');
  assert.equal(await hook(page, () => window.propaideia.state), 'ended');
  await page.click('#newgame');
  await untilText(page, 24, 50, kCredit);
}

// ---- A touch screen, and the mute button ------------------------------------------------------

const kPhone = { viewport: { width: 800, height: 412 }, deviceScaleFactor: 2, isMobile: true,
                 hasTouch: true };

async function touch(page) {
  await untilText(page, 24, 50, kCredit);
  assert.equal(await page.isVisible('#keys'), true, 'the touch keys show');

  // A tap on the screen brings up the device's keyboard: the hidden field takes the focus.
  await page.tap('#screen');
  assert.equal(await hook(page, () => document.activeElement.id), 'typing');
  await page.tap('#keys [data-key=Enter]');
  await untilText(page, 5, 20, kNamePrompt);

  // What the device's keyboard types arrives as text in the field, not as keys.
  await page.keyboard.insertText('Ελένη');
  await untilText(page, 5, 35, 'Ελένη');
  await page.tap('#keys [data-key=Backspace]');
  await untilText(page, 5, 35, 'Ελέν ');
  // Its own Backspace comes as an edit of the field.
  await page.evaluate(() => document.getElementById('typing').dispatchEvent(
    new InputEvent('beforeinput', { inputType: 'deleteContentBackward', cancelable: true })));
  await untilText(page, 5, 35, 'Ελέ ');
  assert.equal(await hook(page, () => document.activeElement.id), 'typing', 'the keyboard stays');
  await page.tap('#keys [data-key=Enter]');
  await expectMenu(page, 'Ελέ');

  // The ladder from the keys: one step right, then back.
  await page.keyboard.insertText('2');
  await untilText(page, 22, 62, 'Esc   Πίσω στο MENU');
  await page.tap('#keys [data-key=ArrowRight]');
  await untilText(page, 2, 58, ' 1 ');
  await page.tap('#keys [data-key=Escape]');
  await expectMenu(page, 'Ελέ');

  // Muted: the speaker's entries still come, none is put on the audio clock; and it stays so.
  await page.tap('#mute');
  assert.equal(await page.textContent('#mute'), 'Ήχος: όχι');
  const n = await speakerLength(page);
  await page.keyboard.insertText('x');
  await until(page, 'the sweep', (h, k) => h.speaker.length >= k + 10, n);
  assert.ok((await speakerSince(page, n)).every((e) => e.audio === null), 'nothing sounded');
  await page.reload();
  await untilText(page, 24, 50, kCredit);
  assert.equal(await page.textContent('#mute'), 'Ήχος: όχι');
  assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'true');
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
    assert.ok(fromWorker.some(([u, w]) => u === name && w), `${name || 'the page'} from the cache`);
  await page.keyboard.press('Enter');
  await untilText(page, 5, 20, kNamePrompt);
}

// ---- Registration -------------------------------------------------------------------------------

// Only when run itself: the one file's tests (one_file_test.mjs) import the journey.
const flows = { journey: [journey], break: [breakKey], touch: [touch, kPhone], offline: [offline] };
const only = process.argv[2];
const main = import.meta.url === pathToFileURL(process.argv[1]).href;
for (const [name, [fn, contextOptions]] of Object.entries(main ? flows : {})) {
  if (only && only !== name) continue;
  test(name, { timeout: 120000 }, (t) => withPage(t, fn, contextOptions));
}
