// number.js - numbers on the client: reading texts and edit masks, validity tests, the
// display-format interpreter and the number functions of expressions.
'use strict';

//#s NumberManagement
// NUMBER(s): the number at the start of the text (after blanks), 0 when there is none.
// Read for a column (a mask or null given): the whole text must be a number, the mask's
// literals and group separators left out; null when it is not.
function GF_FloatParse(text, mask) {
  if (text == null) return null;
  text = String(text);
  if (arguments.length > 1) {
    var t = mask ? GF_UnmaskNumber(text, mask) : text.replace(/^[ \t]+|[ \t]+$/g, '');
    return GF_IsNumber(t) ? parseFloat(t) : null;
  }
  var m = /^[ \t\n\r\f\v]*([+-]?)(?:(inf(?:inity)?|nan)|((?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?))/i.exec(text);
  if (!m) return 0;
  if (m[2]) return /^n/i.test(m[2]) ? NaN : (m[1] == '-' ? -Infinity : Infinity);
  return parseFloat(m[1] + m[3]);
}

// REAL(s): the number of a number text, 0 for another text.
function GF_RealParse(text) {
  if (text == null) return null;
  return GF_IsNumber(text) ? parseFloat(text) : 0;
}

// LONG(s) (bits 32) and INTEGER(s) (bits 16): 0 for a text that is no number or a number
// out of range, null for one with a fraction or an exponent. Read for a column (a mask or
// null given): a whole number text, else null.
function GF_IntParse(text, bits) {
  if (text == null) return null;
  text = String(text);
  if (arguments.length > 1 && typeof bits != 'number') {
    var t = bits ? GF_UnmaskNumber(text, bits) : text.replace(/^[ \t]+|[ \t]+$/g, '');
    return /^[ \t]*[+-]?[0-9]+[ \t]*$/.test(t) ? parseInt(t, 10) : null;
  }
  if (!GF_IsNumber(text)) return 0;
  var w = text.replace(/^[ \t]+/, '');
  if (/[.eE]/.test(w)) return null;
  var v = parseFloat(w);
  var limit = bits == 16 ? 32768 : 2147483648;
  return v < -limit || v > limit - 1 ? 0 : v;
}

// The type tests of long and unsigned long columns: whole numbers of 32 bits.
function GF_IsLong(v) {
  return typeof v == 'number' && v == Math.floor(v) && v >= -2147483648 && v <= 2147483647;
}
function GF_IsULong(v) {
  return typeof v == 'number' && v == Math.floor(v) && v >= 0 && v <= 4294967295;
}

function GF_IsNonNegativeNumber(v) {
  if (typeof v == 'number') return v >= 0;
  return GF_IsNumber(v) && parseFloat(v) >= 0;
}

// The digits, sign and point of a text shown under a number mask (literals and group
// separators left out): "1,234.50" under "#,##0.00" reads "1234.50".
function GF_UnmaskNumber(text, mask) {
  var out = '';
  for (var i = 0; i < text.length; i++) {
    var c = text.charAt(i);
    if ((c >= '0' && c <= '9') || c == '.' || (c == '-' && out === '')) out += c;
  }
  return out;
}
//#es

//#s GF_FormatNumber
// A number display format (sections positive;negative;zero;null) over a number.
function GF_FormatNumber(format, value) {
  if (format == null) format = '[general]';
  format = String(format);
  if (/\[currency\]/i.test(format)) format = '$#,##0.00;($#,##0.00)';
  var sections = GF_SplitNumberSections(format);
  if (value == null) return sections.length > 3 ? GF_NumberLiterals(sections[3]) : '';
  if (value !== value) return 'nan';
  if (value == Infinity) return 'inf';
  if (value == -Infinity) return '-inf';
  var section = sections[0], signed = false, x = value;
  if (value < 0 && sections.length > 1) { section = sections[1]; x = -value; }
  else if (value == 0 && sections.length > 2) section = sections[2];
  else if (value < 0) { signed = true; x = -value; }
  section = section.replace(/\[(black|white|red|green|blue|yellow|magenta|cyan)\]/gi, '');
  if (/\[general\]/i.test(section)) {
    var g = GF_GeneralNumber(x);
    return section.replace(/\[general\]/i, (signed ? '-' : '') + g).replace(/"([^"]*)"?/g, '$1');
  }
  var text = GF_PictureNumber(section, x);
  if (signed && /[1-9]/.test(text.replace(/"[^"]*"/g, ''))) text = '-' + text;
  return text;
}

function GF_SplitNumberSections(format) {
  var sections = [], start = 0, quoted = false;
  for (var i = 0; i < format.length; i++) {
    var c = format.charAt(i);
    if (c == '\\' && !quoted) { i++; continue; }
    if (c == '"') quoted = !quoted;
    else if (!quoted && c == ';') { sections.push(format.substring(start, i)); start = i + 1; }
  }
  sections.push(format.substring(start));
  return sections;
}

function GF_NumberLiterals(section) {
  return section.replace(/\[[^\]]*\]/g, '').replace(/"([^"]*)"?/g, '$1').replace(/\\(.)/g, '$1');
}

