// The page against what children (and browsers) do to it, in headless chromium:
//
//   storm      a seeded random storm through the keyboard on a laptop's page: keys of every kind,
//              steered so that every screen is reached (the menu chooses the activities not
//              reached yet, the quiz and the calculator get digits and Enter), among them the
//              viewport changed (phone and tablet turned, resized, too small), the mute button,
//              the page hidden and shown, the focus moved, the break key now and then, and a new
//              game after each end; the canvas against the rasteriser's frame at checkpoints
//   taps       the same on a tablet through the on-page keys and the device's keyboard
//   suspended  the browser suspends the audio context in the middle of a tune and resumes it:
//              the tune goes on at the step clock's moment, what is over is not played late
//   storage    storage that throws: the page plays, the mute lasts for the visit only
//   hidden     the tab hidden in the middle of a quiz question, for seconds and for ten minutes:
//              the count on its return is the one the model's clock gives
//   slow       a slow device (the CPU throttled 20 times): the tones still start whole, and
//              once the page has seen how slow it is, ahead of the audio clock by its lead;
//              engines slow with their sound: the sweep back to back, what is over left out
//
//   node tests/web/robust_test.mjs [storm|taps|suspended|storage|hidden|slow]   (CTest label web)
//
// PP_WEB_SITE names the page's folder (default build-web), PP_WEB_URL another address for the
// page (the one file, file:///.../propaideia.html). PP_STORM_EVENTS (default 300) and
// PP_STORM_SEED (default 7) size and seed the storms; by hand:
//   PP_STORM_EVENTS=20000 node tests/web/robust_test.mjs storm
//
// A tab out of sight is made honestly enough for the program: performance.now(), its monotonic
// clock, is moved on in an init script as a tab whose timers the browser stopped finds it when
// they run again, and document.visibilityState is set, with the event the browser sends.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {
  browserFor,
  devices,
  expectMutedForTheVisit,
  inside,
  kAgain,
  kCredit,
  kStepsPerSecond,
  layoutOf,
  leadsKept,
  placedOf,
  noStorage,
  openPage,
  rowText,
  scaled,
  screenText,
  settled,
  sweep,
  toMenu,
  typeText,
  until,
  untilText,
} from '../../browser/harness.mjs';
import {expectBackToBack, expectCanvasInPhases} from './page_test.mjs';

// ---- Helpers ------------------------------------------------------------------------------------

// A browser and the page's address: the folder served, or PP_WEB_URL (the one file, say:
// file:///.../build-web/propaideia.html).
async function withBrowser(t) {
  const {server, browser} = await browserFor(t);
  return {server: {url: process.env.PP_WEB_URL || server.url}, browser};
}

const hook = (page, fn, arg) => page.evaluate(fn, arg);
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// Init script: the page's visibility under the test's control, and its clock moved on by
// window.skip(ms) (see the top of this file).
function awayControls() {
  const now = performance.now.bind(performance);
  let skew = 0,
    hidden = false;
  performance.now = () => now() + skew;
  Object.defineProperty(Document.prototype, 'visibilityState', {
    get: () => (hidden ? 'hidden' : 'visible'),
    configurable: true,
  });
  Object.defineProperty(Document.prototype, 'hidden', {get: () => hidden, configurable: true});
  window.skip = (ms) => {
    skew += ms;
  };
  window.setVisible = (visible) => {
    hidden = !visible;
    document.dispatchEvent(new Event('visibilitychange'));
  };
}

// Init script: every tone the page starts on the audio clock, as window.started ({hz, at, now,
// ms}: its pitch, its start, the audio clock and the page's clock then), and the page's audio
// contexts in window.contexts, for the test to suspend as a browser does.
function soundWatch() {
  window.started = [];
  const start = OscillatorNode.prototype.start;
  OscillatorNode.prototype.start = function (when) {
    window.started.push({
      hz: this.frequency.value,
      at: when,
      now: this.context.currentTime,
      ms: performance.now(),
    });
    return start.apply(this, arguments);
  };
  const Context = window.AudioContext;
  window.contexts = [];
  window.AudioContext = class extends Context {
    constructor(...args) {
      super(...args);
      window.contexts.push(this);
    }
  };
}

const count = async (page) => Number((await rowText(page, 8, 18, 21)).trim());

