// The screen: the program's frames put on the page's canvas, and the glyph table the page reads
// the screen's characters through (the mirror, the test hook). The program calls present
// through library_web.js.
var Display = (function () {
  'use strict';

  var kWidth = 720,
    kHeight = 400;

  var canvas = /** @type {HTMLCanvasElement} */ (document.getElementById('screen'));
  // Desynchronized: the canvas's changes reach the screen without a trip through the page's
  // compositor, which more than halves what a blink costs.
  var g = /** @type {CanvasRenderingContext2D} */ (
    canvas.getContext('2d', {alpha: false, desynchronized: true})
  );
  var presents = {count: 0, first: /** @type {number | null} */ (null)};

  /**
   * @param {number} frame the frame's address in the program's memory
   * @param {number} x @param {number} y @param {number} w @param {number} h the changed region
   * @param {boolean} textChanged whether a row's characters changed
   */
  function present(frame, x, y, w, h, textChanged) {
    if (textChanged) Mirror.lookSoon();
    if (w === 0) return;
    // Put straight from the program's memory: the frame's rows that hold the changed region,
    // seen in place, and of them the region alone drawn. No copy, and no garbage of up to
    // 1.1 MB a frame; a blink still moves a few kilobytes only.
    var memory = /** @type {ArrayBuffer} */ (HEAPU8.buffer); // never shared: one thread
    var rows = new Uint8ClampedArray(memory, frame + y * kWidth * 4, h * kWidth * 4);
    g.putImageData(new ImageData(rows, kWidth, h), 0, y, x, 0, w, h);
    var now = performance.now();
    presents.count++;
    if (presents.first === null) presents.first = now;
    if (Hook.onPresent) Hook.onPresent(now);
  }

  // The glyph of `code` as the program's table has it.
  /** @type {string[] | null} */
  var glyphs = null;
  /** @param {number} code @returns {string} */
  function glyph(code) {
    if (glyphs === null) {
      glyphs = [];
      for (var c = 0; c < 256; c++) glyphs.push(String.fromCodePoint(_pp_web_glyph(c)));
    }
    return glyphs[code];
  }

  return {
    width: kWidth,
    height: kHeight,
    canvas: canvas,
    context: g,
    presents: presents,
    present: present,
    glyph: glyph,
  };
})();