// The decimal digits of x (>= 0) rounded half away from zero to places fraction digits,
// reading the value as its 15 significant digits: [integer digits, fraction digits].
function GF_RoundDigits(x, places) {
  var s = x.toPrecision(15);
  var m = /^(\d)(?:\.(\d+))?(?:e([+-]\d+))?$/.exec(s);
  var digits, point;
  if (m) {
    digits = m[1] + (m[2] || '');
    point = 1 + (m[3] ? +m[3] : 0);
  } else {
    var parts = s.split('.');
    digits = parts[0] + (parts[1] || '');
    point = parts[0].length;
  }
  digits = digits.replace(/^0+/, function (z) { point -= z.length; return ''; });
  if (digits === '') return ['0', GF_Zeros(places)];
  var keep = point + places;
  if (keep < 0) return ['0', GF_Zeros(places)];
  var kept = digits.substring(0, keep);
  while (kept.length < keep) kept += '0';
  if (keep < digits.length && digits.charAt(keep) >= '5') {
    var arr = kept.split(''), i = arr.length - 1;
    while (i >= 0) {
      if (arr[i] == '9') { arr[i] = '0'; i--; } else { arr[i] = String(+arr[i] + 1); break; }
    }
    kept = (i < 0 ? '1' : '') + arr.join('');
    if (i < 0) point++;
  }
  var intLen = kept.length - places;
  var ip = intLen > 0 ? kept.substring(0, intLen) : '0';
  var fp = kept.substring(intLen > 0 ? intLen : 0);
  while (fp.length < places) fp = '0' + fp;
  return [ip.replace(/^0+(?=\d)/, ''), fp];
}

function GF_Zeros(n) { var s = ''; while (s.length < n) s += '0'; return s; }

