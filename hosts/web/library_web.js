// The browser host's calls into the page (declared in web_host.cpp). They hand over to the
// page's scripts through Page (page.js), which own the canvas, the keys, the sound and the test
// hook.
mergeInto(LibraryManager.library, {
  /**
   * @param {number} frame @param {number} x @param {number} y @param {number} w @param {number} h
   * @param {number} textChanged
   */
  pp_js_present: function (frame, x, y, w, h, textChanged) {
    Page.present(frame, x, y, w, h, textChanged !== 0);
  },

  // Only where the program can suspend: the build that reads its call graph links it without
  // asyncify (ASYNCIFY is emscripten's setting, seen as this file is read at link time).
  pp_js_wait__deps: ASYNCIFY ? ['$ppOuterExports'] : [],
  // The one call that suspends the program (listed in ASYNCIFY_IMPORTS): the page's events run
  // until Page.wait's wake-up, whose reason the program receives as the result.
  /** @param {number} untilMs @param {number} wakeOnInput */
  pp_js_wait: function (untilMs, wakeOnInput) {
    return Asyncify.handleSleep(function (/** @type {(why: number) => void} */ wakeUp) {
      Page.wait(untilMs, wakeOnInput !== 0, wakeUp);
    });
  },

  /**
   * @param {number} kind @param {number} start @param {number} divisor @param {number} sound
   * @param {number} tail @param {number} startMs @param {number} soundEndMs @param {number} endMs
   */
  pp_js_speaker: function (kind, start, divisor, sound, tail, startMs, soundEndMs, endMs) {
    Page.speaker(kind, start, divisor, sound, tail, startMs, soundEndMs, endMs);
  },

  /** @param {number} running @param {number} status */
  pp_js_game: function (running, status) {
    Page.game(running !== 0, status);
  },

  // The program's exports as the loader calls them. Asyncify keeps a stack of the exports
  // called from JavaScript: its bottom is the call that an unwind ends in and that a rewind
  // calls again (main). The program's calls back into its own exports from inside (the
  // exception wrappers' stack saves and table calls, thousands of them before the first frame)
  // never change that bottom, and go straight through here instead of each being pushed and
  // popped around a try.
  $ppOuterExports__deps: ['$Asyncify'],
  $ppOuterExports__postset: 'Asyncify.instrumentWasmExports = ppOuterExports;',
  /** @param {Record<string, unknown>} exports @returns {Record<string, unknown>} */
  $ppOuterExports: function (exports) {
    /** @type {Record<string, unknown>} */
    var made = {};
    Object.keys(exports).forEach(function (name) {
      var f = exports[name];
      if (typeof f !== 'function') {
        made[name] = f;
        return;
      }
      var call = /** @type {Function} */ (f);
      made[name] = function () {
        var calls = Asyncify.exportCallStack;
        if (calls.length > 0) return call.apply(null, arguments);
        calls.push(name);
        try {
          return call.apply(null, arguments);
        } finally {
          if (!ABORT) {
            calls.pop();
            Asyncify.maybeStopUnwind();
          }
        }
      };
    });
    return made;
  },
});