// ---- The storm ----------------------------------------------------------------------------------

// A small seeded generator (mulberry32), the same storm for the same seed.
function random(seed) {
  let s = seed >>> 0;
  const next = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const below = (n) => Math.floor(next() * n);
  return {below, pick: (xs) => xs[below(xs.length)]};
}

// The screens, each told by a text it shows.
const kScreens = [
  ['intro', 'Ψηφιοπλαστουργίδη'],
  ['name', 'Πως σε λένε'],
  ['menu', 'Τι θέλεις να κάνεις'],
  ['table', 'Π Ι Ν Α Κ Α Σ'],
  ['ladder', 'Πίσω στο MENU'],
  ['quiz', 'δευτερόλεπτα'],
  ['score', 'ΑΠΑΝΤΗΣΕΙΣ'],
  ['calculator', 'Ρ Ω Τ Η Σ Ε'],
  ['farewell', 'Σε περιμένω'],
];

// In the page: the game's state, what the screen shows as far as the next input goes, and the
// screens whose texts it holds.
function look(screens) {
  const h = window.propaideia;
  if (!h || h.state === 'loading') return {state: 'loading', showing: 'other', seen: []};
  const s = h.screenText();
  const has = (text) => s.includes(text);
  let showing = 'other';
  if (h.state === 'ended') showing = 'ended';
  else if (!/\S/.test(s)) showing = 'blank';
  else if (has('Διάλεξε ....'))
    showing = 'menu'; // its last line: the name may scroll the rest
  else if (has('Σε περιμένω')) showing = 'farewell';
  else if (has('Πως σε λένε')) showing = 'name';
  else if (has('Ξανά ...')) showing = 'again';
  else if (has('δευτερόλεπτα')) showing = 'quiz';
  else if (has('Ρ Ω Τ Η Σ Ε')) showing = 'calculator';
  else if (has('Πίσω στο MENU')) showing = 'ladder';
  else if (has('Π Ι Ν Α Κ Α Σ')) showing = 'table';
  else if (has('Ψηφιοπλαστουργίδη')) showing = 'intro';
  return {
    state: h.state,
    status: h.status,
    showing,
    seen: screens.filter(([, text]) => has(text)).map(([name]) => name),
  };
}

// A menu choice: its key, the screens it leads to, its weight once every screen was reached,
// and the most turns a visit gets before the way back.
const kActivities = [
  {key: '1', screens: ['table'], weight: 1, turns: 1},
  {key: '2', screens: ['ladder'], weight: 3, turns: 12},
  {key: '3', screens: ['quiz', 'score'], weight: 1, turns: 2}, // each answer takes seconds
  {key: '4', screens: ['calculator'], weight: 3, turns: 8},
];
// The way out, drawn among them once every activity was reached: the farewell, then a new game.
const kLeave = {key: '0', screens: ['farewell'], weight: 1, turns: 0};

// Keys of a keyboard by playwright's names, and characters typed as a layout types them (Greek,
// accented, symbols outside code page 737). Neither Enter, which the storm's steering sends where
// it ends an entry, nor the break key, nor the keys that make a name rewrite the screen it is
// shown on (Tab, Ctrl+G and Ctrl+I to Ctrl+M: a bell, a tab, new lines, a clear).
const kNamedKeys = [
  'Backspace',
  'Escape',
  'Delete',
  'Insert',
  'Home',
  'End',
  'PageUp',
  'PageDown',
  'ArrowUp',
  'ArrowDown',
  'ArrowLeft',
  'ArrowRight',
  'F1',
  'F2',
  'F3',
  'F4',
  'F6',
  'F7',
  'F8',
  'F9',
  'F10',
  'F12',
  'Control+a',
  'Control+c',
  'Control+x',
  'Control+z',
  'Control+e',
  'Alt+x',
  'Alt+1',
  'Shift+ArrowUp',
  'Control+ArrowLeft',
  'Shift',
  'Control',
  'Alt',
  'CapsLock',
];
const kCharacters =
  'abcxyzQWE 0123456789.,;:!?-+*/=()[]<>"\'@#$%&_~`|^αβγδεζηθικλμνξοπρστυφχψω' +
  'ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩάέήίόύώϊϋΐΰ€§ßñüçø→✓';