// One picture section: 0 and # places, the point, grouping, %, an exponent, literals.
function GF_PictureNumber(section, x) {
  var tokens = [], i = 0;
  while (i < section.length) {
    var c = section.charAt(i);
    if (c == '"') {
      var end = section.indexOf('"', i + 1);
      if (end < 0) end = section.length;
      tokens.push({ lit: section.substring(i + 1, end) });
      i = end + 1;
    } else if (c == '\\' && i + 1 < section.length) { tokens.push({ lit: section.charAt(i + 1) }); i += 2; }
    else if (c == '[') { var close = section.indexOf(']', i); i = close < 0 ? section.length : close + 1; }
    else if ((c == 'e' || c == 'E') && (section.charAt(i + 1) == '+' || section.charAt(i + 1) == '-') && /[0#]/.test(section.charAt(i + 2))) {
      var j = i + 2, zeros = 0;
      while (j < section.length && /[0#]/.test(section.charAt(j))) { if (section.charAt(j) == '0') zeros++; j++; }
      tokens.push({ exp: c, plus: section.charAt(i + 1) == '+', digits: zeros || 1 });
      i = j;
    } else { tokens.push({ ch: c }); i++; }
  }
  var pointAt = -1, intPlaces = 0, fracZeros = 0, fracPlaces = 0, percent = false, exp = null, group = false;
  var firstPlace = -1, lastIntPlace = -1;
  for (i = 0; i < tokens.length; i++) {
    var t = tokens[i];
    if (t.exp) { exp = t; continue; }
    if (t.ch == '%') percent = true;
    if (t.ch == '.' && pointAt < 0 && !exp) { pointAt = i; continue; }
    if (t.ch == '0' || t.ch == '#') {
      if (exp) continue;
      if (pointAt < 0) { intPlaces++; if (firstPlace < 0) firstPlace = i; lastIntPlace = i; }
      else { fracPlaces++; if (t.ch == '0') fracZeros = fracPlaces; }
    }
  }
  for (i = firstPlace; i >= 0 && i < lastIntPlace; i++) if (tokens[i].ch == ',') group = true;
  if (percent) x *= 100;
  var exponent = 0;
  if (exp && x != 0) {
    var lead = intPlaces > 0 ? intPlaces : 0;
    exponent = Math.floor(Math.log10(x)) - (lead > 0 ? lead - 1 : -1);
    var scaled = x / Math.pow(10, exponent);
    var check = GF_RoundDigits(scaled, fracPlaces);
    if (check[0].length > (lead > 0 ? lead : 0) && !(lead == 0 && check[0] == '0')) { exponent++; }
    x = x / Math.pow(10, exponent);
  }
  var r = GF_RoundDigits(x, fracPlaces);
  var ip = r[0], fp = r[1];
  while (fp.length > fracZeros && fp.charAt(fp.length - 1) == '0') fp = fp.substring(0, fp.length - 1);
  var intDigits = ip == '0' ? '' : ip;
  var fraction = { digits: fp, at: 0 };
  var out = '';
  if (group) {
    var zerosInt = 0;
    for (i = firstPlace; i <= lastIntPlace; i++) if (tokens[i].ch == '0') zerosInt++;
    var d = intDigits;
    while (d.length < zerosInt) d = '0' + d;
    var grouped = d.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
    for (i = 0; i < tokens.length; i++) {
      var t2 = tokens[i];
      if (i == firstPlace) out += grouped;
      if (i >= firstPlace && i <= lastIntPlace) continue;
      out += GF_TokenText(t2, i, pointAt, fraction, exp, exponent);
    }
    return out;
  }
  // Integer digits fill the places from the right; the leftmost place takes any extra.
  var places = [];
  for (i = 0; i < tokens.length; i++) if (i <= lastIntPlace && (tokens[i].ch == '0' || tokens[i].ch == '#') && (pointAt < 0 || i < pointAt)) places.push(i);
  var fill = {}, k = intDigits.length;
  for (var p = places.length - 1; p >= 0; p--) {
    var idx = places[p];
    if (p == 0) fill[idx] = k > 0 ? intDigits.substring(0, k) : (tokens[idx].ch == '0' ? '0' : '');
    else if (k > 0) { fill[idx] = intDigits.charAt(k - 1); k--; }
    else fill[idx] = tokens[idx].ch == '0' ? '0' : '';
  }
  for (i = 0; i < tokens.length; i++) {
    if (fill[i] != null) { out += fill[i]; continue; }
    if (i == pointAt && places.length == 0) out += intDigits;
    out += GF_TokenText(tokens[i], i, pointAt, fraction, exp, exponent);
  }
  return out;
}

// Fraction digits are handed out from the left, one per place (fraction.at counts them).
function GF_TokenText(t, i, pointAt, fraction, exp, exponent) {
  if (t.lit != null) return t.lit;
  if (t.exp) {
    var e = String(Math.abs(exponent));
    while (e.length < t.digits) e = '0' + e;
    return t.exp + (exponent < 0 ? '-' : t.plus ? '+' : '') + e;
  }
  if (i == pointAt) return '.';
  if (pointAt >= 0 && i > pointAt && (t.ch == '0' || t.ch == '#'))
    return fraction.at < fraction.digits.length ? fraction.digits.charAt(fraction.at++) : '';
  if (t.ch == '0' || t.ch == '#') return '';
  return t.ch;
}

//#es

//#s GF_Fact
function GF_Fact(x) {
  if (x == null) return null;
  var n = Math.floor(x);
  if (!(n > 0 && n == x && n < 171)) return null;
  var r = 1;
  for (var k = 2; k <= n; k++) r *= k;
  return r;
}
//#es

//#s GF_Sign
function GF_Sign(x) {
  if (x == null) return null;
  return x < 0 ? -1 : x > 0 ? 1 : x == 0 ? 0 : x;
}
//#es

//#s GF_Truncate
function GF_Truncate(x, n) {
  if (x == null || n == null) return null;
  var p = Math.pow(10, n), y = x * p;
  y = y >= 0 ? Math.floor(y + 5e-15) : Math.ceil(y - 5e-15);
  return y / p;
}
//#es
