// The text the one file carries its wasm in (programs/one_file.mjs), as its start reads it back
// (hosts/web/one_file.js): each 4 bytes, big-endian, as 5 digits of the printable ASCII without
// ', \ and < (a quarter more than the bytes, where base64 is a third); the last group as many
// digits as its bytes and one.
const kDigits = [...Array(94)]
  .map((_, i) => String.fromCharCode(33 + i))
  .filter((c) => !"'\\<".includes(c))
  .slice(0, 85);
export function base85(bytes) {
  let out = '';
  for (let i = 0; i < bytes.length; i += 4) {
    const n = Math.min(4, bytes.length - i);
    let v = 0;
    for (let k = 0; k < 4; k++) v = v * 256 + (k < n ? bytes[i + k] : 0);
    const group = [];
    for (let k = 0; k < 5; k++, v = Math.floor(v / 85)) group.unshift(kDigits[v % 85]);
    out += group.slice(0, n + 1).join('');
  }
  return out;
}
