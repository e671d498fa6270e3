// The browser host's calls into the page (declared in web_host.cpp). They hand over to the
// page's scripts through Page (page.js), which own the canvas, the keys, the sound and the test
// hook.
mergeInto(LibraryManager.library, {
  pp_js_present: function (frame, x, y, w, h, textChanged) {
    Page.present(frame, x, y, w, h, textChanged !== 0);
  },

  // The one call that suspends the program (listed in ASYNCIFY_IMPORTS): the page's events run
  // until Page.wait's wake-up, whose reason the program receives as the result.
  pp_js_wait: function (untilMs, wakeOnInput) {
    return Asyncify.handleSleep(function (wakeUp) {
      Page.wait(untilMs, wakeOnInput !== 0, wakeUp);
    });
  },

  pp_js_speaker: function (kind, start, divisor, sound, tail, startMs, soundEndMs, endMs) {
    Page.speaker(kind, start, divisor, sound, tail, startMs, soundEndMs, endMs);
  },

  pp_js_game: function (running, status) {
    Page.game(running !== 0, status);
  },
});
