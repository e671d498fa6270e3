// The start of the one file (propaideia.html), before the program's own script: the program's
// wasm is in here, deflated (zlib) and in base 85, put in by the build (programs/one_file.mjs):
// each 4 bytes, big-endian, as 5 digits of the alphabet below (the printable ASCII without ',
// \ and <, which a string in a script could not hold as they are), the last group's missing
// bytes left out. A quarter more than the bytes, where base64 is a third.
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

    function bytesOf(text) {
      var digit = new Uint8Array(128), d = 0, c;
      for (c = 33; c < 127; c++) if (c !== 39 && c !== 92 && c !== 60 && d < 85) digit[c] = d++;
      var n = text.length, whole = Math.floor(n / 5), rest = n % 5;
      var bytes = new Uint8Array(whole * 4 + (rest ? rest - 1 : 0));
      for (var g = 0, at = 0; g * 5 < n; g++) {
        var v = 0;
        // A short last group counts as if filled with the highest digit.
        for (var k = 0; k < 5; k++) v = v * 85 + (g * 5 + k < n ? digit[text.charCodeAt(g * 5 + k)] : 84);
        for (k = 3; k >= 0 && at < bytes.length; k--) bytes[at++] = (v / Math.pow(256, k)) & 255;
      }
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
