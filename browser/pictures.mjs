// The README's pictures of the page: a quiz question on a phone held sideways and on an upright
// tablet, in Chromium's device emulation, reached by taps as a player reaches it.
//
//   node browser/pictures.mjs [DIR]      (DIR defaults to docs/screenshots; the page: build-web)
import {resolve} from 'node:path';

import {devices, launch, openPage, serve, tapKey, toMenu, until, untilText} from './harness.mjs';

const dir = resolve(process.argv[2] || new URL('../docs/screenshots', import.meta.url).pathname);
const pictures = {'page-phone.png': 'phone sideways', 'page-tablet.png': 'tablet upright'};

const server = await serve();
const browser = await launch();
try {
  for (const [file, device] of Object.entries(pictures)) {
    const page = await openPage(browser, server.url, devices[device]);
    await toMenu(page, device, 'Μαρία');
    await tapKey(page, '3');
    await until(
      page,
      'a question',
      (h) => h.cell(12, 31).text >= '2' && h.cell(12, 41).text >= '2',
    );
    // The product typed, not yet entered; nothing on the question's screen blinks.
    const product = await page.evaluate(
      () =>
        Number(window.propaideia.cell(12, 31).text) * Number(window.propaideia.cell(12, 41).text),
    );
    for (const d of String(product)) await tapKey(page, d);
    await untilText(page, 12, 50, String(product));
    await page.screenshot({path: resolve(dir, file)});
    await page.context().close();
  }
} finally {
  await browser.close();
  await server.close();
}
