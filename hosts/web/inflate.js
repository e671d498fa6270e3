// A small inflater for the one file (propaideia.html), where the browser has no
// DecompressionStream: the zlib format (a two-byte header, deflate blocks, an Adler-32 of what
// they hold). ppInflate(bytes, size) returns the `size` bytes packed in `bytes`, or throws on
// anything that is not exactly that: a damaged or cut file must not reach the wasm compiler.
// Written for plainness, not speed: the program's wasm unpacks in a few milliseconds.
/** @param {Uint8Array} src @param {number} size @returns {Uint8Array} */
function ppInflate(src, size) {
  'use strict';
  var out = new Uint8Array(size),
    n = 0;
  var pos = 0,
    bitBuf = 0,
    bitCount = 0;

  /** @param {string} why @returns {never} */
  function fail(why) {
    throw new Error('inflate: ' + why);
  }

  /** @param {number} count */
  function bits(count) {
    // the next `count` bits, least significant first
    while (bitCount < count) {
      if (pos >= src.length) fail('the data ends early');
      bitBuf |= src[pos++] << bitCount;
      bitCount += 8;
    }
    var v = bitBuf & ((1 << count) - 1);
    bitBuf >>>= count;
    bitCount -= count;
    return v;
  }

  // ---- Huffman codes, canonical: the count of codes of each length and the symbols in order --
  /** @typedef {{counts: Uint16Array, symbols: Uint16Array}} Code */
  /** @param {Uint8Array} lengths @returns {Code} */
  function code(lengths) {
    var counts = new Uint16Array(16),
      symbols = new Uint16Array(lengths.length),
      offs = [0, 0];
    for (var s = 0; s < lengths.length; s++) counts[lengths[s]]++;
    counts[0] = 0;
    for (var len = 1, left = 1; len < 16; len++) {
      left = (left << 1) - counts[len];
      if (left < 0) fail('an over-subscribed code');
      offs[len + 1] = offs[len] + counts[len];
    }
    for (s = 0; s < lengths.length; s++) if (lengths[s]) symbols[offs[lengths[s]]++] = s;
    return {counts: counts, symbols: symbols};
  }

  /** @param {Code} h @returns {number} */
  function decode(h) {
    for (var len = 1, c = 0, first = 0, index = 0; len < 16; len++) {
      c |= bits(1);
      var count = h.counts[len];
      if (c - count < first) return h.symbols[index + c - first];
      index += count;
      first = (first + count) << 1;
      c <<= 1;
    }
    fail('a code that is not in the table');
  }

  // Lengths 257..285 and distances 0..29: their bases and extra bits.
  var lengthBase = [
    3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131,
    163, 195, 227, 258,
  ];
  var lengthExtra = [
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0,
  ];
  var distBase = [
    1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049,
    3073, 4097, 6145, 8193, 12289, 16385, 24577,
  ];
  var distExtra = [
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13,
    13,
  ];

  /** @param {number} b */
  function put(b) {
    if (n >= size) fail('more data than announced');
    out[n++] = b;
  }

  /** @param {Code} lit @param {Code} dist */
  function codes(lit, dist) {
    for (;;) {
      var sym = decode(lit);
      if (sym < 256) {
        put(sym);
      } else if (sym === 256) {
        return;
      } else {
        sym -= 257;
        if (sym >= 29) fail('a bad length');
        var length = lengthBase[sym] + bits(lengthExtra[sym]);
        var d = decode(dist);
        if (d >= 30) fail('a bad distance');
        var back = distBase[d] + bits(distExtra[d]);
        if (back > n) fail('a distance before the start');
        while (length--) put(out[n - back]);
      }
    }
  }

  /** @type {Code | null} */
  var fixedLit = null;
  /** @type {Code | null} */
  var fixedDist = null;
  function fixed() {
    if (fixedLit === null || fixedDist === null) {
      var l = new Uint8Array(288);
      l.fill(8, 0, 144);
      l.fill(9, 144, 256);
      l.fill(7, 256, 280);
      l.fill(8, 280, 288);
      fixedLit = code(l);
      fixedDist = code(new Uint8Array(30).fill(5));
    }
    codes(fixedLit, fixedDist);
  }

  var order = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];
  function dynamic() {
    var nlen = bits(5) + 257,
      ndist = bits(5) + 1,
      ncode = bits(4) + 4;
    if (nlen > 286 || ndist > 30) fail('too many codes');
    var l = new Uint8Array(19);
    for (var i = 0; i < ncode; i++) l[order[i]] = bits(3);
    var lencode = code(l);
    var lengths = new Uint8Array(nlen + ndist);
    for (i = 0; i < nlen + ndist;) {
      var sym = decode(lencode);
      if (sym < 16) {
        lengths[i++] = sym;
        continue;
      }
      var value = 0,
        repeat;
      if (sym === 16) {
        if (i === 0) fail('a repeat with nothing before it');
        value = lengths[i - 1];
        repeat = 3 + bits(2);
      } else {
        repeat = sym === 17 ? 3 + bits(3) : 11 + bits(7);
      }
      if (i + repeat > nlen + ndist) fail('too many lengths');
      while (repeat--) lengths[i++] = value;
    }
    if (lengths[256] === 0) fail('no end-of-block code');
    codes(code(lengths.subarray(0, nlen)), code(lengths.subarray(nlen)));
  }

  function stored() {
    bitBuf = 0;
    bitCount = 0; // to the byte
    if (pos + 4 > src.length) fail('the data ends early');
    var len = src[pos] | (src[pos + 1] << 8),
      nlen = src[pos + 2] | (src[pos + 3] << 8);
    pos += 4;
    if (len !== (~nlen & 0xffff)) fail('a stored block whose length does not check');
    if (pos + len > src.length) fail('the data ends early');
    for (var i = 0; i < len; i++) put(src[pos++]);
  }

  // ---- The stream -------------------------------------------------------------------------------
  if (src.length < 6 || (src[0] & 15) !== 8 || ((src[0] << 8) | src[1]) % 31 !== 0 || src[1] & 32)
    fail('not a zlib stream');
  pos = 2;
  for (var last = 0; !last;) {
    last = bits(1);
    var type = bits(2);
    if (type === 0) stored();
    else if (type === 1) fixed();
    else if (type === 2) dynamic();
    else fail('a block of an unknown type');
  }
  if (n !== size) fail('less data than announced');

  // Adler-32, big-endian, from the byte after the last block's end (its spare bits dropped).
  if (pos + 4 > src.length) fail('the data ends early');
  var a = 1,
    b = 0;
  for (var i = 0; i < n;) {
    for (var end = Math.min(n, i + 5552); i < end; i++) {
      a += out[i];
      b += a;
    }
    a %= 65521;
    b %= 65521;
  }
  var want = ((src[pos] << 24) | (src[pos + 1] << 16) | (src[pos + 2] << 8) | src[pos + 3]) >>> 0;
  if (((b << 16) | a) >>> 0 !== want) fail('the check sum does not match');
  return out;
}
