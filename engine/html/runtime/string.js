// string.js - texts on the client: reading texts under edit masks, the display-format
// interpreter and the text functions of expressions.
'use strict';

//#s StringManagement
// A string mask: # a digit, a a letter or digit, x (and a display format's @) any, ! any
// upper-cased, ^ any lower-cased, \c the literal c, anything else a literal. Read under a mask, the value is
// the characters in the places, trailing blanks dropped; null when a place refuses its
// character. Without a mask the text itself.
function GF_StringParse(text, mask) {
  if (text == null) return null;
  text = String(text);
  if (!mask) return text;
  var out = '', p = 0;
  for (var i = 0; i < mask.length; i++) {
    var m = mask.charAt(i);
    if (m == '\\') { i++; if (text.charAt(p) == mask.charAt(i)) p++; continue; }
    if ('#ax!^@'.indexOf(m) < 0) { if (text.charAt(p) == m) p++; continue; }
    if (p >= text.length) break;
    var c = text.charAt(p++);
    if (c != ' ') {
      if (m == '#' && !/[0-9]/.test(c)) return null;
      if (m == 'a' && !/[0-9A-Za-z\u00C0-\uFFFF]/.test(c)) return null;
      if (m == '!') c = GF_MapCase(c, true);
      if (m == '^') c = GF_MapCase(c, false);
    }
    out += c;
  }
  if (p < text.length) return null;
  return out.replace(/ +$/, '');
}

function GF_IsString(v) { return v != null; }
//#es

//#s GF_FormatString
// A string display format (sections value;null): @ takes the next character of the text,
// and after the last @ the rest of the text follows; literals in quotes or after \.
function GF_FormatString(format, value) {
  if (format == null) return value == null ? '' : String(value);
  var sections = [], start = 0, quoted = false;
  format = String(format);
  for (var i = 0; i < format.length; i++) {
    var ch = format.charAt(i);
    if (ch == '\\' && !quoted) { i++; continue; }
    if (ch == '"') quoted = !quoted;
    else if (!quoted && ch == ';') { sections.push(format.substring(start, i)); start = i + 1; }
  }
  sections.push(format.substring(start));
  var section = value == null ? (sections.length > 1 ? sections[1] : null) : sections[0];
  if (section == null) return '';
  section = section.replace(/\[(black|white|red|green|blue|yellow|magenta|cyan)\]/gi, '');
  var text = value == null ? '' : String(value), at = 0, out = '';
  var last = -1;
  for (i = 0; i < section.length; i++) {
    ch = section.charAt(i);
    if (ch == '\\') i++;
    else if (ch == '"') { var e = section.indexOf('"', i + 1); i = e < 0 ? section.length : e; }
    else if (ch == '@') last = i;
  }
  for (i = 0; i < section.length; i++) {
    ch = section.charAt(i);
    if (ch == '"') {
      var end = section.indexOf('"', i + 1);
      if (end < 0) end = section.length;
      out += section.substring(i + 1, end);
      i = end;
    } else if (ch == '\\' && i + 1 < section.length) { out += section.charAt(++i); }
    else if (ch == '[' && section.substr(i, 9).toLowerCase() == '[general]') { out += text.substring(at); at = text.length; i += 8; }
    else if (ch == '@') {
      if (at < text.length) out += text.charAt(at++);
      if (i == last) { out += text.substring(at); at = text.length; }
    } else out += ch;
  }
  return out;
}
//#es

//#s GF_LeftTrim
function GF_LeftTrim(s) { return s == null ? null : String(s).replace(/^ +/, ''); }
//#es

//#s GF_RightTrim
function GF_RightTrim(s) { return s == null ? null : String(s).replace(/ +$/, ''); }
//#es

//#s GF_ConvertLike
// A LIKE pattern as a regular expression of the whole text: % any run, _ one character,
// the escape character making the next one literal.
function GF_ConvertLike(pattern, escape) {
  if (pattern == null) return { test: function () { return false; } };
  var esc = escape ? String(escape).charAt(0) : null, out = '^';
  for (var i = 0; i < pattern.length; i++) {
    var c = pattern.charAt(i);
    if (esc && c == esc && i + 1 < pattern.length) { c = pattern.charAt(++i); out += c.replace(/[\\^$.*+?()[\]{}|\/-]/g, '\\$&'); }
    else if (c == '%') out += '[\\s\\S]*';
    else if (c == '_') out += '[\\s\\S]';
    else out += c.replace(/[\\^$.*+?()[\]{}|\/-]/g, '\\$&');
  }
  var re = new RegExp(out + '$');
  return { test: function (s) { return s != null && re.test(s); } };
}
//#es

