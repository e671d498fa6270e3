// The page around the program, in the modules it is made of, each a script of its own, loaded
// in this order ahead of the program's loader (--pre-js, programs/CMakeLists.txt), so that the
// page is still one script and asks for no file more:
//   load.js     the program's wasm, fetched and compiled from the page's start
//   screen.js   the canvas and the glyph table (Display)
//   mirror.js   the screen as text for a screen reader (Mirror)
//   keys.js     the keyboard, the device's keyboard and the on-page keys
//   speaker.js  the tones on WebAudio, the mute button (Speaker)
//   game.js     the program's run, its sleep, the new-game button, a failure (Game)
//   offline.js  the service worker, registered at the program's first sleep (Offline)
//   hook.js     a small hook for tests (window.propaideia, Hook)
//   page.js     the calls the program makes (this file)
// The layout is index.html's own (Layout), made before these load. The program calls in
// through library_web.js; the page calls the program's exports (_pp_web_*) only while it sleeps.
var Page = {
  present: Display.present,
  /**
   * @param {number} untilMs @param {boolean} wakeOnInput
   * @param {(why: number) => void} wakeUp as Game.wait's
   */
  wait: function (untilMs, wakeOnInput, wakeUp) {
    Game.wait(untilMs, wakeOnInput, wakeUp);
    Offline.slept();
  },
  speaker: Speaker.speaker,
  game: Game.game,
};
