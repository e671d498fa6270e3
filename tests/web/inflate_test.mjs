// The one file's own inflater (hosts/web/inflate.js), under node, against node's zlib: every
// kind of deflate block zlib writes gives back the bytes, and a stream that is cut, damaged or
// not what was announced is refused rather than handed on.
//
//   node tests/web/inflate_test.mjs       (CTest label web)
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';
import {constants, deflateSync} from 'node:zlib';

const source = readFileSync(new URL('../../hosts/web/inflate.js', import.meta.url), 'utf8');
const ppInflate = new Function(`${source}\nreturn ppInflate;`)();

// A little generator of its own, so that a failure can be repeated.
function randomBytes(n, seed) {
  const out = new Uint8Array(n);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < n; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    out[i] = x & 255;
  }
  return out;
}

const text = new TextEncoder().encode(
  'Τι θέλεις να κάνεις; 1/. Να δεις τον Πίνακα της Προπαίδειας ; '.repeat(400),
);
const samples = {
  empty: new Uint8Array(0),
  'one byte': new Uint8Array([7]),
  'Greek text, repeated': text,
  'random bytes (nothing to match)': randomBytes(70000, 5),
  'long runs (distances of 1, lengths of 258)': new Uint8Array(100000).fill(42),
  // Matches as far back as the window reaches.
  'a block repeated 32 KB later': (() => {
    const b = randomBytes(3000, 9),
      out = new Uint8Array(32768 + 3000);
    out.set(b);
    out.set(b, 32768);
    return out;
  })(),
};
const settings = [
  ['stored blocks', {level: 0}],
  ['fixed codes', {level: 9, strategy: constants.Z_FIXED}],
  ['dynamic codes', {level: 9}],
  ['codes only', {level: 6, strategy: constants.Z_HUFFMAN_ONLY}],
  ['runs', {level: 6, strategy: constants.Z_RLE}],
  ['fast', {level: 1}],
];

test('gives back what zlib packed, in every kind of block', () => {
  for (const [name, bytes] of Object.entries(samples)) {
    for (const [how, options] of settings) {
      const packed = deflateSync(bytes, options);
      assert.deepEqual(ppInflate(packed, bytes.length), bytes, `${name}, ${how}`);
    }
  }
});

test('many blocks in one stream', () => {
  // A small memory level makes zlib end a block every few kilobytes.
  const bytes = randomBytes(200000, 3).map((b) => b & 7);
  const packed = deflateSync(bytes, {level: 9, memLevel: 1});
  assert.deepEqual(ppInflate(packed, bytes.length), bytes);
});

test('refuses a stream cut short, anywhere', () => {
  const bytes = text;
  for (const [how, options] of settings) {
    const packed = deflateSync(bytes, options);
    for (let cut = 0; cut < packed.length; cut += Math.max(1, packed.length >> 6))
      assert.throws(
        () => ppInflate(packed.subarray(0, cut), bytes.length),
        /inflate:/,
        `${how}, cut at ${cut} of ${packed.length}`,
      );
    assert.throws(
      () => ppInflate(packed.subarray(0, packed.length - 1), bytes.length),
      /inflate:/,
      `${how}, the last byte missing`,
    );
  }
});

test('refuses a damaged stream', () => {
  const bytes = samples['Greek text, repeated'];
  const packed = deflateSync(bytes, {level: 9});
  for (let at = 2; at < packed.length; at += 7) {
    for (const flip of [1, 0x80]) {
      const damaged = Uint8Array.from(packed);
      damaged[at] ^= flip;
      assert.throws(() => ppInflate(damaged, bytes.length), /inflate:/, `byte ${at} ^ ${flip}`);
    }
  }
});

test('refuses what is not a zlib stream, or not the size announced', () => {
  const bytes = text;
  const packed = deflateSync(bytes);
  const cases = [
    [
      'a raw deflate stream',
      deflateSync(bytes, {level: 9}).subarray(2),
      bytes.length,
      /not a zlib stream/,
    ],
    ['a preset dictionary', Uint8Array.from([0x78, 0xbb, 0, 0, 0, 0, 0]), 0, /not a zlib stream/],
    ['fewer bytes announced', packed, bytes.length - 1, /more data than announced/],
    ['more bytes announced', packed, bytes.length + 1, /less data than announced/],
    [
      'the check sum changed',
      Uint8Array.from(packed, (b, i) => (i === packed.length - 1 ? b ^ 1 : b)),
      bytes.length,
      /check sum/,
    ],
  ];
  for (const [what, stream, size, error] of cases)
    assert.throws(() => ppInflate(stream, size), error, what);
});

// The text the wasm travels in, base 85: written by the build, read back by the one file's
// start, for every length of a last group and for bytes of every value.
test('base 85 gives back the bytes, whatever the length of the last group', async () => {
  const {base85} = await import('../../programs/base85.mjs');
  const start = readFileSync(new URL('../../hosts/web/one_file.js', import.meta.url), 'utf8');
  const decoder = /function bytesOf\(text\) \{[^]*?\n {4}\}/.exec(start);
  assert.ok(decoder, 'one_file.js holds bytesOf(text)');
  const bytesOf = new Function(`return ${decoder[0]};`)();
  const cases = [...Array(9)].map((_, n) => randomBytes(n, n + 1));
  cases.push(new Uint8Array(8).fill(255), new Uint8Array(7), randomBytes(5000, 3));
  for (const bytes of cases) {
    const text = base85(bytes);
    assert.equal(text.length, Math.ceil((bytes.length * 5) / 4), `${bytes.length} bytes`);
    assert.doesNotMatch(text, /['\\<]/, 'no character a script string cannot hold');
    assert.deepEqual(bytesOf(text), bytes, `${bytes.length} bytes`);
  }
});