//#s GF_Match
// MATCH: the engine's pattern language, not the browser's regular expressions (whose syntax
// differs and whose backtracking a pattern from the data could make take forever). ^ first
// and $ last anchor, . any unit, [set] [^set] with ranges (] first and - first or last are
// themselves, \ escapes), \c the unit c, x* x+ x? on one atom; anything else is itself. A
// pattern the engine refuses matches nothing, as a null text or pattern. Texts compare by
// UTF-16 unit; the states of the pattern are followed all at once, in time linear in the
// text times the pattern, as the engine matches.
function GF_MatchCompile(p) {
  var n = p.indexOf('\0'), i = 0, steps = [], anchored = false, atEnd = false;
  if (n < 0) n = p.length;
  var quantifier = function (c) { return c == '*' || c == '+' || c == '?'; };
  var unit = function () { return i < n ? p.charCodeAt(i) : -1; };
  if (p.charAt(0) == '^' && n > 0) { anchored = true; i = 1; }
  while (i < n) {
    var c = p.charAt(i);
    if (c == '$' && i == n - 1) { atEnd = true; break; }
    if (quantifier(c)) return null;
    var atom;
    i++;
    if (c == '.') {
      atom = { any: true };
    } else if (c == '[') {
      var negated = i < n && p.charAt(i) == '^', ranges = [], first = true;
      if (negated) i++;
      while (i < n && (p.charAt(i) != ']' || first)) {
        first = false;
        var low = unit(); i++;
        if (low == 92) { if (i >= n) return null; low = unit(); i++; }
        var high = low;
        if (i < n && p.charAt(i) == '-' && i + 1 < n && p.charAt(i + 1) != ']') {
          i++;
          high = unit(); i++;
          if (high == 92) { if (i >= n) return null; high = unit(); i++; }
          if (high < low) return null;
        }
        ranges.push(low, high);
      }
      if (i >= n || ranges.length == 0) return null;
      i++;
      atom = { ranges: ranges, negated: negated };
    } else {
      if (c == '\\') { if (i >= n) return null; c = p.charAt(i++); }
      atom = { unit: c.charCodeAt(0) };
    }
    var q = i < n ? p.charAt(i) : '';
    if (quantifier(q)) {
      i++;
      if (i < n && quantifier(p.charAt(i))) return null;
    } else {
      q = '';
    }
    if (q == '+') steps.push({ atom: atom, repeats: false, optional: false });
    steps.push({ atom: atom, repeats: q == '*' || q == '+', optional: q != '' });
  }
  return { steps: steps, anchored: anchored, atEnd: atEnd };
}
function GF_MatchAccepts(atom, t) {
  if (atom.any) return true;
  if (atom.ranges == null) return atom.unit == t;
  var inside = false;
  for (var i = 0; i < atom.ranges.length; i += 2)
    if (t >= atom.ranges[i] && t <= atom.ranges[i + 1]) inside = true;
  return inside != atom.negated;
}
function GF_Match(text, pattern) {
  if (text == null || pattern == null) return false;
  var cache = GF_Match.cache || (GF_Match.cache = {});
  var key = ' ' + pattern, code = cache[key];
  if (code === undefined) code = cache[key] = GF_MatchCompile(String(pattern));
  if (code == null) return false;
  var s = String(text), length = s.indexOf('\0');
  if (length < 0) length = s.length;
  var steps = code.steps, done = steps.length, now = [], next = [], i;
  var add = function (set, k) {
    for (; k <= done && !set[k]; k++) {
      set[k] = true;
      if (k == done || !steps[k].optional) break;
    }
  };
  add(now, 0);
  for (var at = 0; ; at++) {
    if (now[done] && (!code.atEnd || at == length)) return true;
    if (at == length) return false;
    var t = s.charCodeAt(at);
    next = [];
    for (i = 0; i < done; i++) {
      if (!now[i] || !GF_MatchAccepts(steps[i].atom, t)) continue;
      add(next, steps[i].repeats ? i : i + 1);
      if (steps[i].repeats) add(next, i + 1);
    }
    if (!code.anchored) add(next, 0);
    now = next;
  }
}
//#es

//#s GF_Fill
// The text repeated to n units (n a whole count of 0 to 32000, else null).
function GF_Fill(s, n) {
  if (s == null || n == null) return null;
  var k = Math.trunc(n);
  if (!(k >= 0 && k <= 32000)) return null;
  if (!s.length) return '';
  var out = '';
  while (out.length < k) out += s;
  return out.substring(0, k);
}
//#es

//#s GF_Mid
// From start (1-based, clamped to 1 .. length + 1) for length units (clamped to 0 .. the
// text's length); a start beyond the text or a length of 0 gives an empty text.
function GF_Mid(s, start, length) {
  if (s == null || start == null) return null;
  var from = GF_Count(start, 1, s.length + 1);
  if (from == null) return null;
  var n = s.length;
  if (arguments.length > 2) {
    n = GF_Count(length, 0, s.length);
    if (n == null) return null;
  }
  if (n == 0 || from > s.length) return '';
  return s.substr(from - 1, n);
}
//#es

//#s GF_Replace
function GF_Replace(s, start, n, t) {
  if (s == null || start == null || n == null || t == null) return null;
  var from = GF_Count(start, 1, s.length + 1), k = GF_Count(n, 0, s.length);
  if (from == null || k == null) return null;
  return s.substring(0, from - 1) + t + s.substring(from - 1 + k);
}
//#es

//#s GF_Right
function GF_Right(s, n) {
  if (s == null) return null;
  var k = GF_Count(n, 0, s.length);
  return k == null ? null : s.substring(s.length - k);
}
//#es

//#s GF_Space
// n blanks (SPACE(0) gives one); null beyond a million.
function GF_Space(n) {
  if (n == null) return null;
  var k = n < 0 ? 0 : Math.trunc(n);
  if (!(k >= 0 && k <= 1000000)) return null;
  if (k == 0) k = 1;
  return new Array(k + 1).join(' ');
}
//#es

//#s GF_WordCap
// Each character after a blank (and the first) upper-cased, the others lower-cased.
function GF_WordCap(s) {
  if (s == null) return null;
  var out = '';
  for (var i = 0; i < s.length; i++) {
    var c = s.charAt(i);
    out += GF_MapCase(c, i == 0 || s.charAt(i - 1) == ' ');
  }
  return out;
}
//#es
