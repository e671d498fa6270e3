// The keys: the keyboard's, the device's keyboard on a touch screen through the hidden text
// field, and the on-page keys, each handed to the program (_pp_web_key) while a game runs. A key
// or a tap is also the player's act that lets the sound start (speaker.js).
(function () {
  'use strict';

  var doc = document;
  var canvas = Display.canvas;
  var typing = /** @type {HTMLInputElement} */ (doc.getElementById('typing'));

  /** @param {string} s @returns {number} the address of `s` in UTF-8 on the program's stack */
  function utf8OnStack(s) {
    var n = lengthBytesUTF8(s) + 1;
    var p = stackAlloc(n);
    stringToUTF8(s, p, n);
    return p;
  }

  // Hands a key to the program; whether it took it.
  /**
   * @param {string} key the key's value (KeyboardEvent.key) @param {string} code its place
   * @param {number} modifiers Shift 1, Control 2, Alt 4, Meta 8 @returns {boolean}
   */
  function sendKey(key, code, modifiers) {
    if (Game.state !== 'running') return false;
    var sp = stackSave();
    var taken = _pp_web_key(utf8OnStack(key), utf8OnStack(code), modifiers);
    stackRestore(sp);
    if (taken) {
      Mirror.keyTaken(key);
      Game.keyTaken();
    }
    return taken !== 0;
  }

  window.addEventListener('keydown', function (e) {
    Speaker.start(true);
    // A screen reader's own keys, pressed while it reads the screen's text, are not the game's.
    if (e.isComposing || Mirror.holds(e.target)) return;
    // Tab moves the focus, out of the screen too, as everywhere on a page: a screen reader's
    // user leaves the game that way.
    if (e.key === 'Tab') return;
    var modifiers =
      (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0);
    if (sendKey(e.key, e.code || '', modifiers)) e.preventDefault();
    if (e.target === typing && e.key === 'Enter') typing.blur();
  });

  // A touch screen: a tap on the screen brings up the device's keyboard through the hidden text
  // field, whose typing is forwarded character by character, for the name; Enter on it puts the
  // keyboard away again. The on-page keys give everything else.
  // On the click, which comes after the mouse events a tap makes (their mousedown would give the
  // focus to the canvas again).
  var lastPointer = 'mouse';
  canvas.addEventListener('pointerdown', function (e) {
    lastPointer = e.pointerType;
  });
  canvas.addEventListener('click', function () {
    Speaker.start(true);
    if (lastPointer === 'mouse') return;
    typing.focus({preventScroll: true});
  });

  typing.addEventListener('beforeinput', function (e) {
    var key =
      e.inputType === 'deleteContentBackward'
        ? 'Backspace'
        : e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph'
          ? 'Enter'
          : null;
    if (key !== null) {
      sendKey(key, '', 0);
      e.preventDefault();
      if (key === 'Enter') typing.blur();
    }
  });
  typing.addEventListener('input', function () {
    var text = typing.value;
    typing.value = '';
    for (var ch of text) sendKey(ch, '', 0);
  });

  // The on-page keys: a key as the keyboard's, the moment the finger comes down (not on the
  // click, which waits for the finger to lift), shown pressed until it lifts. Kept from taking
  // the focus. A click with no pointer behind it (a screen reader's) presses it too.
  /** @param {HTMLButtonElement} b */
  var onPageKey = function (b) {
    var press = function () {
      Speaker.start(true);
      sendKey(/** @type {string} */ (b.dataset.key), '', 0);
    };
    var lift = function () {
      b.classList.remove('down');
    };
    b.addEventListener('pointerdown', function (e) {
      e.preventDefault();
      b.classList.add('down');
      press();
    });
    b.addEventListener('pointerup', lift);
    b.addEventListener('pointercancel', lift);
    b.addEventListener('pointerleave', lift);
    b.addEventListener('contextmenu', function (e) {
      e.preventDefault();
    });
    b.addEventListener('click', function (e) {
      if (e.detail === 0) press();
    });
  };
  Array.prototype.forEach.call(doc.querySelectorAll('#keys button'), onPageKey);
})();
