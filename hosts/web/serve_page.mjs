// index.html as the site serves it (and the one file carries it): its markup without comments
// and indentation, its style without comments and runs of blanks, and its inline layout script
// minified by terser from the browser tools' node_modules, which the browser would otherwise
// download and parse as written on every first visit. Without terser the script loses its
// comments and indentation only.
//
//   node serve_page.mjs IN OUT NODE_MODULES
import {existsSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {pathToFileURL} from 'node:url';

const [input, output, nodeModules] = process.argv.slice(2);
if (!input || !output || !nodeModules) {
  console.error('usage: node serve_page.mjs IN OUT NODE_MODULES');
  process.exit(2);
}
const fail = (why) => {
  console.error(`serve_page.mjs: ${input}: ${why}`);
  process.exit(1);
};

const page = readFileSync(input, 'utf8');
const scripts = [...page.matchAll(/<script>([^]*?)<\/script>/g)];
if (scripts.length !== 1) fail('it must hold one inline script');
const styles = [...page.matchAll(/<style>([^]*?)<\/style>/g)];
if (styles.length !== 1) fail('it must hold one style');

// The script holds no "//" but its comments' (no address, no regular expression with one).
const squeeze = (js) =>
  js
    .replace(/\n[ ]*\/\/[^\n]*/g, '')
    .replace(/[ ]+\/\/[^\n]*/g, '')
    .replace(/\n[ ]+/g, '\n');

async function minified(js) {
  const terser = join(nodeModules, 'terser', 'main.js');
  if (!existsSync(terser)) return squeeze(js);
  const {minify} = await import(pathToFileURL(terser).href);
  // Its top-level names stay: Layout is the page's scripts' way to it.
  const out = await minify(js, {compress: {passes: 2}, mangle: true});
  return out.code;
}

const style = styles[0][1]
  .replace(/\/\*[^]*?\*\//g, '')
  .replace(/\s+/g, ' ')
  .replace(/ ?([{}:;,>]) ?/g, '$1')
  .trim();
const script = await minified(scripts[0][1]);

// Markup: comments out, and each line's indentation (blanks a browser collapses anyway).
const served = page
  .replace(styles[0][0], () => '\u0000style\u0000')
  .replace(scripts[0][0], () => '\u0000script\u0000')
  .replace(/<!--[^]*?-->\n?/g, '')
  .replace(/\n[ ]+/g, '\n')
  .replace('\u0000style\u0000', () => `<style>${style}</style>`)
  .replace('\u0000script\u0000', () => `<script>${script}</script>`);
writeFileSync(output, served);
