// A small hook for the tests and the figures (window.propaideia): the program's state, the
// model's screen cell by cell, the frames put, the speaker's log, the mirror, the layout's
// shifts, and the canvas against the rasteriser's frame.
var Hook = (function () {
  'use strict';

  var kWidth = Display.width,
    kHeight = Display.height;
  var g = Display.context;

  // The layout's shifts since navigation, as the browser scores them (those within half a second
  // of the player's input do not count).
  var layoutShift = 0;
  try {
    new PerformanceObserver(function (list) {
      list.getEntries().forEach(function (e) {
        if (!e.hadRecentInput) layoutShift += e.value;
      });
    }).observe({type: 'layout-shift', buffered: true});
  } catch (e) {
    // A browser that does not score layout shifts.
  }

  function cell(row, col) {
    var v = _pp_web_cell((row - 1) * 80 + (col - 1));
    var attr = v >> 8;
    return {
      ch: v & 255,
      attr: attr,
      text: Display.glyph(v & 255),
      fg: attr & 15,
      bg: (attr >> 4) & 7,
      blink: (attr & 128) !== 0,
    };
  }

  var hook = {
    get state() {
      return Game.state;
    },
    get status() {
      return Game.status;
    },
    presents: Display.presents,
    speaker: Speaker.log,
    onPresent: null,
    get audioState() {
      return Speaker.audioState;
    },
    get muted() {
      return Speaker.muted;
    },
    get layoutShift() {
      return layoutShift;
    },
    cell: cell,
    mirror: Mirror,
    // The text of row `row`, columns `from` to `to` (all of it by default).
    rowText: function (row, from, to) {
      var s = '';
      for (var c = from || 1; c <= (to || 80); c++) s += cell(row, c).text;
      return s;
    },
    screenText: function () {
      var rows = [];
      for (var r = 1; r <= 25; r++) rows.push(hook.rowText(r));
      return rows.join('\n');
    },
    cursor: function () {
      return {
        row: _pp_web_cursor(0),
        col: _pp_web_cursor(1),
        visible: _pp_web_cursor(2) !== 0,
        first: _pp_web_cursor(3),
        last: _pp_web_cursor(4),
      };
    },
    // The canvas against the rasteriser's frame drawn afresh at the shown phase.
    compareCanvas: function () {
      var phase = _pp_web_phase();
      var want = new Uint8Array(HEAPU8.buffer, _pp_web_reference(), kWidth * kHeight * 4);
      var got = g.getImageData(0, 0, kWidth, kHeight).data;
      var differing = 0,
        first = null;
      for (var i = 0; i < want.length; i += 4) {
        if (
          got[i] !== want[i] ||
          got[i + 1] !== want[i + 1] ||
          got[i + 2] !== want[i + 2] ||
          got[i + 3] !== want[i + 3]
        ) {
          if (first === null) first = {x: (i / 4) % kWidth, y: Math.floor(i / 4 / kWidth)};
          differing++;
        }
      }
      return {
        differing: differing,
        first: first,
        blinkOn: (phase & 1) !== 0,
        cursorOn: (phase & 2) !== 0,
      };
    },
    newGame: function () {
      Game.newGame();
    },
  };
  window.propaideia = hook;
  return hook;
})();
