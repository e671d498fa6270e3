// The served page in the other engines: Firefox ESR (through WebDriver BiDi) and WebKitGTK,
// Safari's engine (through its WebDriver), each skipped (exit status 77) where it is not
// installed. From the intro to the menu, the canvas against the rasteriser in both phases of the
// blink, the menu's sweep of ten tones five times over, each tone placed started whole and ahead
// of the audio clock by the page's lead (the lead each kept is printed, and the tones a late wake
// left out as over), and the farewell to its end.
//
//   node tests/web/engines_test.mjs [firefox|webkit]   (CTest label web)
//
// PP_WEB_SITE names the page's folder (default build-web); PP_FIREFOX, PP_WEBKIT_DRIVER and
// PP_MINIBROWSER the browsers.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {
  kCredit,
  leadsKept,
  scaled,
  serve,
  toMenu,
  until,
  untilText,
} from '../../browser/harness.mjs';
import {firefox, runsHere, webkit} from '../../browser/engines.mjs';
import {expectCanvasInPhases} from './page_test.mjs';

const kSweeps = 5;

async function inEngine(engine) {
  const server = await serve();
  const {page, close} = await engine.open(server.url);
  try {
    await untilText(page, 24, 50, kCredit, 30000); // a slower engine's first start
    await toMenu(page, 'laptop', 'Σοφία');
    await expectCanvasInPhases(page, 'the menu', [{blinkOn: true}, {blinkOn: false}]);

    const {kept, left} = await leadsKept(page, kSweeps);
    console.log(
      `${engine.name}: the sweep's first tone ahead of the audio clock, of the ` +
        `page's 20 ms lead: ${kept.map((k) => (k * 1000).toFixed(1)).join(', ')} ms; ` +
        `tones left out as over (a late wake): ${left.join(', ')}`,
    );
    // Each sweep started ahead of the audio clock, so that its first tone sounds whole. How much
    // of the 20 ms lead is left depends on how long the engine took to start the tone (its
    // audio clock runs on while a node is made and connected, and on a busy machine between
    // any two lines): a sweep that finds more than half of it spent makes the page grow its lead,
    // and the next sweep keeps more than half.
    const ms = kept.map((k) => (k * 1000).toFixed(1)).join(', ');
    for (const k of kept) assert.ok(k > 0, `the lead kept: ${ms} ms`);
    for (let i = 1; i < kept.length; ++i)
      if (kept[i - 1] < 0.01) assert.ok(kept[i] >= 0.01, `the lead grown: ${ms} ms`);

    await page.keyboard.press('0');
    await untilText(page, 12, 20, 'Σε περιμένω να ξαναπαίξουμε Σοφία ....');
    await until(page, 'the end', (h) => h.state === 'ended', undefined, 20000);
    assert.equal(await page.evaluate(() => window.propaideia.status), 0);
    assert.deepEqual(await page.problems, [], 'the page reported no errors');
  } finally {
    await close();
    await server.close();
  }
}

const engines = {firefox, webkit};
const only = process.argv[2];
for (const [name, engine] of Object.entries(engines)) {
  if (only && only !== name) continue;
  if (await runsHere(engine, Boolean(only)))
    test(name, {timeout: scaled(200000)}, () => inEngine(engine));
}
