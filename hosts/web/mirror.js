// The screen as text, for a screen reader: rows 1 to 24 as text in #rows (code page 737 through
// the program's own glyph table, so Greek reads as Greek), never seen, and what a sighted player
// would notice told in the polite live region #said. The host says with each frame whether a
// row's characters changed; the mirror looks once that frame is on the screen (the next
// animation frame, then a task after it), never while a key is handled, and reads and rewrites
// only the rows the host names.
var Mirror = (function () {
  'use strict';

  var doc = document;
  var kRows = 24,
    kCols = 80;
  // What is told, and when, the program decides (hosts/shared/announcer.hpp), as the terminal's
  // reader mode does: each new screen once it stands still, top to bottom, a question before its
  // count, the count at 10 and 5 seconds only, the verdict before the score, the intro's rain
  // of digits and the player's own typing left out, nothing twice.
  var kSaidKept = 3; // announcements left in the live region, the newest last
  var kLogLength = 256;

  var reader = /** @type {HTMLElement} */ (doc.getElementById('reader'));
  var rowsBox = /** @type {HTMLElement} */ (doc.getElementById('rows')),
    saidBox = /** @type {HTMLElement} */ (doc.getElementById('said'));
  var rowEls = /** @type {HTMLElement[]} */ ([]),
    rowTexts = /** @type {(string | null)[]} */ ([]);
  for (var r = 0; r < kRows; r++) {
    rowEls.push(rowsBox.appendChild(doc.createElement('div')));
    rowTexts.push('');
  }
  var lookDue = false,
    tellTimer = 0;
  var stats = {looks: 0, rows: 0};
  /** @type {{ms: number, lines: string[]}[]} */
  var log = [];

  // A reader's click in the text keeps the focus on the screen.
  reader.addEventListener('mousedown', function (e) {
    e.preventDefault();
  });

  // The glyph of `code` as the mirror writes it: code 255 shows as a blank, and is one.
  /** @param {number} code @returns {string} */
  function textOf(code) {
    var text = Display.glyph(code);
    return text === '\u00a0' ? ' ' : text;
  }

  function lookSoon() {
    if (lookDue) return;
    lookDue = true;
    requestAnimationFrame(function () {
      setTimeout(look, 0);
    });
  }

  // Rewrites the rows whose characters changed; whether any did.
  function readRows() {
    var state = Game.state;
    if (state !== 'running' && state !== 'ended') return false;
    var changed = _pp_web_rows_changed(),
      cells = _pp_web_cells();
    if (changed === 0 || cells === 0) return false;
    stats.looks++;
    var any = false;
    for (var r = 0; r < kRows; r++) {
      if ((changed & (1 << r)) === 0) continue;
      stats.rows++;
      var text = '',
        at = cells + r * kCols * 2;
      for (var c = 0; c < kCols; c++) text += textOf(HEAPU8[at + 2 * c]);
      text = text.replace(/ +$/, '');
      if (text === rowTexts[r]) continue;
      rowTexts[r] = text;
      rowEls[r].textContent = text;
      any = true;
    }
    return any;
  }

  function look() {
    lookDue = false;
    readRows();
    if (Game.state !== 'running' && Game.state !== 'ended') return;
    if (_pp_web_said_look(performance.now()) === 0) return;
    clearTimeout(tellTimer);
    tellTimer = setTimeout(tell, Math.max(0, _pp_web_said_due() - performance.now()));
  }

  // ---- What is told

  function tell() {
    tellTimer = 0;
    var due = _pp_web_said_due();
    if (due < 0) return;
    // A timer may fire a little before its time: what is due is told all the same.
    var text = UTF8ToString(_pp_web_said_tell(Math.max(performance.now(), due)));
    if (text !== '') say(text.replace(/\n$/, '').split('\n'));
  }

  /** @param {string[]} lines */
  function say(lines) {
    // One text node an announcement, its lines in it: a reader gets it whole, in order (lines
    // of their own, each a node, reach Chromium's readers in no fixed order).
    var block = doc.createElement('div');
    block.textContent = lines.join('\n');
    saidBox.appendChild(block);
    while (saidBox.firstChild && saidBox.childNodes.length > kSaidKept)
      saidBox.removeChild(saidBox.firstChild);
    log.push({ms: performance.now(), lines: lines});
    if (log.length > kLogLength) log.shift();
  }

  return {
    lookSoon: lookSoon,
    // A key the program took: a character or Backspace is echoed by the reader as typed.
    /** @param {string} key */
    keyTaken: function (key) {
      if ([...key].length === 1 || key === 'Backspace') _pp_web_said_typed();
    },
    // Whether `el` lies in the screen's text (where a reader's keys land).
    /** @param {EventTarget | null} el */
    holds: function (el) {
      return el instanceof Node && reader.contains(el);
    },
    said: log,
    stats: stats,
    // The cost of one row read and rewritten, with the layout it brings, in ms: every row of
    // the screen `n` times over.
    /** @param {number} n */
    costPerRow: function (n) {
      var t0 = performance.now();
      for (var i = 0; i < n; i++) {
        _pp_web_rows_forget();
        for (var r = 0; r < kRows; r++) rowTexts[r] = null;
        readRows();
        void rowEls[kRows - 1].offsetWidth;
      }
      return (performance.now() - t0) / (n * kRows);
    },
  };
})();
