// The start of the one file (propaideia.html), before the program's own script: the program's
// wasm is in here, deflated (zlib) and in base64, put in by the build (programs/one_file.mjs).
// The loader is handed it through instantiateWasm, so that it asks for no file; the page
// (offline.js) reads oneFile and registers no service worker. Unpacked with the browser's
// DecompressionStream where there is one, else with ppInflate (inflate.js, inlined before this).
// (Starting the unpacking before the program's script is read gained nothing measurable: both
// take the page's one thread.)
var Module = {
  oneFile: true,
  instantiateWasm: function (imports, receive) {
    'use strict';
    var packed = '@PP_WASM@', size = @PP_WASM_SIZE@;

    function bytesOf(base64) {
      var s = atob(base64), bytes = new Uint8Array(s.length);
      for (var i = 0; i < s.length; i++) bytes[i] = s.charCodeAt(i);
      return bytes;
    }

    function unpack(bytes) {
      if (typeof DecompressionStream === 'function') {
        try {
          var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
          return new Response(stream).arrayBuffer();
        } catch (e) {
          // A DecompressionStream without the zlib format, or no streams of blobs: inflated here.
        }
      }
      return Promise.resolve().then(function () { return ppInflate(bytes, size); });
    }

    Promise.resolve().then(function () { return unpack(bytesOf(packed)); })
      .then(function (wasm) { return WebAssembly.instantiate(wasm, imports); })
      .then(function (made) { receive(made.instance, made.module); })
      // As the loader's own failures: game.js's onAbort.
      .catch(function (e) { if (Module.onAbort) Module.onAbort(e); });
    return {};  // the exports come through receive
  },
};
