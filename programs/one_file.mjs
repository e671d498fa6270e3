// Makes the one file, propaideia.html, from the page's folder as the build has just made it, so
// that whatever index.html and the page's scripts hold reaches it with no second copy to keep:
// index.html with the program's script inlined, the wasm inside it deflated and in base 85
// (unpacked by the page: hosts/web/one_file.js, inflate.js), the icon as a data: address, and
// nothing that only a server can give (the manifest; offline.js leaves out the service worker).
// It fails, naming the thing, on any address left in the page that would be a request beyond the
// file.
//
//   node one_file.mjs SITE PAGE_SOURCES [NODE_MODULES]     (writes SITE/propaideia.html)
//
// With terser in NODE_MODULES the one file's inflater is minified; without, it loses its
// comments and indentation only, as the loader's hand-over (one_file.js) always does, whose
// `var packed = '...'` the tests find the wasm by.
import {existsSync, readFileSync, writeFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {deflateSync} from 'node:zlib';

import {base85} from './base85.mjs';

const [site, sources, nodeModules] = process.argv.slice(2);
if (!site || !sources) {
  console.error('usage: node one_file.mjs SITE PAGE_SOURCES');
  process.exit(2);
}
const read = (dir, f, enc) => readFileSync(resolve(dir, f), enc);

function fail(why) {
  console.error(`one_file.mjs: ${why}`);
  process.exit(1);
}

// ---- The page's own scripts, inlined ------------------------------------------------------------

// A script's text as the content of a <script> element: it must not end the element early, nor
// put the parser into its comment-like states.
function inlineScript(name, text) {
  const bad = /<\/script|<!--/i.exec(text);
  if (bad) fail(`${name} holds "${bad[0]}", which would break out of its <script>`);
  return `<script>${text}</script>`;
}

// Drops whole-line comments and indentation: the one file's own scripts are written so that
// this is safe (no template literals, no multi-line strings).
const squeeze = (js) =>
  js
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l && !l.startsWith('//'))
    .join('\n');

const terser = nodeModules && join(nodeModules, 'terser', 'main.js');
const minify =
  terser && existsSync(terser) ? (await import(pathToFileURL(terser).href)).minify : null;

const wasm = read(site, 'propaideia.wasm');
const packed = deflateSync(wasm, {level: 9, memLevel: 9});
// Its top-level name, ppInflate, stays: one_file.js calls it.
const inflater = read(sources, 'inflate.js', 'utf8');
const start =
  (minify
    ? (await minify(inflater, {compress: {passes: 2}, mangle: true})).code
    : squeeze(inflater)) +
  '\n' +
  squeeze(read(sources, 'one_file.js', 'utf8'))
    .replace("'@PP_WASM@'", () => `'${base85(packed)}'`)
    .replace('@PP_WASM_SIZE@', String(wasm.length));
if (start.includes('@PP_')) fail('one_file.js has a placeholder this script does not fill');

// The line shown when no script runs here: scripts switched off, a school platform's content
// security policy that forbids them, or a file cut short (a script cut off never runs). It
// appears after a while unless the program's script, as its first act, takes it away, so that
// a page that starts never shows it. First in the body, so that a file cut anywhere after it
// still holds it, and above the screen that follows it.
const unstartedStyle =
  '<style>#unstarted { position: fixed; left: 0; right: 0; top: 40%; z-index: 1; ' +
  'text-align: center; color: #f55; animation: unstarted 0s 2s both; } ' +
  '@keyframes unstarted { from { visibility: hidden; } }</style>\n';
const unstarted =
  '<p id="unstarted">Η Προπαιδεία δεν ξεκίνησε: εδώ δεν τρέχει JavaScript ' +
  '(ή το αρχείο δεν είναι ολόκληρο).</p>';
const program =
  "document.getElementById('unstarted').remove();\n" + read(site, 'propaideia.js', 'utf8');

// ---- The page -----------------------------------------------------------------------------------

let html = read(site, 'index.html', 'utf8');

// The links of the head: the icon becomes a data: address; the manifest and the home-screen
// icon serve installing from a server only; the wasm's preload is for the file the one file
// holds in itself.
html = html.replace(/<link\b[^>]*>\n?/g, (tag) => {
  const rel = /\brel="([^"]*)"/.exec(tag)?.[1];
  const href = /\bhref="([^"]*)"/.exec(tag)?.[1];
  if (rel === 'manifest' || rel === 'apple-touch-icon' || rel === 'preload') return '';
  if (rel === 'icon' && href && /\.png$/.test(href))
    return tag.replace(href, `data:image/png;base64,${read(site, href).toString('base64')}`);
  fail(`index.html has a link the one file cannot hold: ${tag.trim()}`);
});

const scriptTag = '<script src="propaideia.js"></script>';
for (const tag of [scriptTag, '</head>', '<body>'])
  if (html.split(tag).length !== 2) fail(`index.html must hold ${tag} once`);

// Nothing else in the markup and its style names another file: every src, href and url() left
// is a data: address.
const markup = html.replace(scriptTag, '').replace(/(<script\b[^>]*>)[^]*?<\/script>/gi, '$1');
const address = /\b(?:src|href)\s*=\s*["']?([^"'\s>]+)|url\(\s*["']?([^"')]+)/gi;
const outside = [...markup.matchAll(address)]
  .map((m) => m[1] || m[2])
  .filter((u) => !u.startsWith('data:'));
if (outside.length) fail(`the one file would still ask for: ${outside.join(', ')}`);

html = html
  .replace('</head>', () => unstartedStyle + '</head>')
  .replace('<body>', () => '<body>\n' + unstarted)
  .replace(
    scriptTag,
    () => inlineScript('one_file.js', start) + '\n' + inlineScript('propaideia.js', program),
  );

writeFileSync(resolve(site, 'propaideia.html'), html);
const kb = (n) => (n / 1024).toFixed(1) + ' KB';
console.log(
  `propaideia.html: ${kb(Buffer.byteLength(html))} (the wasm's ${kb(wasm.length)} ` +
    `deflated to ${kb(packed.length)})`,
);
