// The program's wasm, compiled while the page's scripts still run: index.html asks for the file
// from its head (a preload), and its compile starts here, at the top of the page's script, on
// the browser's own threads, where the loader would start it only once the whole script has
// run. The loader instantiates the compiled module through instantiateWasm. Not for the one
// file, which hands the loader its own wasm (one_file.js), nor where there is no WebAssembly:
// the loader says so itself (game.js's onAbort).
(function () {
  'use strict';
  if (Module.instantiateWasm || typeof WebAssembly !== 'object') return;
  var kUrl = 'propaideia.wasm';

  /** @returns {Promise<ArrayBuffer>} */
  function bytes() {
    return fetch(kUrl, {credentials: 'same-origin'}).then(function (response) {
      if (!response.ok) throw new Error('the program could not be loaded: ' + response.status);
      return response.arrayBuffer();
    });
  }

  // Streamed where the browser can; a server that sends the file under another type than
  // application/wasm makes the streamed compile fail, and it is compiled from its bytes.
  /** @type {Promise<WebAssembly.Module>} */
  var compiled =
    typeof WebAssembly.compileStreaming === 'function'
      ? WebAssembly.compileStreaming(fetch(kUrl, {credentials: 'same-origin'})).catch(function () {
          return bytes().then(WebAssembly.compile);
        })
      : bytes().then(WebAssembly.compile);
  // Its failure is reported once the loader asks for it, not as an unhandled rejection before.
  compiled.catch(function () {});

  Module.instantiateWasm = function (imports, receive) {
    compiled
      .then(function (module) {
        return WebAssembly.instantiate(module, imports).then(function (instance) {
          return {instance: instance, module: module};
        });
      })
      .then(
        function (made) {
          receive(made.instance, made.module);
        },
        // As the loader's own failures: game.js's onAbort.
        function (e) {
          if (Module.onAbort) Module.onAbort(e);
        },
      );
    return {}; // the exports come through receive
  };
})();