const kViewports = [
  ...Object.values(devices).map((d) => d.viewport),
  {width: 320, height: 180},
  {width: 180, height: 320},
  {width: 1920, height: 1080},
  {width: 721, height: 333},
  {width: 2560, height: 600},
];

// The storm on `page`, `total` events: through the keyboard, or (`touch`) the on-page keys, taps
// on the screen and the device's keyboard for the name, now and then a real keyboard's key.
async function storm(page, {total, seed, touch}) {
  const r = random(seed);
  const seen = new Set();
  const ends = {0: 0, 130: 0};
  let events = 0,
    games = 1,
    checkpoints = 0,
    lastCheck = 0;
  const began = Date.now();
  const state = () => hook(page, look, kScreens);
  const note = (l) => l.seen.forEach((s) => seen.add(s));
  const untilNot = async (showing, timeout) => {
    await page
      .waitForFunction(
        ([was, screens]) => {
          const l = window.look(screens);
          return l.showing !== was;
        },
        [showing, kScreens],
        {polling: 10, timeout},
      )
      .catch(() => {});
    note(await state());
  };

  // ---- The inputs, each one event
  // A tap of an on-page key where it is now; the keys brought back first where a real key or
  // the device's keyboard put them away (a touch on the page's margin; the keyboard put away by
  // its Enter).
  const keyAt = (key) =>
    hook(
      page,
      (k) => {
        const b = document.querySelector(`#keys [data-key="${k}"]`).getBoundingClientRect();
        return {
          typing: document.activeElement.id === 'typing',
          shown: document.body.classList.contains('touch') && b.width > 0,
          x: b.x + b.width / 2,
          y: b.y + b.height / 2,
        };
      },
      key,
    );
  const tap = async (key) => {
    ++events;
    let at = await keyAt(key);
    if (at.typing) {
      await page.keyboard.press('Enter');
      at = await keyAt(key);
    }
    if (!at.shown) {
      await page.touchscreen.tap(2, 2);
      at = await keyAt(key);
    }
    await page.touchscreen.tap(at.x, at.y);
  };
  const press = async (key) => {
    ++events;
    await page.keyboard.press(key);
  };
  const type = async (text) => {
    events += [...text].length;
    await typeText(page, text);
  };
  // One key of the driver's own: one that ends an entry or leaves a screen.
  const steer = (key) => (touch ? tap(key) : press(key));
  // A random key: on a laptop any; on a tablet mostly the on-page keys.
  const anyKey = async () => {
    if (touch && r.below(8) !== 0)
      return tap(
        r.pick([
          ...'0123456789.-E',
          'Backspace',
          'Escape',
          'ArrowUp',
          'ArrowDown',
          'ArrowLeft',
          'ArrowRight',
        ]),
      );
    if (r.below(3) === 0) return press(r.pick(kNamedKeys));
    return type(r.pick([...kCharacters]));
  };
  const digits = () => {
    let s = '';
    for (let n = 1 + r.below(3); n > 0; --n) s += String(r.below(10));
    return s;
  };
  const typeDigits = async (text) => {
    for (const ch of text) {
      if (touch) await tap(ch);
      else await type(ch);
    }
  };
  // A number for the calculator: digits, a point, a sign, an exponent, now and then other keys.
  const number = () => {
    const parts = [
      r.below(4) === 0 ? '-' : '',
      digits(),
      r.below(3) === 0 ? '.' + digits() : '',
      r.below(5) === 0 ? 'E' + digits() : '',
    ];
    return parts.join('');
  };

  // ---- The world around the page
  const world = async () => {
    ++events;
    switch (r.below(touch ? 7 : 6)) {
      case 0:
      case 1: {
        const v = r.pick(kViewports);
        await page.setViewportSize(
          touch && r.below(2) === 0
            ? {width: page.viewportSize().height, height: page.viewportSize().width}
            : v,
        );
        await settled(page);
        break;
      }
      case 2:
        if (await page.isVisible('#mute')) {
          if (touch) {
            const b = await page.locator('#mute').boundingBox();
            await page.touchscreen.tap(b.x + b.width / 2, b.y + b.height / 2);
          } else {
            await page.click('#mute');
          }
        }
        break;
      case 3:
        await hook(page, () => window.setVisible(false));
        await sleep(r.below(300));
        await hook(page, () => window.setVisible(true));
        break;
      case 4:
        // The focus somewhere else: the mute button, the page itself, the screen again.
        await hook(
          page,
          (k) => {
            const to = [
              document.getElementById('mute'),
              document.getElementById('screen'),
              document.body,
            ][k];
            if (to === document.body) document.activeElement.blur();
            else to.focus();
          },
          r.below(3),
        );
        break;
      case 5:
        if (r.below(20) === 0)
          await press('Control+Backslash'); // the break key, now and then
        else await anyKey();
        break;
      case 6:
        // On a tablet: a tap on the screen brings up the device's keyboard, and a real key.
        if (r.below(2) === 0) await page.tap('#screen');
        else await press(r.pick(['x', 'ArrowUp', '7']));
        break;
    }
  };

  // ---- A checkpoint: the game plays or has ended by one of its ends, the whole screen is in
  // view, the canvas is the rasteriser's frame, and where something blinks it goes on drawing.
  const checkpoint = async (l, what) => {
    ++checkpoints;
    assert.ok(l.state === 'running' || l.state === 'ended', `${what}: the page's state ${l.state}`);
    const failed = await hook(page, () => !document.getElementById('note').hidden);
    assert.ok(!failed, `${what}: no failure of the page`);
    const {screen, view} = await layoutOf(page);
    assert.ok(
      screen.w > 0 && screen.h > 0 && inside(screen, view),
      `${what}: the whole screen in view ${JSON.stringify({screen, view})}`,
    );
    await expectCanvasInPhases(page, what, [{}]);
    if (l.showing === 'menu' || l.showing === 'ended') {
      const n = await hook(page, () => window.propaideia.presents.count);
      await until(page, `${what}: the blink drawn`, (h, k) => h.presents.count > k, n, 3000);
      await expectCanvasInPhases(page, `${what}, blinked`, [{}]);
    }
  };

  const reached = (screens) => screens.every((s) => seen.has(s));
  const everyActivity = () => kActivities.every((a) => reached(a.screens)) && seen.has('farewell');
  const chooseActivity = () => {
    const open = kActivities.filter((a) => !reached(a.screens));
    if (open.length > 0) return r.pick(open);
    let pick = r.below(9);
    for (const a of [...kActivities, kLeave]) {
      if (pick < a.weight) return a;
      pick -= a.weight;
    }
    return kActivities[0];
  };

  await untilText(page, 24, 50, kCredit);
  note(await state());
  let turnsLeft = 0,
    idle = 0,
    goOut = false,
    againTries = 0;
  for (let pass = 0; pass < 100000 && (events < total || !everyActivity()); ++pass) {
    const l = await state();
    note(l);
    assert.notEqual(l.state, 'failed', 'the page did not fail');
    if (events - lastCheck >= 50 && l.showing !== 'blank' && l.showing !== 'other') {
      lastCheck = events;
      await checkpoint(l, `after ${events} events (${l.showing})`);
    }
    if (r.below(6) === 0 && l.showing !== 'ended') {
      await world();
      continue;
    }
    // Once the events are spent, the farewell is the way out where it has not shown yet.
    goOut = events >= total && !seen.has('farewell');
    idle = l.showing === 'blank' || l.showing === 'other' ? idle + 1 : 0;
    if (l.showing !== 'again') againTries = 0;
    switch (l.showing) {
      case 'ended':
        assert.ok(l.status === 0 || l.status === 130, `a documented end: ${l.status}`);
        ++ends[l.status];
        await checkpoint(l, `the end of game ${games}`);
        if (r.below(2) === 0 || touch) {
          const b = await page.locator('#newgame').boundingBox();
          const v = page.viewportSize();
          assert.ok(
            b && b.x >= 0 && b.y >= 0 && b.x + b.width <= v.width && b.y + b.height <= v.height,
            `the new game's button in view: ${JSON.stringify(b)} in ${JSON.stringify(v)}`,
          );
          if (touch) await page.touchscreen.tap(b.x + b.width / 2, b.y + b.height / 2);
          else await page.click('#newgame');
        } else {
          await hook(page, () => document.getElementById('newgame').focus());
          await page.keyboard.press('Enter'); // the button has the focus after the end
        }
        ++events;
        ++games;
        await until(page, 'a new game', (h) => h.state === 'running', undefined, 5000);
        await untilText(page, 24, 50, kCredit, 20000);
        break;
      case 'intro':
        await anyKey();
        await untilNot('intro', 1000);
        break;
      case 'name':
        if (touch && r.below(2) === 0) {
          // The device's keyboard: a tap on the screen, the letters as text, its Enter.
          await page.tap('#screen');
          const n = 1 + r.below(10);
          let text = '';
          for (let i = 0; i < n; ++i) text += r.pick([...kCharacters]);
          events += n + 1;
          await page.keyboard.insertText(text);
          if (r.below(2) === 0 || goOut) await page.keyboard.press('Enter');
        } else {
          for (let n = 1 + r.below(8); n > 0; --n) await anyKey();
          if (r.below(2) === 0 || goOut) await steer('Enter');
        }
        break;
      case 'menu': {
        if (goOut) {
          await steer('0');
          await untilNot('menu', 3000);
          break;
        }
        if (r.below(8) === 0) for (let n = 1 + r.below(3); n > 0; --n) await anyKey();
        const next = chooseActivity();
        await steer(next.key);
        turnsLeft = 1 + r.below(next.turns);
        await untilNot('menu', 10000);
        break;
      }
      case 'table':
        await anyKey();
        await untilNot('table', 1000);
        break;
      case 'ladder':
        if (turnsLeft > 0 && !goOut) {
          --turnsLeft;
          for (let n = 1 + r.below(8); n > 0; --n) {
            if (r.below(2) === 0)
              await steer(r.pick(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']));
            else await anyKey();
          }
        } else {
          await steer('Escape');
          await untilNot('ladder', 3000);
        }
        break;
      case 'quiz':
        if (turnsLeft > 0) --turnsLeft;
        if (r.below(4) === 0) await anyKey();
        await typeDigits(digits());
        await steer('Enter');
        await page
          .waitForFunction(
            (screens) => ['again', 'ended'].includes(window.look(screens).showing),
            kScreens,
            {polling: 10, timeout: 8000},
          )
          .catch(() => {});
        note(await state());
        break;
      case 'calculator': {
        if (turnsLeft > 0) --turnsLeft;
        const before = await screenText(page);
        await typeDigits(number());
        await steer('Enter');
        await page
          .waitForFunction((b) => window.propaideia.screenText() !== b, before, {
            polling: 10,
            timeout: 1000,
          })
          .catch(() => {});
        break;
      }
      case 'again':
        // A key other than Enter and Esc at the prompt (one of the world's) leaves the prompt on
        // the screen under the next question: a prompt that stays after its key is a question.
        if (againTries++ === 0) {
          await steer(turnsLeft > 0 && !goOut ? 'Enter' : 'Escape');
          await untilNot('again', 1500);
          break;
        }
        againTries = 0;
        await typeDigits(digits());
        await steer('Enter');
        await sleep(500);
        break;
      case 'farewell':
        await page.waitForFunction(() => window.propaideia.state === 'ended', undefined, {
          polling: 20,
          timeout: 30000,
        });
        break;
      default:
        // A screen being drawn, or cleared by a control in an answer: after a while an Enter.
        if (idle % 50 === 0) await steer('Enter');
        await sleep(20);
        assert.ok(idle < 1000, `the page moved on from\n${await screenText(page)}`);
    }
    if (r.below(3) === 0) await sleep(r.below(30));
  }
  // The last game's farewell, to its end.
  let l = await state();
  if (l.showing === 'farewell') {
    await page.waitForFunction(() => window.propaideia.state === 'ended', undefined, {
      polling: 20,
      timeout: 30000,
    });
    l = await state();
  }
  if (l.state === 'ended') ++ends[l.status];
  note(l);
  await checkpoint(l, "the storm's end");
  const seconds = (Date.now() - began) / 1000;
  console.log(
    `storm (${touch ? 'taps' : 'keyboard'}, seed ${seed}): ${events} events, ` +
      `${games} games (${ends[0]} ended by the farewell, ${ends[130]} by the break key), ` +
      `${checkpoints} checkpoints, ${seconds.toFixed(1)} s; screens reached: ` +
      `${[...seen].join(' ')}`,
  );
  assert.deepEqual([...seen].sort(), kScreens.map(([name]) => name).sort(), 'every screen reached');
}

async function stormTest(t, touch) {
  const {server, browser} = await withBrowser(t);
  const options = touch ? devices['tablet upright'] : devices.laptop;
  const page = await openPage(browser, server.url, options, [awayControls, lookScript()]);
  await storm(page, {
    total: Number(process.env.PP_STORM_EVENTS || 300),
    seed: Number(process.env.PP_STORM_SEED || 7),
    touch,
  });
  assert.deepEqual(page.problems, [], 'the page reported no errors');
}

// Init script: window.look(screens), as look() above, for the waits in the page.
function lookScript() {
  return `window.look = ${look.toString()};`;
}

// ---- Sound the browser suspends -----------------------------------------------------------------

// The farewell's first tune (four notes over 1.2 s), the context suspended by the browser in its
// second note and resumed 0.6 s later: the notes whose time is over are not played, the one
// sounding then goes on for what is left of it, and the rest come at their moments on the step
// clock, one after the other; the second tune, after the pause, whole.
async function suspended(t) {
  const {server, browser} = await withBrowser(t);
  const page = await openPage(browser, server.url, {}, [soundWatch]);
  await toMenu(page, 'laptop', 'Άρης');
  await page.keyboard.press('0');
  await until(
    page,
    'the second note',
    (h) =>
      h.speaker.filter((e) => e.kind === 'tone' && e.audio && e.audio.start !== undefined).length >=
        4 &&
      window.started.length >= 1 &&
      window.contexts[0].currentTime > window.started[0].at + 0.2,
  );
  const before = await hook(page, () => window.started.length);
  await hook(page, () => window.contexts[0].suspend());
  await sleep(600);
  const resumed = await hook(page, async () => {
    await window.contexts[0].resume();
    return {ms: performance.now(), audio: window.contexts[0].currentTime};
  });
  await until(page, 'the end', (h) => h.state === 'ended', undefined, 20000);
  const {tones, started} = await hook(page, () => ({
    tones: window.propaideia.speaker.filter((e) => e.kind === 'tone'),
    started: window.started,
  }));
  assert.equal(tones.length, 8, 'two tunes of four notes');
  const first = tones.slice(0, 4),
    second = tones.slice(4);

  // Started again after the resume: the first tune's notes not over by then, each at its step
  // clock's moment (the one sounding at once), never two at a time.
  const again = started.slice(before);
  const expected = first.filter((e) => e.soundEndMs > resumed.ms);
  assert.ok(expected.length >= 1 && expected.length <= 3, `notes left: ${expected.length}`);
  const replayed = again.slice(0, expected.length);
  replayed.forEach((s, i) => {
    const e = expected[i];
    assert.ok(Math.abs(s.hz - e.hz) < 1e-3 * e.hz, `note ${i}: its pitch`);
    const due = resumed.audio + Math.max(0, e.startMs - resumed.ms) / 1000;
    assert.ok(
      Math.abs(s.at - due) < 0.06,
      `note ${i} at its moment on the step clock: ${s.at} for ${due}`,
    );
  });
  for (let i = 1; i < replayed.length; ++i)
    assert.ok(replayed[i].at >= replayed[i - 1].at, 'one after the other');
  // Nothing of the first tune played before its time went on, nor any note twice.
  assert.equal(again.length, expected.length + 4, `${again.length} tones started after the resume`);
  // The second tune, 1.5 s after the first began: whole and back to back.
  second.forEach((e, i) => {
    assert.ok(
      e.audio && Math.abs(e.audio.stop - e.audio.start - e.sound / kStepsPerSecond) < 1e-6,
      `second tune, note ${i}: whole`,
    );
    if (i > 0)
      assert.ok(
        Math.abs(
          e.audio.start -
            second[i - 1].audio.start -
            (second[i - 1].sound + second[i - 1].tail) / kStepsPerSecond,
        ) < 1e-6,
        `second tune, note ${i}: right after the one before`,
      );
  });
  assert.deepEqual(page.problems, [], 'the page reported no errors');
}

// ---- Storage that throws --------------------------------------------------------------------------

const kStorageFaults = {
  'no storage': noStorage,
  // Storage full or refused: reading and writing throw.
  'storage that refuses': () => {
    Storage.prototype.getItem = () => {
      throw new DOMException('refused', 'SecurityError');
    };
    Storage.prototype.setItem = () => {
      throw new DOMException('full', 'QuotaExceededError');
    };
  },
};

async function storage(t) {
  const {server, browser} = await withBrowser(t);
  for (const [name, fault] of Object.entries(kStorageFaults)) {
    await t.test(name, async () => {
      const page = await openPage(browser, server.url, {}, [fault]);
      await toMenu(page, 'laptop', 'Ιώ');
      await expectMutedForTheVisit(page, 'not remembered');
      assert.deepEqual(page.problems, [], 'the page reported no errors');
      await page.context().close();
    });
  }
}

// ---- A tab out of sight ---------------------------------------------------------------------------

// A quiz question; the tab hidden for 7 s, whose timers do not run meanwhile: the count on its
// return is 7 less (or 8, a step coming due) and goes on; hidden again for ten minutes: the
// question timed out long ago, and the page shows what the model's clock gives: the count at 0,
// the time out counted as a wrong answer, the again prompt; none of the sound of those ten
// minutes is played on the return.
async function hidden(t) {
  const {server, browser} = await withBrowser(t);
  const page = await openPage(browser, server.url, {}, [awayControls, soundWatch]);
  await toMenu(page, 'laptop', 'Λένα');
  await page.keyboard.press('3');
  await untilText(page, 8, 18, ' 19 ');
  const away = async (ms) => {
    await hook(
      page,
      (d) => {
        window.setVisible(false);
        window.skip(d);
      },
      ms,
    );
    await sleep(100); // the program's timer runs late, as it would on the return
    await hook(page, () => window.setVisible(true));
  };
  const c0 = await count(page);
  await away(7000);
  await until(
    page,
    'the count after the return',
    (h, c) => Number(h.rowText(8, 18, 21)) <= c - 7,
    c0,
    2000,
  );
  const c1 = await count(page);
  assert.ok(c1 === c0 - 7 || c1 === c0 - 8, `the count: ${c0}, then ${c1} after 7 s away`);
  await until(
    page,
    'the count going on',
    (h, c) => Number(h.rowText(8, 18, 21)) === c - 1,
    c1,
    2000,
  );
  await expectCanvasInPhases(page, 'the question after the return', [{}]);

  const n = await hook(page, () => window.started.length);
  await away(10 * 60 * 1000);
  await untilText(page, 24, 10, kAgain, 2000);
  assert.equal((await rowText(page, 8, 18, 21)).trim(), '0', 'the count ran out');
  assert.equal(await rowText(page, 15, 20, 41), 'Η σωστή απάντηση είναι');
  assert.equal(await rowText(page, 20, 13, 15), ' 1 ', 'one answer');
  assert.equal(await rowText(page, 20, 46, 48), ' 1 ', 'one wrong answer');
  await expectCanvasInPhases(page, 'the time out, after ten minutes away', [{}]);
  assert.equal(await hook(page, () => window.started.length), n, 'nothing of it sounded late');
  // The game goes on: the next question, counting from 20.
  await page.keyboard.press('Enter');
  await untilText(page, 8, 18, ' 19 ');
  assert.deepEqual(page.problems, [], 'the page reported no errors');
}

// ---- A slow device ----------------------------------------------------------------------------------

// The CPU throttled 20 times, as a slow tablet's: the menu's sweep of ten tones, four times, each
// tone played whole and right after the one before (those over when a context woke late left
// out, only at the start, never the last), its first started ahead of the audio clock. A sweep
// may find the page's 20 ms lead spent before its first tone starts (the page's thread held up
// between the clock's reading and the start); the page then grows the lead, and the next sweep
// keeps more than half of it.
async function slow(t) {
  const {server, browser} = await withBrowser(t);
  const page = await openPage(browser, server.url);
  await toMenu(page, 'laptop', 'Νίκη');
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', {rate: 20});
  const {kept, left} = await leadsKept(page, 4, 20000);
  const ms = kept.map((k) => (k * 1000).toFixed(1)).join(', ');
  console.log(
    `the sweep's first tone, ahead of the audio clock (CPU 20 times slower): ${ms} ms; ` +
      `tones left out as over (a late wake): ${left.join(', ')}`,
  );
  // At most one sweep finds the lead (nearly) spent, and the one after a sweep that spent more
  // than half of it keeps more than half of the grown lead.
  assert.ok(kept.filter((k) => k < 0.005).length <= 1, `the lead kept: ${ms} ms`);
  for (let i = 1; i < kept.length; ++i)
    if (kept[i - 1] < 0.01) assert.ok(kept[i] >= 0.01, `the lead grown: ${ms} ms`);
  await cdp.send('Emulation.setCPUThrottlingRate', {rate: 1});
  assert.deepEqual(page.problems, [], 'the page reported no errors');

  // Engines slow with their sound, as WebKitGTK is on a busy machine, each with the tones of
  // the sweep that wakes the context it leaves out (`left`: at least). One whose resume() holds
  // the page's thread (here longer than a tone): none. One whose context wakes later than the
  // page waits for, and one that does and is held up over the first tone it makes: what was
  // over when it woke, and every tone after that played, none left out in the middle. In each
  // the tones played are whole and back to back, on the step clock and on the audio clock
  // (later on it by as much as the engine held it up).
  // Init script: a context that wakes `ms` late and an engine held up `heldMs` over the first
  // tone made after each wake (as a string, its figures in it: the page sees no closure).
  const lateWake = (ms, heldMs) => `(${wakingLate.toString()})(${ms}, ${heldMs});`;
  function wakingLate(ms, heldMs) {
    const resume = AudioContext.prototype.resume;
    let made = 0; // the tones made since the context was last asked to wake
    AudioContext.prototype.resume = function () {
      made = 0;
      return resume.call(this).then(() => new Promise((ok) => setTimeout(ok, ms)));
    };
    const make = AudioContext.prototype.createOscillator;
    AudioContext.prototype.createOscillator = function () {
      const end = performance.now() + (++made === 1 ? heldMs : 0);
      while (performance.now() < end); // on the page's thread
      return make.call(this);
    };
  }
  const engines = [
    {
      what: 'resume() holding the thread',
      init: () => {
        const resume = AudioContext.prototype.resume;
        AudioContext.prototype.resume = function () {
          const end = performance.now() + 100;
          while (performance.now() < end); // the page's thread held, as the engine holds it
          return resume.call(this);
        };
      },
      left: 0,
    },
    {what: 'a wake 400 ms late', init: lateWake(400, 0), left: 1},
    // Held longer than two tones.
    {what: 'a late wake, the engine held up over a tone', init: lateWake(300, 120), left: 1},
  ];
  for (const engine of engines) {
    const held = await openPage(browser, server.url, {}, [engine.init]);
    await toMenu(held, 'laptop', 'Νίκη');
    await until(held, 'the audio context asleep', (h) => h.audioState === 'suspended');
    const what = `the sweep that woke the context (${engine.what})`;
    const tones = (await sweep(held, () => held.keyboard.press('q'), {sounded: true})).slice(0, 10);
    const {placed, left} = placedOf(tones, what);
    console.log(`${what}: ${left} tones left out as over, ${placed.length} played`);
    if (engine.left === 0) assert.equal(left, 0, `${what}: none left out`);
    else assert.ok(left >= engine.left, `${what}: what was over left out (${left})`);
    placed.forEach((e, i) =>
      assert.ok(
        Math.abs(e.audio.stop - e.audio.start - e.sound / kStepsPerSecond) < 1e-6,
        `${what}: tone ${left + i} whole`,
      ),
    );
    expectBackToBack(placed, what);
    assert.deepEqual(held.problems, [], 'the page reported no errors');
    await held.context().close();
  }
}

// ---- Registration -------------------------------------------------------------------------------

// A storm's time: a second for each 10 events, some minutes at the least.
const kStormMs = Math.max(170000, 100 * Number(process.env.PP_STORM_EVENTS || 0));
const tests = {
  storm: [(t) => stormTest(t, false), kStormMs],
  taps: [(t) => stormTest(t, true), kStormMs],
  suspended: [suspended, 60000],
  storage: [storage, 60000],
  hidden: [hidden, 60000],
  slow: [slow, 90000],
};
const only = process.argv[2];
for (const [name, [fn, timeout]] of Object.entries(tests)) {
  if (!only || only === name) test(name, {timeout: scaled(timeout)}, fn);
}
