// The speaker: the program's tones and silences, each stamped on the step clock, played as
// square waves on WebAudio's clock; the mute button, remembered in the browser's storage; and
// the line that says when sound cannot play here. Every entry is kept in a log for the tests.
var Speaker = (function () {
  'use strict';

  var kPit = 1193182;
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
  var canvas = Display.canvas;
  var muteButton = /** @type {HTMLButtonElement} */ (doc.getElementById('mute'));
  var noSoundLine = /** @type {HTMLElement} */ (doc.getElementById('nosound'));
  /**
   * One of the program's entries: a tone (its divisor of the timer's clock, 36 and less a silent
   * one) or a silence, its steps and its moments on the page's clock; where it was placed on the
   * audio clock once played, or why it was left out: 'over' (its time was over when it could be
   * placed: a context that woke late), 'crowded' (the oldest of too many waiting for one).
   * @typedef {{kind: 'silence' | 'tone', start: number, divisor: number, sound: number,
   *   tail: number, hz: number, startMs: number, soundEndMs: number, endMs: number,
   *   audio: null | {cut: number} | {start: number, stop: number, hz: number, kept: number} |
   *   {left: 'over' | 'crowded'}}} Entry
   * @typedef {{osc: OscillatorNode, start: number, stop: number, entry: Entry}} Tone
   */
  /** @type {Entry[]} */
  var speakerLog = [];

  /** @type {AudioContext | null} */
  var audio = null;
  /** @type {GainNode | null} */
  var master = null;
  var muted = false;
  var soundRefused = false;
  try {
    muted = localStorage.getItem('propaideia.mute') === '1';
  } catch (e) {
    // No storage (a private window, a file page, storage switched off or full): the choice lasts
    // for this visit only.
  }
  /** @type {Tone[]} */
  var live = []; // the tones scheduled on the audio clock, in order: {osc, start, stop, entry}
  /** @type {{audio: number, ms: number} | null} */
  var anchor = null; // one moment on both clocks: {audio: seconds, ms: performance.now()}
  var soundEnd = 0; // on the audio clock, when what was scheduled has played out
  /** @type {Entry[]} */
  var waiting = []; // entries that came while the audio context was not running
  var lead = kLead; // how far ahead of the audio clock a stretch starts; grows on a slow device
  var resuming = false;
  var sleeping = false; // the page itself is putting the context to sleep
  var idleTimer = 0;
  var acted = false; // a key or a tap has been seen: the browser may let the sound start
  var stuckTimer = 0;
  var wakePending = false; // the context is to be made or woken once the program's call returns

  // The audio context may start only once the player has acted on the page: it is made by the
  // first key or tap (`byPlayer`), or the first tone, should the browser allow it. From then on
  // it runs only while there is something to play, since a running one keeps the browser's
  // audio threads busy even in silence.
  /** @param {boolean} [byPlayer] */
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
    const context = audio;
    if (context === null || resuming || context.state === 'running' || context.state === 'closed')
      return;
    resuming = true;
    // Before the player has acted a browser may hold the context back, as it should; after a key
    // or a tap one that still will not start is one that blocks sound here.
    clearTimeout(stuckTimer);
    if (acted)
      stuckTimer = setTimeout(function () {
        showSoundBlocked(true);
      }, kStuckMs);
    context.resume().then(
      function () {
        resuming = false;
        clearTimeout(stuckTimer);
        if (context.state === 'running') flush();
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
    // One moment for the whole stretch: what is over is judged once, as the context runs. Read
    // again for each entry, the moment moved on with the engine's work on the ones before (tens
    // of milliseconds a tone in WebKitGTK on a busy machine), and a tone in the middle of the
    // stretch came out over while those around it played: a hole in the tune.
    var at = performance.now();
    entries.forEach(function (e) {
      play(e, at);
    });
    sleepWhenIdle();
  }

  // The browser may stop a running context by itself (another app takes the sound, a call
  // comes, the device sleeps: "suspended", or Safari's "interrupted"), and start it again later
  // or leave that to the page. The tones on its stopped clock would then all sound late, when
  // it runs again: they are taken off it and wait with what comes meanwhile, and when it runs
  // again the sound goes on at the step clock's moment (play), what is over left out. The page
  // asks for it again on the next tone or key.
  function stateChanged() {
    if (audio === null) return;
    if (audio.state === 'running') {
      if (!resuming) flush();
      return;
    }
    clearTimeout(idleTimer);
    var now = audio.currentTime;
    /** @type {Entry[]} */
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
    const context = audio;
    if (context === null || context.state !== 'running') return;
    var left = Math.max(0, soundEnd - context.currentTime);
    idleTimer = setTimeout(
      function () {
        if (!resuming && waiting.length === 0 && context.currentTime >= soundEnd) {
          sleeping = true;
          context.suspend();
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
  /** @param {number} ms */
  function audioAt(ms) {
    var at = /** @type {{audio: number, ms: number}} */ (anchor); // taken before any use
    return at.audio + (ms - at.ms) / 1000;
  }

  /**
   * @param {number} kind 1 a silence, else a tone @param {number} start its first step
   * @param {number} divisor @param {number} sound its steps of sound @param {number} tail
   * its steps of silence after @param {number} startMs @param {number} soundEndMs
   * @param {number} endMs its moments on the page's clock
   */
  function speaker(kind, start, divisor, sound, tail, startMs, soundEndMs, endMs) {
    /** @type {Entry} */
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
    if (audio !== null && audio.state === 'running' && !resuming) {
      play(entry);
      sleepWhenIdle();
      return;
    }
    if (soundRefused || !(window.AudioContext || window.webkitAudioContext)) return;
    // Kept till the context runs; a context the browser holds back (no key pressed yet) or has
    // stopped would let them pile up, so what is over goes, and the oldest past a limit.
    if (waiting.length >= kMostWaiting) waiting = waiting.filter(keptIfNotOver);
    if (waiting.length >= kMostWaiting) leaveOut(/** @type {Entry} */ (waiting.shift()), 'crowded');
    waiting.push(entry);
    wakeSoon();
  }

  // The context is made or woken once the program's call has returned, never inside it: the
  // program stamps each entry with its clock as it queues it, and an engine that makes or wakes
  // a context on the page's thread (WebKitGTK: tens of milliseconds on a busy machine) would
  // hold the program up between two tones of one burst, stamping the second after the first
  // had ended, a hole in the tune. The burst waits whole, and starts whole when the context
  // runs (flush).
  function wakeSoon() {
    if (wakePending) return;
    wakePending = true;
    Promise.resolve().then(function () {
      wakePending = false;
      if (audio === null) startSound();
      else resume();
      // A context that runs at once (made where the browser lets sound start) has no resume
      // to wait for.
      if (audio !== null && audio.state === 'running' && !resuming && waiting.length > 0) flush();
    });
  }

  // Whether an entry could still be heard, placed now; one that could not is marked left out.
  /** @param {Entry} entry */
  function keptIfNotOver(entry) {
    if (entry.kind === 'silence' || entry.endMs >= performance.now() - kLateMs) return true;
    leaveOut(entry, 'over');
    return false;
  }

  // An entry never played, and why, in its record (one cut off a stopped context loses the
  // place it had).
  /** @param {Entry} entry @param {'over' | 'crowded'} why */
  function leaveOut(entry, why) {
    entry.audio = {left: why};
  }

  /** @param {Entry} entry @param {number} [atMs] the moment it is placed at (now by default) */
  function play(entry, atMs) {
    var context = audio,
      gain = master;
    if (context === null || gain === null) return; // played only on a running context
    var nowMs = atMs === undefined ? performance.now() : atMs;
    if (entry.kind === 'silence') {
      // What sounds stops at once, what was to come never starts.
      if (anchor === null) return; // nothing placed since the context last ran
      var cut = Math.max(audioAt(entry.startMs), context.currentTime);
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
    if (late > kLateMs && entry.soundEndMs <= nowMs) {
      leaveOut(entry, 'over'); // not played late
      return;
    }
    var osc = null;
    if (entry.divisor > 36) {
      osc = context.createOscillator();
      osc.type = 'square';
      osc.frequency.value = entry.hz;
      osc.connect(gain);
    }
    // The audio clock read once the oscillator is made and connected: on a slow device (or
    // engine) that takes milliseconds, in which the audio clock moves on, and the lead read
    // before would be partly spent before the tone is started.
    var now = context.currentTime;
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
      // Nothing of it left by the step clock's moment.
      osc.disconnect();
      leaveOut(entry, 'over');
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
    var kept = t0 - context.currentTime;
    if (kept < lead / 2) lead = Math.min(kMostLead, 2 * lead - kept);
    entry.audio = {start: t0, stop: t1, hz: osc.frequency.value, kept: kept};
  }

  // Sound that cannot play here (no WebAudio, a context refused, or one that will not start after
  // a key): one line in the bar in place of the mute button, and the game plays on silent. Said
  // to a screen reader too (the line is a status).
  /** @param {boolean} blocked */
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
    if (master !== null && audio !== null)
      master.gain.setValueAtTime(muted ? 0 : kVolume, audio.currentTime);
    showMute();
    if (doc.activeElement === muteButton) canvas.focus();
  });
  showMute();

  return {
    start: startSound,
    speaker: speaker,
    log: speakerLog,
    get audioState() {
      return audio === null ? 'none' : audio.state;
    },
    get muted() {
      return muted;
    },
  };
})();
