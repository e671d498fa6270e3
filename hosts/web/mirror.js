// The screen as text, for a screen reader: rows 1 to 24 as text in #rows (code page 737 through
// the program's own glyph table, so Greek reads as Greek), never seen, and what a sighted player
// would notice told in the polite live region #said. The host says with each frame whether a
// row's characters changed; the mirror looks once that frame is on the screen (the next
// animation frame, then a task after it), never while a key is handled, and reads and rewrites
// only the rows the host names.
var Mirror = (function () {
  'use strict';

  var doc = document;
  var kRows = 24,
    kCols = 80;
  // A change is told once the screen has been still this long (a sighted player reads a screen
  // once it stops moving: the intro spells its title letter by letter, a message stands a
  // second), or after kLongestMs of steady change.
  var kQuietMs = 250,
    kLongestMs = 3000;
  // The quiz's countdown is told at 10 and at 5 seconds left, not every second: a count read
  // out each second would talk over the question and over the player's own typed digits, and
  // leave no quiet to think in. Half the time gone is a reminder with time enough to answer;
  // 5 seconds is the last call. It is told with the question too, when a question is drawn.
  var kToldCounts = [10, 5];
  var kCountdown = /(\d+) δευτερόλεπτα/;
  // The intro's credit line: once it shows, the intro tells its title and credit, not its
  // rain of digits.
  var kCredit = 'Από τον Ψηφιοπλαστουργίδη';
  // A change of more lines than this (the table's twenty rows) tells its first line and where
  // the rest is.
  var kMostLines = 12;
  var kSaidKept = 3; // announcements left in the live region, the newest last
  var kLogLength = 256;

  var reader = doc.getElementById('reader');
  var rowsBox = doc.getElementById('rows'),
    saidBox = doc.getElementById('said');
  var rowEls = [],
    rowTexts = [];
  for (var r = 0; r < kRows; r++) {
    rowEls.push(rowsBox.appendChild(doc.createElement('div')));
    rowTexts.push('');
  }
  var told = rowTexts.slice(); // the rows as they stood when last told
  var typed = 0; // characters and Backspaces the program took since then
  var lookDue = false,
    quietTimer = 0,
    firstChange = 0;
  var stats = {looks: 0, rows: 0};
  var log = [];

  // A reader's click in the text keeps the focus on the screen.
  reader.addEventListener('mousedown', function (e) {
    e.preventDefault();
  });

  // The glyph of `code` as the mirror writes it: code 255 shows as a blank, and is one.
  function textOf(code) {
    var text = Display.glyph(code);
    return text === '\u00a0' ? ' ' : text;
  }

  function lookSoon() {
    if (lookDue) return;
    lookDue = true;
    requestAnimationFrame(function () {
      setTimeout(look, 0);
    });
  }

  // Rewrites the rows whose characters changed; whether any did.
  function readRows() {
    var state = Game.state;
    if (state !== 'running' && state !== 'ended') return false;
    var changed = _pp_web_rows_changed(),
      cells = _pp_web_cells();
    if (changed === 0 || cells === 0) return false;
    stats.looks++;
    var any = false;
    for (var r = 0; r < kRows; r++) {
      if ((changed & (1 << r)) === 0) continue;
      stats.rows++;
      var text = '',
        at = cells + r * kCols * 2;
      for (var c = 0; c < kCols; c++) text += textOf(HEAPU8[at + 2 * c]);
      text = text.replace(/ +$/, '');
      if (text === rowTexts[r]) continue;
      rowTexts[r] = text;
      rowEls[r].textContent = text;
      any = true;
    }
    return any;
  }

  function look() {
    lookDue = false;
    if (!readRows()) return;
    var now = performance.now();
    if (quietTimer === 0) firstChange = now;
    clearTimeout(quietTimer);
    quietTimer = setTimeout(tell, now - firstChange >= kLongestMs ? 0 : kQuietMs);
  }

  // ---- What is told

  function tell() {
    quietTimer = 0;
    var rows = [];
    for (var r = 0; r < kRows; r++)
      if (rowTexts[r] !== told[r]) rows.push({row: r + 1, text: rowTexts[r], was: told[r]});
    var lines = linesOf(rows, typed);
    told = rowTexts.slice();
    typed = 0;
    if (lines.length > 0) say(lines);
  }

  // What a sighted player would notice in the rows that changed, as lines to say.
  function linesOf(rows, typed) {
    if (rows.length === 0) return [];
    var last = rows[rows.length - 1];
    if (last.row === kRows && last.text.indexOf(kCredit) >= 0)
      return [readable(rowTexts[11].slice(17, 67)), readable(last.text.slice(47))];
    var items = [],
      labelRows = {},
      count = null;
    rows.forEach(function (row) {
      var text = readable(row.text);
      if (!/[0-9A-Za-z\u0386-\u03ce]/.test(text)) return; // blank, or lines and frames only
      var m = kCountdown.exec(text);
      if (m) {
        count = {row: row.row, n: Number(m[1])};
        items.push({row: row.row, text: text});
        return;
      }
      // The player's own typing, a cell a key: the reader echoes the keys itself.
      if (typed > 0 && cellsChanged(row) <= typed) return;
      if (isNumbers(text)) {
        // Numbers under their labels (the quiz's score): each said with its label; other
        // numbers alone (the intro's rain, the ladder's scales) say nothing.
        var pairs = labelled(row.row);
        if (pairs !== null) {
          labelRows[pairs.row] = true;
          items.push({row: row.row, text: pairs.text});
        }
        return;
      }
      items.push({row: row.row, text: text});
    });
    items = items.filter(function (item) {
      return !labelRows[item.row];
    });
    if (count !== null && items.length === 1 && kToldCounts.indexOf(count.n) < 0) return [];
    // A question before its count: what is asked first, then how long there is to answer.
    var asked = items.findIndex(function (item) {
        return /=$/.test(item.text);
      }),
      counted = items.findIndex(function (item) {
        return kCountdown.test(item.text);
      });
    if (asked >= 0 && counted >= 0 && counted < asked)
      items.splice(asked, 0, items.splice(counted, 1)[0]);
    var lines = items.map(function (item) {
      return item.text;
    });
    if (lines.length > kMostLines)
      lines = [lines[0], 'Και άλλες ' + (lines.length - 1) + ' γραμμές στο κείμενο της οθόνης.'];
    return lines;
  }

  function cellsChanged(row) {
    var n = 0;
    for (var c = 0; c < kCols; c++) if ((row.text[c] || ' ') !== (row.was[c] || ' ')) n++;
    return n;
  }

  // The runs of text that stand apart by two blanks or more, each with its first column.
  function runs(text) {
    var out = [],
      re = /\S+(?: \S+)*/g,
      m;
    while ((m = re.exec(text)) !== null)
      out.push({at: m.index, end: m.index + m[0].length, text: m[0]});
    return out;
  }

  var kNumber = /^[-+]?(\d+\.?\d*|\.\d+)(E[-+]?\d+)?$/;
  function isNumbers(text) {
    return text.split(' ').every(function (t) {
      return kNumber.test(t);
    });
  }

  // The numbers of row `r` with the labels above them ("ΣΩΣΤΕΣ 1"), from the nearest row with
  // letters within three rows up, when each number stands under one label; else null.
  function labelled(r) {
    for (var up = r - 1; up >= Math.max(1, r - 3); up--) {
      var labels = runs(rowTexts[up - 1]);
      if (
        !labels.some(function (l) {
          return /[A-Za-z\u0386-\u03ce]/.test(l.text);
        })
      )
        continue;
      var numbers = runs(rowTexts[r - 1]);
      if (numbers.length !== labels.length) return null;
      var pairs = [];
      for (var i = 0; i < numbers.length; i++) {
        var n = numbers[i],
          l = labels[i];
        if (n.end < l.at - 2 || n.at > l.end + 2) return null;
        pairs.push(readable(l.text) + ' ' + n.text.trim());
      }
      return {row: up, text: pairs.join(', ')};
    }
    return null;
  }

  // A row as it is best said: lines and frames left out, letters spelled out with blanks
  // between them ("Λ Α Θ Ο Σ", the title's "Π   Ρ   Ο") made one word, one blank between words,
  // and the x of a product the sign of one.
  function readable(text) {
    var words = [],
      re = /\S+/g,
      m;
    text = text.replace(/[\u2500-\u259f]/g, ' ');
    while ((m = re.exec(text)) !== null) words.push({at: m.index, text: m[0]});
    var out = [];
    for (var i = 0; i < words.length;) {
      var j = i;
      if (isLetter(words[i].text) && i + 1 < words.length) {
        var gap = words[i + 1].at - words[i].at - 1;
        while (
          gap <= 3 &&
          j + 1 < words.length &&
          isLetter(words[j + 1].text) &&
          words[j + 1].at - words[j].at - 1 === gap
        )
          j++;
      }
      out.push(
        words
          .slice(i, j + 1)
          .map(function (w) {
            return w.text;
          })
          .join(''),
      );
      i = j + 1;
    }
    return out.join(' ').replace(/(\d) x (?=[-+.\d])/g, '$1 × ');
  }

  function isLetter(word) {
    return word.length === 1 && /[A-Za-z\u0386-\u03ce]/.test(word);
  }

  function say(lines) {
    // One text node an announcement, its lines in it: a reader gets it whole, in order (lines
    // of their own, each a node, reach Chromium's readers in no fixed order).
    var block = doc.createElement('div');
    block.textContent = lines.join('\n');
    saidBox.appendChild(block);
    while (saidBox.childNodes.length > kSaidKept) saidBox.removeChild(saidBox.firstChild);
    log.push({ms: performance.now(), lines: lines});
    if (log.length > kLogLength) log.shift();
  }

  return {
    lookSoon: lookSoon,
    // A key the program took: a character or Backspace is echoed by the reader as typed.
    keyTaken: function (key) {
      if ([...key].length === 1 || key === 'Backspace') typed++;
    },
    // Whether `el` lies in the screen's text (where a reader's keys land).
    holds: function (el) {
      return el instanceof Node && reader.contains(el);
    },
    said: log,
    stats: stats,
    // The cost of one row read and rewritten, with the layout it brings, in ms: every row of
    // the screen `n` times over.
    costPerRow: function (n) {
      var t0 = performance.now();
      for (var i = 0; i < n; i++) {
        _pp_web_rows_forget();
        for (var r = 0; r < kRows; r++) rowTexts[r] = null;
        readRows();
        void rowEls[kRows - 1].offsetWidth;
      }
      return (performance.now() - t0) / (n * kRows);
    },
  };
})();
