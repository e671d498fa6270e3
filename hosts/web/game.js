// The program's run as the page sees it: whether a game runs, has ended or failed; the one
// place the program sleeps (wait, which the page's events wake: a timer, a key the program took,
// the new-game button, the tab shown again); the new-game button; and the failure of the page
// itself.
var Game = (function () {
  'use strict';

  // Why a wait ended, as web_host.cpp reads it.
  var kWokeTime = 0,
    kWokeInput = 1,
    kWokeNewGame = 2,
    kWokeShown = 3;

  var doc = document;
  var canvas = Display.canvas;
  var typing = /** @type {HTMLInputElement} */ (doc.getElementById('typing'));
  var newGameButton = /** @type {HTMLButtonElement} */ (doc.getElementById('newgame'));
  var note = /** @type {HTMLElement} */ (doc.getElementById('note'));

  var state = 'loading',
    exitStatus = null;
  var waiter = null;

  function wait(untilMs, wakeOnInput, wakeUp) {
    var w = {wakeUp: wakeUp, wakeOnInput: wakeOnInput, timer: 0};
    waiter = w;
    if (untilMs >= 0) {
      var delay = Math.max(0, Math.ceil(untilMs - performance.now()));
      w.timer = setTimeout(function () {
        wake(kWokeTime);
      }, delay);
    }
  }

  function wake(why) {
    var w = waiter;
    if (w === null) return;
    waiter = null;
    clearTimeout(w.timer);
    w.wakeUp(why);
  }

  // A tab that comes back brings its screen up to date at once; while it was hidden, throttled
  // timers woke the program late, but its clock counted every tick that passed.
  doc.addEventListener('visibilitychange', function () {
    if (doc.visibilityState === 'visible') wake(kWokeShown);
  });

  // A key the program took: a wait that ends on input ends.
  function keyTaken() {
    if (waiter !== null && waiter.wakeOnInput) wake(kWokeInput);
  }

  function game(running, status) {
    state = running ? 'running' : 'ended';
    exitStatus = running ? null : status;
    newGameButton.hidden = running;
    // Keys reach the page wherever the focus is; the device's keyboard, if up, stays up while a
    // game runs, and goes at its end, which would leave the bar and its button out of sight
    // (and out of the focus's reach) while it was up.
    if (!running) {
      if (doc.activeElement === typing) typing.blur();
      newGameButton.focus();
    } else if (doc.activeElement !== typing) {
      canvas.focus();
    }
    Layout.refit();
  }
  newGameButton.addEventListener('click', function () {
    if (state === 'ended') wake(kWokeNewGame);
  });

  // A failure of the page itself (the program could not load, or broke): say so, and offer to
  // load it again. A browser that has WebAssembly switched off (a locked-down one) or refuses to
  // compile it (a page served under a content security policy that forbids it) gets a line of
  // its own, and no button: loading again cannot help there.
  Module.onAbort = function (what) {
    state = 'failed';
    note.hidden = false;
    if (typeof WebAssembly !== 'object' || what instanceof WebAssembly.CompileError) {
      note.textContent =
        'Η Προπαιδεία δεν μπορεί να τρέξει εδώ: ' + 'ο φυλλομετρητής δεν επιτρέπει WebAssembly.';
      return;
    }
    newGameButton.hidden = false;
    newGameButton.onclick = function () {
      location.reload();
    };
    Layout.refit();
  };

  return {
    get state() {
      return state;
    },
    get status() {
      return exitStatus;
    },
    wait: wait,
    keyTaken: keyTaken,
    game: game,
    newGame: function () {
      newGameButton.click();
    },
  };
})();
