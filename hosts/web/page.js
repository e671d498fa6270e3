// The page around the program: the canvas, the keyboard, the on-page keys, the screen as text
// for a screen reader, the speaker on WebAudio, the new-game and mute buttons, the service
// worker, and a small hook for tests (window.propaideia). The layout is index.html's own
// (Layout), made before this loads. The program calls in through library_web.js; the page calls
// the program's exports (_pp_web_*) only while it sleeps.
var Page = (function () {
  'use strict';

  var kWidth = 720,
    kHeight = 400;
  var kPit = 1193182;
  // Why a wait ended, as web_host.cpp reads it.
  var kWokeTime = 0,
    kWokeInput = 1,
    kWokeNewGame = 2,
    kWokeShown = 3;
  // Sound: how far ahead of the audio clock a stretch of tones starts (at first, and at most,
  // when a slow device makes it grow), and how loud it is.
  var kLead = 0.02,
    kMostLead = 0.1,
    kVolume = 0.2;
  // How late a stretch that waited for the audio context may start as a whole; later than that
  // it goes on at the step clock's moment. How far apart the two clocks may move before the
  // anchor between them is taken again (more than the lateness allowed). How many entries wait
  // for the context at most.
  var kLateMs = 250,
    kDrift = 0.5,
    kMostWaiting = 64;
  // How long a context may take to start after a key before the page says sound is blocked.
  var kStuckMs = 2000;
  var kLogLength = 4096;

  var doc = document;
  var canvas = doc.getElementById('screen');
  // Desynchronized: the canvas's changes reach the screen without a trip through the page's
  // compositor, which more than halves what a blink costs.
  var g = canvas.getContext('2d', {alpha: false, desynchronized: true});
  var typing = doc.getElementById('typing');
  var muteButton = doc.getElementById('mute');
  var noSoundLine = doc.getElementById('nosound');
  var newGameButton = doc.getElementById('newgame');
  var note = doc.getElementById('note');

  var state = 'loading',
    exitStatus = null;
  var waiter = null;
  var presents = {count: 0, first: null};
  var speakerLog = [];

  // ---- The screen ------------------------------------------------------------------------------

  function present(frame, x, y, w, h, textChanged) {
    if (textChanged) Mirror.lookSoon();
    if (w === 0) return;
    // Only the changed region is copied out of the program's memory and put: a blink moves a
    // few kilobytes, not the whole frame of 1.1 MB.
    var part = new ImageData(w, h),
      rowBytes = w * 4;
    for (var r = 0; r < h; r++) {
      var from = frame + ((y + r) * kWidth + x) * 4;
      part.data.set(HEAPU8.subarray(from, from + rowBytes), r * rowBytes);
    }
    g.putImageData(part, x, y);
    var now = performance.now();
    presents.count++;
    if (presents.first === null) presents.first = now;
    if (hook.onPresent) hook.onPresent(now);
  }

  // ---- Sleeping --------------------------------------------------------------------------------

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

  // ---- Keys ------------------------------------------------------------------------------------

  function utf8OnStack(s) {
    var n = lengthBytesUTF8(s) + 1;
    var p = stackAlloc(n);
    stringToUTF8(s, p, n);
    return p;
  }

  // Hands a key to the program; whether it took it.
  function sendKey(key, code, modifiers) {
    if (state !== 'running') return false;
    var sp = stackSave();
    var taken = _pp_web_key(utf8OnStack(key), utf8OnStack(code), modifiers);
    stackRestore(sp);
    if (taken) Mirror.keyTaken(key);
    if (taken && waiter !== null && waiter.wakeOnInput) wake(kWokeInput);
    return taken !== 0;
  }

  window.addEventListener('keydown', function (e) {
    startSound(true);
    // A screen reader's own keys, pressed while it reads the screen's text, are not the game's.
    if (e.isComposing || Mirror.holds(e.target)) return;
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
    startSound(true);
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
  Array.prototype.forEach.call(doc.querySelectorAll('#keys button'), function (b) {
    var press = function () {
      startSound(true);
      sendKey(b.dataset.key, '', 0);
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
  });

  // ---- The screen as text ----------------------------------------------------------------------

  // For a screen reader: rows 1 to 24 as text in #rows (code page 737 through the program's own
  // glyph table, so Greek reads as Greek), never seen, and what a sighted player would notice
  // told in the polite live region #said. The host says with each frame whether a row's
  // characters changed; the mirror looks once that frame is on the screen (the next animation
  // frame, then a task after it), never while a key is handled, and reads and rewrites only the
  // rows the host names.
  var Mirror = (function () {
    var kRows = 24,
      kCols = 80;
    // A change is told once the screen has been still this long (a sighted player reads a screen
    // once it stops moving: the intro spells its title letter by letter, a message stands a
    // second), or after kLongestMs of steady change.
    var kQuietMs = 250,
      kLongestMs = 3000;
    // The quiz's countdown is told at 10 and at 5 seconds left, not every second: a count read
    // out each second would talk over the question and over the player's own typed digits, and
    // leave no quiet to think in. Half the time gone is a reminder with time enough to answer;
    // 5 seconds is the last call. It is told with the question too, when a question is drawn.
    var kToldCounts = [10, 5];
    var kCountdown = /(\d+) δευτερόλεπτα/;
    // The intro's credit line: once it shows, the intro tells its title and credit, not its
    // rain of digits.
    var kCredit = 'Από τον Ψηφιοπλαστουργίδη';
    // A change of more lines than this (the table's twenty rows) tells its first line and where
    // the rest is.
    var kMostLines = 12;
    var kSaidKept = 3; // announcements left in the live region, the newest last
    var kLogLength = 256;

    var reader = doc.getElementById('reader');
    var rowsBox = doc.getElementById('rows'),
      saidBox = doc.getElementById('said');
    var rowEls = [],
      rowTexts = [];
    for (var r = 0; r < kRows; r++) {
      rowEls.push(rowsBox.appendChild(doc.createElement('div')));
      rowTexts.push('');
    }
    var told = rowTexts.slice(); // the rows as they stood when last told
    var typed = 0; // characters and Backspaces the program took since then
    var lookDue = false,
      quietTimer = 0,
      firstChange = 0;
    var stats = {looks: 0, rows: 0};
    var log = [];

    // A reader's click in the text keeps the focus on the screen.
    reader.addEventListener('mousedown', function (e) {
      e.preventDefault();
    });

    // The glyph of `code` as the mirror writes it: code 255 shows as a blank, and is one.
    function textOf(code) {
      var text = glyph(code);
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
      if (!readRows()) return;
      var now = performance.now();
      if (quietTimer === 0) firstChange = now;
      clearTimeout(quietTimer);
      quietTimer = setTimeout(tell, now - firstChange >= kLongestMs ? 0 : kQuietMs);
    }

    // ---- What is told

    function tell() {
      quietTimer = 0;
      var rows = [];
      for (var r = 0; r < kRows; r++)
        if (rowTexts[r] !== told[r]) rows.push({row: r + 1, text: rowTexts[r], was: told[r]});
      var lines = linesOf(rows, typed);
      told = rowTexts.slice();
      typed = 0;
      if (lines.length > 0) say(lines);
    }

    // What a sighted player would notice in the rows that changed, as lines to say.
    function linesOf(rows, typed) {
      if (rows.length === 0) return [];
      var last = rows[rows.length - 1];
      if (last.row === kRows && last.text.indexOf(kCredit) >= 0)
        return [readable(rowTexts[11].slice(17, 67)), readable(last.text.slice(47))];
      var items = [],
        labelRows = {},
        count = null;
      rows.forEach(function (row) {
        var text = readable(row.text);
        if (!/[0-9A-Za-z\u0386-\u03ce]/.test(text)) return; // blank, or lines and frames only
        var m = kCountdown.exec(text);
        if (m) {
          count = {row: row.row, n: Number(m[1])};
          items.push({row: row.row, text: text});
          return;
        }
        // The player's own typing, a cell a key: the reader echoes the keys itself.
        if (typed > 0 && cellsChanged(row) <= typed) return;
        if (isNumbers(text)) {
          // Numbers under their labels (the quiz's score): each said with its label; other
          // numbers alone (the intro's rain, the ladder's scales) say nothing.
          var pairs = labelled(row.row);
          if (pairs !== null) {
            labelRows[pairs.row] = true;
            items.push({row: row.row, text: pairs.text});
          }
          return;
        }
        items.push({row: row.row, text: text});
      });
      items = items.filter(function (item) {
        return !labelRows[item.row];
      });
      if (count !== null && items.length === 1 && kToldCounts.indexOf(count.n) < 0) return [];
      var lines = items.map(function (item) {
        return item.text;
      });
      if (lines.length > kMostLines)
        lines = [lines[0], 'Και άλλες ' + (lines.length - 1) + ' γραμμές στο κείμενο της οθόνης.'];
      return lines;
    }

    function cellsChanged(row) {
      var n = 0;
      for (var c = 0; c < kCols; c++) if ((row.text[c] || ' ') !== (row.was[c] || ' ')) n++;
      return n;
    }

    // The runs of text that stand apart by two blanks or more, each with its first column.
    function runs(text) {
      var out = [],
        re = /\S+(?: \S+)*/g,
        m;
      while ((m = re.exec(text)) !== null)
        out.push({at: m.index, end: m.index + m[0].length, text: m[0]});
      return out;
    }

    var kNumber = /^[-+]?(\d+\.?\d*|\.\d+)(E[-+]?\d+)?$/;
    function isNumbers(text) {
      return text.split(' ').every(function (t) {
        return kNumber.test(t);
      });
    }

    // The numbers of row `r` with the labels above them ("ΣΩΣΤΕΣ 1"), from the nearest row with
    // letters within three rows up, when each number stands under one label; else null.
    function labelled(r) {
      for (var up = r - 1; up >= Math.max(1, r - 3); up--) {
        var labels = runs(rowTexts[up - 1]);
        if (
          !labels.some(function (l) {
            return /[A-Za-z\u0386-\u03ce]/.test(l.text);
          })
        )
          continue;
        var numbers = runs(rowTexts[r - 1]);
        if (numbers.length !== labels.length) return null;
        var pairs = [];
        for (var i = 0; i < numbers.length; i++) {
          var n = numbers[i],
            l = labels[i];
          if (n.end < l.at - 2 || n.at > l.end + 2) return null;
          pairs.push(readable(l.text) + ' ' + n.text.trim());
        }
        return {row: up, text: pairs.join(', ')};
      }
      return null;
    }

    // A row as it is best said: lines and frames left out, letters spelled out with blanks
    // between them ("Λ Α Θ Ο Σ", the title's "Π   Ρ   Ο") made one word, one blank between words,
    // and the x of a product the sign of one.
    function readable(text) {
      var words = [],
        re = /\S+/g,
        m;
      text = text.replace(/[\u2500-\u259f]/g, ' ');
      while ((m = re.exec(text)) !== null) words.push({at: m.index, text: m[0]});
      var out = [];
      for (var i = 0; i < words.length;) {
        var j = i;
        if (isLetter(words[i].text) && i + 1 < words.length) {
          var gap = words[i + 1].at - words[i].at - 1;
          while (
            gap <= 3 &&
            j + 1 < words.length &&
            isLetter(words[j + 1].text) &&
            words[j + 1].at - words[j].at - 1 === gap
          )
            j++;
        }
        out.push(
          words
            .slice(i, j + 1)
            .map(function (w) {
              return w.text;
            })
            .join(''),
        );
        i = j + 1;
      }
      return out.join(' ').replace(/(\d) x (?=[-+.\d])/g, '$1 × ');
    }

    function isLetter(word) {
      return word.length === 1 && /[A-Za-z\u0386-\u03ce]/.test(word);
    }

    function say(lines) {
      // One block an announcement, a line each of its lines.
      var block = doc.createElement('div');
      lines.forEach(function (line) {
        block.appendChild(doc.createElement('div')).textContent = line;
      });
      saidBox.appendChild(block);
      while (saidBox.childNodes.length > kSaidKept) saidBox.removeChild(saidBox.firstChild);
      log.push({ms: performance.now(), lines: lines});
      if (log.length > kLogLength) log.shift();
    }

    return {
      lookSoon: lookSoon,
      // A key the program took: a character or Backspace is echoed by the reader as typed.
      keyTaken: function (key) {
        if ([...key].length === 1 || key === 'Backspace') typed++;
      },
      // Whether `el` lies in the screen's text (where a reader's keys land).
      holds: function (el) {
        return el instanceof Node && reader.contains(el);
      },
      said: log,
      stats: stats,
      // The cost of one row read and rewritten, with the layout it brings, in ms: every row of
      // the screen `n` times over.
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

  // ---- The speaker -----------------------------------------------------------------------------

  var audio = null,
    master = null;
  var muted = false;
  var soundRefused = false;
  try {
    muted = localStorage.getItem('propaideia.mute') === '1';
  } catch (e) {
    // No storage (a private window, a file page, storage switched off or full): the choice lasts
    // for this visit only.
  }
  var live = []; // the tones scheduled on the audio clock, in order: {osc, start, stop, entry}
  var anchor = null; // one moment on both clocks: {audio: seconds, ms: performance.now()}
  var soundEnd = 0; // on the audio clock, when what was scheduled has played out
  var waiting = []; // entries that came while the audio context was not running
  var lead = kLead; // how far ahead of the audio clock a stretch starts; grows on a slow device
  var resuming = false;
  var sleeping = false; // the page itself is putting the context to sleep
  var idleTimer = 0;
  var acted = false; // a key or a tap has been seen: the browser may let the sound start
  var stuckTimer = 0;

  // The audio context may start only once the player has acted on the page: it is made by the
  // first key or tap (`byPlayer`), or the first tone, should the browser allow it. From then on
  // it runs only while there is something to play, since a running one keeps the browser's
  // audio threads busy even in silence.
  function startSound(byPlayer) {
    if (byPlayer) acted = true;
    if (audio !== null) {
      // One the browser stopped (see stateChanged) is asked again on the player's key.
      if (byPlayer && waiting.length > 0) resume();
      return;
    }
    if (soundRefused) return;
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try {
      audio = new Context();
    } catch (e) {
      // Refused (a browser or a policy that blocks sound on this page): the game plays on silent.
      soundRefused = true;
      showSoundBlocked(true);
      return;
    }
    master = audio.createGain();
    master.gain.value = muted ? 0 : kVolume;
    master.connect(audio.destination);
    audio.addEventListener('statechange', stateChanged);
    resume();
    sleepWhenIdle();
  }

  function resume() {
    if (resuming || audio.state === 'running' || audio.state === 'closed') return;
    resuming = true;
    // Before the player has acted a browser may hold the context back, as it should; after a key
    // or a tap one that still will not start is one that blocks sound here.
    clearTimeout(stuckTimer);
    if (acted)
      stuckTimer = setTimeout(function () {
        showSoundBlocked(true);
      }, kStuckMs);
    audio.resume().then(
      function () {
        resuming = false;
        clearTimeout(stuckTimer);
        if (audio.state === 'running') flush();
      },
      function () {
        resuming = false;
        clearTimeout(stuckTimer);
        showSoundBlocked(true);
      },
    );
  }

  // The context runs (again): what waited for it is put on the audio clock.
  function flush() {
    showSoundBlocked(false);
    var entries = waiting;
    waiting = [];
    entries.forEach(play);
    sleepWhenIdle();
  }

  // The browser may stop a running context by itself (another app takes the sound, a call
  // comes, the device sleeps: "suspended", or Safari's "interrupted"), and start it again later
  // or leave that to the page. The tones on its stopped clock would then all sound late, when
  // it runs again: they are taken off it and wait with what comes meanwhile, and when it runs
  // again the sound goes on at the step clock's moment (play), what is over left out. The page
  // asks for it again on the next tone or key.
  function stateChanged() {
    if (audio.state === 'running') {
      if (!resuming) flush();
      return;
    }
    clearTimeout(idleTimer);
    var now = audio.currentTime;
    var cut = [];
    live.forEach(function (t) {
      if (t.stop <= now) return;
      t.osc.onended = null;
      t.osc.disconnect();
      cut.push(t.entry);
    });
    live = [];
    anchor = null;
    waiting = cut.concat(waiting);
    // A tone that came as the page put the context to sleep: it is woken again at once.
    if (sleeping && waiting.length > 0 && audio.state !== 'closed') resume();
    sleeping = false;
  }

  function sleepWhenIdle() {
    clearTimeout(idleTimer);
    if (audio === null || audio.state !== 'running') return;
    var left = Math.max(0, soundEnd - audio.currentTime);
    idleTimer = setTimeout(
      function () {
        if (!resuming && waiting.length === 0 && audio.currentTime >= soundEnd) {
          sleeping = true;
          audio.suspend();
        } else {
          sleepWhenIdle();
        }
      },
      left * 1000 + 500,
    );
  }

  // The audio moment of a moment on the page's clock. A stretch of sound keeps one anchor, so
  // that its tones lie exactly as their steps do; a new one is taken when all has played out,
  // so that the two clocks cannot drift apart over a long visit, and when they did (an audio
  // clock that stood while the page's went on). A stretch that had to wait for the context a
  // little (kLateMs at most: the context waking from its idle sleep) starts late as a whole, its
  // steps kept; one that waited longer goes on at the step clock's moment, and what of it is
  // over by then is not played, so that sound held back never comes as a burst.
  function audioAt(ms) {
    return anchor.audio + (ms - anchor.ms) / 1000;
  }

  function speaker(kind, start, divisor, sound, tail, startMs, soundEndMs, endMs) {
    var entry = {
      kind: kind === 1 ? 'silence' : 'tone',
      start: start,
      divisor: divisor,
      sound: sound,
      tail: tail,
      hz: divisor > 36 ? kPit / divisor : 0,
      audio: null,
      startMs: startMs,
      soundEndMs: soundEndMs,
      endMs: endMs,
    };
    speakerLog.push(entry);
    if (speakerLog.length > kLogLength) speakerLog.shift();
    if (muted) return;
    // A silence with nothing to silence: no need to wake the context for it.
    if (entry.kind === 'silence' && live.length === 0 && waiting.length === 0) return;
    if (audio === null) startSound();
    if (audio === null) return;
    if (audio.state !== 'running' || resuming) {
      // Kept till the context runs; a context the browser holds back (no key pressed yet) or has
      // stopped would let them pile up, so what is over goes, and the oldest past a limit.
      if (waiting.length >= kMostWaiting) waiting = waiting.filter(notOver);
      if (waiting.length >= kMostWaiting) waiting.shift();
      waiting.push(entry);
      resume();
      return;
    }
    play(entry);
    sleepWhenIdle();
  }

  // Whether an entry could still be heard, placed now.
  function notOver(entry) {
    return entry.kind === 'silence' || entry.endMs >= performance.now() - kLateMs;
  }

  function play(entry) {
    var nowMs = performance.now();
    if (entry.kind === 'silence') {
      // What sounds stops at once, what was to come never starts.
      if (anchor === null) return; // nothing placed since the context last ran
      var cut = Math.max(audioAt(entry.startMs), audio.currentTime);
      live.forEach(function (t) {
        if (t.start >= cut) t.osc.disconnect();
        else if (t.stop > cut) t.osc.stop(cut);
      });
      live = [];
      soundEnd = cut;
      entry.audio = {cut: cut};
      return;
    }
    var late = nowMs - entry.startMs;
    if (late > kLateMs && entry.soundEndMs <= nowMs) return; // over: not played late
    var osc = null;
    if (entry.divisor > 36) {
      osc = audio.createOscillator();
      osc.type = 'square';
      osc.frequency.value = entry.hz;
      osc.connect(master);
    }
    // The audio clock read once the oscillator is made and connected: on a slow device (or
    // engine) that takes milliseconds, in which the audio clock moves on, and the lead read
    // before would be partly spent before the tone is started.
    var now = audio.currentTime;
    if (anchor === null || now >= soundEnd || Math.abs(audioAt(nowMs) - now - lead) > kDrift) {
      anchor = {audio: now + lead, ms: late <= kLateMs ? entry.startMs : nowMs};
    }
    var t0 = audioAt(entry.startMs),
      t1 = audioAt(entry.soundEndMs);
    if (late > kLateMs) {
      // Going on at the step clock's moment: what is left of it.
      t0 = Math.max(t0, now + lead);
    } else if (t0 < now + lead / 2) {
      // Due before it can be started whole (the program queued it late, on a slow device): the
      // rest of the stretch slips that much later, and the lead grows for the stretches to come.
      var slip = now + lead - t0;
      anchor.audio += slip;
      t0 += slip;
      t1 += slip;
      lead = Math.min(kMostLead, lead + slip);
    }
    soundEnd = Math.max(soundEnd, audioAt(entry.endMs));
    if (osc === null) return; // a silent entry: its length only
    if (t1 <= t0) {
      osc.disconnect();
      return;
    }
    osc.start(t0);
    osc.stop(t1);
    var tone = {osc: osc, start: t0, stop: t1, entry: entry};
    live.push(tone);
    osc.onended = function () {
      var i = live.indexOf(tone);
      if (i >= 0) live.splice(i, 1);
    };
    // How far ahead of the audio clock the tone was started: the lead it kept. A device that
    // spent more than half of it between the clock's reading and the start (the page's thread
    // held up) gets a longer lead from the next stretch on.
    var kept = t0 - audio.currentTime;
    if (kept < lead / 2) lead = Math.min(kMostLead, 2 * lead - kept);
    entry.audio = {start: t0, stop: t1, hz: osc.frequency.value, kept: kept};
  }

  // Sound that cannot play here (no WebAudio, a context refused, or one that will not start after
  // a key): one line in the bar in place of the mute button, and the game plays on silent. Said
  // to a screen reader too (the line is a status).
  function showSoundBlocked(blocked) {
    if (noSoundLine.hidden !== blocked) return;
    noSoundLine.hidden = !blocked;
    muteButton.hidden = blocked;
    if (blocked && doc.activeElement === muteButton) canvas.focus();
  }
  if (!(window.AudioContext || window.webkitAudioContext)) showSoundBlocked(true);

  function showMute() {
    muteButton.setAttribute('aria-pressed', muted ? 'true' : 'false');
    muteButton.textContent = muted ? 'Ήχος: όχι' : 'Ήχος: ναι';
  }
  // Kept from taking the focus on a tap, so that the device's keyboard stays up.
  muteButton.addEventListener('pointerdown', function (e) {
    e.preventDefault();
  });
  muteButton.addEventListener('click', function () {
    muted = !muted;
    try {
      localStorage.setItem('propaideia.mute', muted ? '1' : '0');
    } catch (e) {
      // As above: not remembered.
    }
    if (master !== null) master.gain.setValueAtTime(muted ? 0 : kVolume, audio.currentTime);
    showMute();
    if (doc.activeElement === muteButton) canvas.focus();
  });
  showMute();

  // ---- Games -----------------------------------------------------------------------------------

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

  // Offline after the first visit. Not for a page opened from disk, where register() rejects,
  // nor for the one file (propaideia.html), which has no other file to keep.
  if ('serviceWorker' in navigator && location.protocol !== 'file:' && !Module.oneFile)
    navigator.serviceWorker.register('sw.js').catch(function () {});

  // ---- The test hook ---------------------------------------------------------------------------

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

  // The glyph of `code` as the program's table has it.
  var glyphs = null;
  function glyph(code) {
    if (glyphs === null) {
      glyphs = [];
      for (var c = 0; c < 256; c++) glyphs.push(String.fromCodePoint(_pp_web_glyph(c)));
    }
    return glyphs[code];
  }

  function cell(row, col) {
    var v = _pp_web_cell((row - 1) * 80 + (col - 1));
    var attr = v >> 8;
    return {
      ch: v & 255,
      attr: attr,
      text: glyph(v & 255),
      fg: attr & 15,
      bg: (attr >> 4) & 7,
      blink: (attr & 128) !== 0,
    };
  }

  var hook = {
    get state() {
      return state;
    },
    get status() {
      return exitStatus;
    },
    presents: presents,
    speaker: speakerLog,
    onPresent: null,
    get audioState() {
      return audio === null ? 'none' : audio.state;
    },
    get muted() {
      return muted;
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
      newGameButton.click();
    },
  };
  window.propaideia = hook;

  return {present: present, wait: wait, speaker: speaker, game: game};
})();
