// common.js - the client control of an interactive Gridform page: the control, row, column,
// object and dependency classes, the expression context, the item status values, text
// escaping for the context string, focus, click and accept logic, the context builder and
// the helpers that make the expression functions answer as the engine does.
'use strict';

//#s CommonClassHeader
// Gridform client runtime: the control object of an interactive page and its helpers.
// Row status: 0 unchanged, 1 modified, 2 new, 3 new and modified.
//#es

//#s CommonClass
var GF_STATUS_NOTMODIFIED = 0, GF_STATUS_MODIFIED = 1, GF_STATUS_NEW = 2, GF_STATUS_NEWMODIFIED = 3;

// A value of the context string: the text between single quotes with "~" escapes.
function GF_EscapeContextText(s) {
  return String(s).replace(/[~\n\r"']/g, function (c) {
    return c == '~' ? '~~' : c == '\n' ? '~n' : c == '\r' ? '~r' : c == '"' ? '~"' : "~'";
  });
}

// One value as the context string writes it, by the column's parse function (its kind).
function GF_ContextValueText(col, value) {
  if (value == null) return null;
  if (typeof value == 'boolean') return value ? '1' : '0';
  if (typeof value == 'number') return GF_GeneralNumber(value);
  if (typeof value == 'object' && value.toContextText) return value.toContextText();
  return String(value);
}

// The shortest text that reads back as the number ("[general]"), as the engine writes it:
// the shortest digits in scientific notation (an exponent of at least two digits), or the
// plain text (a whole number with its exact digits) when that is not longer. A whole number below 1e15
// keeps its plain digits (the engine writes a long that way).
function GF_GeneralNumber(x) {
  if (x !== x) return 'nan';
  if (x == Infinity) return 'inf';
  if (x == -Infinity) return '-inf';
  if (x == 0 || (Math.abs(x) < 1e15 && x == Math.floor(x))) return String(x);
  var m = /^(-?)(\d)(?:\.(\d+))?e([+-])(\d+)$/.exec(x.toExponential());
  if (!m) return String(x);
  var digits = m[2] + (m[3] || ''), exponent = (m[4] == '-' ? -1 : 1) * +m[5];
  var scientific = m[2] + (m[3] ? '.' + m[3] : '') + 'e' + m[4] + (m[5].length < 2 ? '0' : '') + m[5];
  var plain;
  // a whole number in plain notation shows every digit of its exact value
  if (exponent >= digits.length - 1)
    plain = typeof BigInt == 'function' ? BigInt(Math.abs(x)).toString() : digits + GF_Repeat('0', exponent - digits.length + 1);
  else if (exponent >= 0) plain = digits.substring(0, exponent + 1) + '.' + digits.substring(exponent + 1);
  else plain = '0.' + GF_Repeat('0', -exponent - 1) + digits;
  return m[1] + (plain.length <= scientific.length ? plain : scientific);
}

function GF_Repeat(c, n) {
  var out = '';
  while (out.length < n) out += c;
  return out;
}

// Case mapping unit by unit, as the engine maps: a unit whose mapping is longer stays as it
// is (a sharp s is no "SS"), unless only combining marks follow its mapped letter.
function GF_MapCase(s, upper) {
  var out = '';
  for (var i = 0; i < s.length; i++) {
    var c = s.charAt(i), m = upper ? c.toUpperCase() : c.toLowerCase();
    if (m.length != 1) m = /^.[\u0300-\u036f]+$/.test(m) ? m.charAt(0) : c;
    out += m;
  }
  return out;
}

// Any value as display text (numbers as "[general]", booleans "true"/"false").
function GF_ToText(v) {
  if (v == null) return null;
  if (typeof v == 'number') return GF_GeneralNumber(v);
  if (typeof v == 'boolean') return v ? 'true' : 'false';
  if (typeof v == 'object' && v.toText) return v.toText();
  return String(v);
}

// ---- Helpers of the expression functions: null in, null out, as the engine answers ----

function GF_Round(x, n) {
  if (x == null || n == null) return null;
  var p = Math.pow(10, n), y = x * p;
  if (!isFinite(y)) return y / p;
  var v = y >= 0 ? y + 0.5 : y - 0.5;
  if (v == 0) return 0 / p;
  var e = Math.floor(Math.log2(Math.abs(v))) + 1;
  var scale = Math.pow(2, e);
  var m = v / scale;
  if (Math.abs(m) >= 1) { e++; scale *= 2; m = v / scale; }
  if (Math.abs(m) < 0.5) { e--; scale /= 2; m = v / scale; }
  y = y >= 0 ? Math.floor((m + 1e-16) * scale) : Math.ceil((m - 1e-16) * scale);
  return y / p;
}

function GF_Trim(s) {
  if (s == null) return null;
  return String(s).replace(/^ +/, '').replace(/ +$/, '');
}

// A number text: blanks, a sign, digits with at most one point, an exponent, blanks.
function GF_IsNumber(s) {
  if (s == null) return false;
  return /^[ \t]*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?[ \t]*$/.test(String(s));
}

function GF_Divide(a, b) {
  if (a == null || b == null || b == 0) return null;
  return a / b;
}

function GF_Power(a, b) {
  if (a == null || b == null) return null;
  if (a < 0 && b > 0 && b < 1) {
    var k = 1 / b;
    if (k == Math.floor(k) && k % 2 != 0) return -Math.pow(-a, b);
    return null;
  }
  return Math.pow(a, b);
}

function GF_Sqrt(x) {
  if (x == null || x < 0) return null;
  return x == 0 ? 0 : Math.sqrt(x);
}

function GF_Exp(x) { return x == null ? null : Math.pow(Math.E, x); }

function GF_Rand(x) {
  if (x == null || !(x > 0)) return null;
  return Math.ceil(Math.floor(Math.random() * 32768) / 32768 * x);
}

// The low 8 bits of each channel, as unsigned integers.
function GF_Rgb(r, g, b) {
  if (r == null || g == null || b == null) return null;
  var c = [r, g, b];
  for (var i = 0; i < 3; i++) {
    if (!(Math.abs(c[i]) <= 9007199254740992)) return null;
    c[i] = ((Math.trunc(c[i]) % 256) + 256) % 256;
  }
  return c[0] + 256 * c[1] + 65536 * c[2];
}

// A count argument as a whole number clamped to low..high; null for null or NaN.
function GF_Count(n, low, high) {
  if (n == null) return null;
  var v = n < low ? low : n > high ? high : n;
  if (!(v >= low && v <= high)) return null;
  return Math.trunc(v);
}

// POS: 1-based place of t in s from start (below 1 counts as 1); 0 when not found or empty.
function GF_Pos(s, t, start) {
  if (s == null || t == null) return null;
  var from = 0;
  if (arguments.length > 2) {
    if (start == null) return null;
    var k = GF_Count(start > 32767 ? 32767 : start < 0 ? 0 : start, 0, 32767);
    if (k == null) return null;
    from = k > 1 ? k - 1 : 0;
  }
  if (!s.length || !t.length || from >= s.length) return 0;
  return s.indexOf(t, from) + 1;
}

// LASTPOS: the last t lying wholly within the first limit units of s (all of s without one).
function GF_LastPos(s, t, limit) {
  if (s == null || t == null) return null;
  var n = s.length;
  if (arguments.length > 2) {
    if (limit == null) return null;
    var k = GF_Count(limit > 32767 ? 32767 : limit < 0 ? 0 : limit, 0, 32767);
    if (k == null) return null;
    n = k < s.length ? k : s.length;
  }
  if (!s.length || !t.length || n <= 0 || n < t.length) return 0;
  return s.lastIndexOf(t, n - t.length) + 1;
}

// ASC: the low byte of the first unit; 0 for an empty text.
function GF_Asc(s) {
  if (s == null) return null;
  return s.length ? s.charCodeAt(0) & 0xFF : 0;
}

// CHAR: the character of the low byte of INT(n) in code page 1252; empty for 0.
var GF_CP1252_HIGH = [0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
  0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
  0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178];
function GF_Char(n) {
  if (n == null) return null;
  var f = Math.floor(n);
  if (!(Math.abs(f) <= 9007199254740992)) return null;
  var b = ((f % 256) + 256) % 256;
  var c = b >= 0x80 && b < 0xA0 ? GF_CP1252_HIGH[b - 0x80] : b;
  return c ? String.fromCharCode(c) : '';
}

function GF_Left(s, n) {
  if (s == null) return null;
  var k = GF_Count(n, 0, s.length);
  return k == null ? null : s.substring(0, k);
}

function GF_Len(s) { return s == null ? null : s.length; }

function GF_Lower(s) { return s == null ? null : GF_MapCase(s, false); }
function GF_Upper(s) { return s == null ? null : GF_MapCase(s, true); }

// Concatenation of display texts; null when either is null or the result passes 32000 units.
function GF_Concat(a, b) {
  a = GF_ToText(a);
  b = GF_ToText(b);
  if (a == null || b == null || a.length + b.length > 32000) return null;
  return a + b;
}

// Text order of the engine: the root collation, identical texts alone equal.
var GF_Collator = typeof Intl != 'undefined' ? new Intl.Collator('und') : null;
function GF_CompareText(a, b) {
  a = String(a).replace(/ +$/, '');
  b = String(b).replace(/ +$/, '');
  var c = GF_Collator ? GF_Collator.compare(a, b) : 0;
  if (c) return c < 0 ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

// Two numbers, texts, dates or times in plain order; null when either is null.
function GF_Order(a, b) {
  if (typeof a == 'string') return a < b ? -1 : a > b ? 1 : 0;
  return a < b ? -1 : a > b ? 1 : a == b ? 0 : 2;
}

function GF_ProfileDefault(v) { return v; }

// ISROWMODIFIED, ISROWNEW of a 1-based row or the context's row.
function GF_RowState(exprCtx, which, row) {
  var r = arguments.length > 2 && row != null ? row - 1 : exprCtx.row;
  var rows = exprCtx.gf.rows;
  if (!(r >= 0 && r < exprCtx.gf.rowCount) || !rows[Math.trunc(r)]) return false;
  var state = rows[Math.trunc(r)][0].state;
  return which == 'new' ? state >= 2 : (state == 1 || state == 3);
}

// A code table's data value for a display value, or the value itself.
function GF_IsValidDisplayOrDataValue(col, text) {
  if (!col || !col.codes || !col.codes.length) return true;
  for (var i = 0; i < col.codes.length; i++)
    if (col.codes[i] && (col.codes[i][0] == text || col.codes[i][1] == text)) return true;
  return false;
}

// ---- The expression context: the control, the row and the text being accepted ----

function HTGF_ExprContext(gf, row, currentText) {
  this.gf = gf;
  this.row = row;
  this.currentText = currentText == null ? null : currentText;
}

// ---- Rows: key text, status, then one value per column ----

function HTGF_RowClass(key, state) {
  var original = [null];
  for (var i = 2; i < arguments.length; i++) {
    this[i - 1] = arguments[i];
    original.push(arguments[i]);
  }
  this.length = arguments.length - 1;
  // exact: the decimal texts typed here, by column (a decimal travels as its text)
  this[0] = { key: key, state: state, original: original, changed: {}, exact: {} };
}

// ---- Columns: the table column's name, parse and type test, validation functions ----
// limit: the most characters a text column holds (0: no limit); exact: a decimal column,
// whose typed text is kept and posted as it was typed.

function HTGF_ColumnClass(gf, number, name, parse, typeTest, validate, validateMsg, compute, displayObject, limit,
    exact) {
  this.gf = gf;
  this.number = number;
  this.name = name;
  this.parse = parse;
  this.typeTest = typeTest;
  this.validate = validate;
  this.validateMsg = validateMsg;
  this.compute = compute;
  this.displayObject = displayObject;
  this.codes = [];
  this.dependents = [];
  this.limit = limit || 0;
  this.exact = !!exact;
}

// The text of a decimal as typed (blanks, a leading "+" and a mask's literals left out), or
// null when it is no plain decimal text (an exponent): then the number's text travels.
function GF_DecimalText(text, mask) {
  var t = mask ? GF_UnmaskNumber(String(text), mask) : String(text).replace(/^[ \t]+|[ \t]+$/g, '');
  t = t.replace(/^\+/, '');
  return /^-?([0-9]+\.?[0-9]*|\.[0-9]+)$/.test(t) ? t : null;
}

// A decimal text in one form for comparing: no leading zeros, no trailing fraction zeros.
function GF_DecimalSameForm(t) {
  var negative = t.charAt(0) == '-';
  if (negative) t = t.substring(1);
  if (t.indexOf('.') >= 0) t = t.replace(/0+$/, '').replace(/\.$/, '');
  t = t.replace(/^0+(?=[0-9])/, '');
  if (t === '' || t.charAt(0) == '.') t = '0' + t;
  return (negative && t != '0' ? '-' : '') + t;
}

// ---- Client objects of columns and computed fields ----

function HTGF_ColumnGob(gf, name, column, rowInDetail, region, required, nilIsNull, focusRect, formatFunction,
    displayFormat, editFormat) {
  this.gf = gf;
  this.name = name;
  this.column = column;
  this.rowInDetail = rowInDetail;
  this.region = region;
  this.required = required;
  this.nilIsNull = nilIsNull;
  this.focusRect = focusRect;
  this.formatFunction = formatFunction;
  this.displayFormat = displayFormat;
  this.editFormat = editFormat;
  this.autoSelect = false;
  this.showDisplayValue = null;
  this.typeValidate = null;
}

// A format that is a function (a format expression) is evaluated for the row.
HTGF_ColumnGob.prototype.formatOf = function (format, row) {
  if (typeof format == 'function') return format(new HTGF_ExprContext(this.gf, row, null));
  return format;
};

HTGF_ColumnGob.prototype.displayText = function (row, value) {
  if (this.showDisplayValue) return this.showDisplayValue(this.gf.cols[this.column], value);
  if (value == null) return '';
  var format = this.formatOf(this.displayFormat, row);
  if (this.formatFunction && format != null) return this.formatFunction(format, value);
  var text = GF_ToText(value);
  return text == null ? '' : text;
};

HTGF_ColumnGob.prototype.editText = function (row, value) {
  if (value == null) return '';
  var format = this.formatOf(this.editFormat, row);
  if (this.formatFunction && format != null) return this.formatFunction(format, value);
  var text = GF_ToText(value);
  return text == null ? '' : text;
};

function HTGF_ComputeGob(gf, name, region, computeFunction, formatFunction, displayFormat) {
  this.gf = gf;
  this.name = name;
  this.region = region;
  this.computeFunction = computeFunction;
  this.formatFunction = formatFunction;
  this.displayFormat = displayFormat;
}

HTGF_ComputeGob.prototype.compute = function (exprCtx) {
  return this.computeFunction ? this.computeFunction(exprCtx) : null;
};

HTGF_ComputeGob.prototype.displayText = function (row, value) {
  if (value == null) return '';
  var format = typeof this.displayFormat == 'function'
    ? this.displayFormat(new HTGF_ExprContext(this.gf, row, null)) : this.displayFormat;
  if (this.formatFunction && format != null) return this.formatFunction(format, value);
  var text = GF_ToText(value);
  return text == null ? '' : text;
};

// The registration of an object that shows a column or computes from it.
function HTGF_DependColumn(gf, column, name) { this.gf = gf; this.column = column; this.name = name; }
function HTGF_DependCompute(gf, column, name) { this.gf = gf; this.column = column; this.name = name; }

// ---- The control ----

function HTGF_GridformClass(name, fourGLWeb) {
  this.name = name;
  this.fourGLWeb = fourGLWeb;
  this.rows = [];
  this.cols = [];
  this.gobs = {};
  this.rowCount = 0;
  this.deletedCount = 0;
  this.filteredCount = 0;
  this.modifiedCount = 0;
  this.sortString = '';
  this.positioned = false;
  this.firstRow = 0;
  this.lastRow = -1;
  this.bSingleRow = false;
  this.dataForm = null;
  this.navLayerForms = [];
  this.context = '';
  this.serverContext = '';
  this.currentRow = 0;
  this.currPage = 1;
  this.pageCount = 1;
  this.rowHeight = null;
  this.focusElement = null;
  this.clientEvents = false;
  this.validation = true;
  this.submitForm = null;
  this.actionField = null;
  this.contextField = null;
  this.message = null;
  this.focusText = null;
  this.refused = null;
  this.refusedInput = null;               // the input and text refused last: said once
  this.refusedText = null;
}

HTGF_GridformClass.prototype.column = function (c) { return this.cols[c] || null; };

HTGF_GridformClass.prototype.addDependentColumn = function (c, name) {
  if (!this.cols[c]) return;
  this.cols[c].dependents.push(new HTGF_DependColumn(this, c, name));
};

HTGF_GridformClass.prototype.addDependentCompute = function (c, name) {
  if (!this.cols[c]) return;
  this.cols[c].dependents.push(new HTGF_DependCompute(this, c, name));
};

// The form element of an object in a row ("name_row" in the detail, "name" elsewhere).
HTGF_GridformClass.prototype.element = function (name, row) {
  if (typeof document == 'undefined') return null;
  var list = document.getElementsByName(name + '_' + row);
  if (!list.length) list = document.getElementsByName(name);
  return list.length ? list[0] : null;
};

// Reads the text of an input as a value of its column: null for an empty text, undefined
// when it does not read as the column's kind.
HTGF_GridformClass.prototype.parseText = function (col, gob, text) {
  if (text == null) return null;
  if (gob && gob.showDisplayValue && col.codes.length) {
    for (var i = 0; i < col.codes.length; i++)
      if (col.codes[i] && col.codes[i][0] == text) { text = col.codes[i][1]; break; }
  }
  if (text === '') return col.parse === GF_StringParse && !(gob && gob.nilIsNull) ? '' : null;
  if (!col.parse) return text;
  var mask = gob && typeof gob.editFormat == 'string' ? gob.editFormat : null;
  var value = col.parse(text, mask);
  if (value == null) return undefined;
  if (col.typeTest && !col.typeTest(value)) return undefined;
  return value;
};

// The message of a refused item, as the engine gives it: the column's validation message
// for the row, else "Value required for this item." or the item's text (80 characters at
// most) in "Item '...' does not pass validation test.".
HTGF_GridformClass.prototype.refusal = function (row, c, text, required) {
  var col = this.cols[c];
  var message = null;
  if (col && col.validateMsg) message = col.validateMsg(new HTGF_ExprContext(this, row, text));
  if (message != null) return { ok: false, message: String(message) };
  if (required) return { ok: false, message: 'Value required for this item.' };
  return { ok: false, message: "Item '" + String(text == null ? 'null!' : text).substring(0, 80) + "' does not pass validation test." };
};

// Validation as the engine accepts a typed text: the type (a text no longer than its column,
// a number the column's type holds), the required flag, then the column's rule for the new
// text; a refusal carries the column's message.
HTGF_GridformClass.prototype.validateItem = function (row, c, gob, text) {
  var col = this.cols[c];
  if (!col) return { ok: true, value: text };
  var value = this.parseText(col, gob, text);
  if (value === undefined || (col.limit && typeof value == 'string' && value.length > col.limit))
    return this.refusal(row, c, text, false);
  if (value == null && gob && gob.required) return this.refusal(row, c, null, true);
  if (this.validation && col.validate) {
    var saved = this.rows[row][c];
    this.rows[row][c] = value;
    var ctx = new HTGF_ExprContext(this, row, text);
    var good = col.validate(ctx);
    this.rows[row][c] = saved;
    if (!good) return this.refusal(row, c, text, false);
  }
  var exact = null;
  if (col.exact && value != null) {
    var mask = gob && typeof gob.editFormat == 'string' ? gob.editFormat : null;
    exact = GF_DecimalText(text, mask);
  }
  return { ok: true, value: value, exact: exact };
};

// Stores a value that passed validation (with a decimal's typed text), marks the row and
// refreshes what depends on it.
HTGF_GridformClass.prototype.setItem = function (row, c, value, exact) {
  var r = this.rows[row];
  if (!r) return;
  var before = r[c], col = this.cols[c];
  var same = before == null ? value == null
    : value != null && (typeof before == 'object' ? GF_ToText(before) == GF_ToText(value) : before === value);
  if (col && col.exact && before != null && value != null) {
    var was = r[0].exact[c] != null ? r[0].exact[c] : GF_ContextValueText(col, before);
    var now = exact != null ? exact : GF_ContextValueText(col, value);
    same = GF_DecimalSameForm(was) == GF_DecimalSameForm(now);
  }
  if (same) return;
  r[c] = value;
  if (exact != null) r[0].exact[c] = exact;
  else delete r[0].exact[c];
  r[0].changed[c] = true;
  if (r[0].state == 0) { r[0].state = 1; this.modifiedCount++; }
  else if (r[0].state == 2) r[0].state = 3;
  this.refreshDependents(row, c);
  this.buildContext();
};

// What shows or computes from an item shows its new value: the column's objects in its
// row, and its computed fields in every row of the page (a compute may read another row's
// item, n[1] in the row above; one outside the detail band shows once).
HTGF_GridformClass.prototype.refreshDependents = function (row, c) {
  var col = this.cols[c];
  if (!col) return;
  for (var i = 0; i < col.dependents.length; i++) {
    var d = col.dependents[i], gob = this.gobs[d.name];
    if (!gob) continue;
    if (d instanceof HTGF_DependCompute) {
      // a field of the detail band shows in every row; one of another band once
      var first = gob.region === 0 ? 0 : row, last = gob.region === 0 ? this.rows.length - 1 : row;
      for (var r = first; r <= last; r++) {
        var shown = this.rows[r] ? this.element(d.name, r) : null;
        if (!shown || shown === this.focusElement) continue;
        shown.value = gob.displayText(r, gob.compute(new HTGF_ExprContext(this, r, null)));
      }
      continue;
    }
    var element = this.element(d.name, row);
    if (!element || element === this.focusElement) continue;
    element.value = gob.displayText(row, this.rows[row][c]);
  }
};

// Entering an input shows the item's edit text; the text shown then is what leaving the
// input compares with (an input left as it was shown accepts nothing, as the window's editor
// does). While a refused input takes the focus back, no other text is taken.
HTGF_GridformClass.prototype.itemGainFocus = function (element, row, c, name) {
  this.focusElement = element;
  this.currentRow = row;
  if (this.refused === element) this.refused = null;
  this.focusText = null;
  var gob = this.gobs[name];
  if (gob && this.rows[row] && !gob.showDisplayValue && element.type != 'checkbox' && element.type != 'radio') {
    var r = this.rows[row];
    var text = r[0].exact && r[0].exact[c] != null && this.cols[c] && gob.editFormat == null
      ? r[0].exact[c] : gob.editText(row, r[c]);
    if (!this.message) {
      if (element.value != text) element.value = text;
      this.focusText = text;
    }
  }
  return true;
};

HTGF_GridformClass.prototype.itemClicked = function (element, row, c, name) {
  this.currentRow = row >= 0 ? row : this.currentRow;
  return true;
};

// Leaving an input: a bad value shows its message and keeps the focus; a good one is
// stored, shown in its display format, and its dependents are computed again.
HTGF_GridformClass.prototype.itemLoseFocus = function (element, row, c, name) {
  if (element.type == 'checkbox' || element.type == 'radio') return true;
  return this.AcceptText(element, row, c, name);
};

HTGF_GridformClass.prototype.AcceptText = function (element, row, c, name) {
  if (!this.rows[row] || !this.cols[c]) return true;
  if (this.refused && this.refused !== element) return true;   // one message per refusal
  var gob = this.gobs[name];
  var text = element.value;
  if (element.tagName == 'SELECT' && element.selectedIndex >= 0) text = element.options[element.selectedIndex].value;
  if (element.tagName != 'SELECT' && this.focusElement === element && this.focusText != null &&
      text === this.focusText) {
    // nothing typed: only a required item left null is refused
    if (!(gob && gob.required && this.rows[row][c] == null)) {
      this.message = null;
      if (gob) element.value = gob.displayText(row, this.rows[row][c]);
      this.focusElement = null;
      this.focusText = null;
      return true;
    }
  }
  var checked = this.validateItem(row, c, gob, text);
  if (!checked.ok) {
    // the same text refused again in the same input (the focus left it once more before the
    // user typed anything: the message box itself, a slow focus change) is not said twice
    if (!(this.message && this.refusedInput === element && this.refusedText === text))
      this.showMessage(checked.message);
    this.refusedInput = element;
    this.refusedText = text;
    this.restoreFocus(element);
    return false;
  }
  this.message = null;
  this.refusedInput = null;
  this.refusedText = null;
  this.setItem(row, c, checked.value, checked.exact);
  if (gob && element.tagName != 'SELECT') element.value = gob.displayText(row, checked.value);
  if (this.focusElement === element) this.focusElement = null;
  return true;
};

HTGF_GridformClass.prototype.setCheckboxValue = function (element, row, c, name, on, off) {
  if (!this.rows[row] || !this.cols[c]) return true;
  var text = element.checked ? on : off;
  var checked = this.validateItem(row, c, this.gobs[name], text);
  if (!checked.ok) {
    element.checked = !element.checked;
    this.showMessage(checked.message);
    return false;
  }
  this.setItem(row, c, checked.value);
  return true;
};

HTGF_GridformClass.prototype.showMessage = function (text) {
  this.message = text;
  if (typeof alert != 'undefined') alert(text);
};

HTGF_GridformClass.prototype.restoreFocus = function (element) {
  var target = element || this.focusElement;
  if (!target) return;
  this.focusElement = target;
  this.refused = target;
  setTimeout(function () { target.focus(); if (target.select) target.select(); }, 0);
};

// The context string: the server's part, then the client's changes and the current row.
// Rows come from the server (new ones through its own part of the context), so a row the
// user changed is sent as ModifyRow with its key list and the columns changed here.
HTGF_GridformClass.prototype.buildContext = function () {
  var changes = '';
  for (var r = 0; r < this.rows.length; r++) {
    var row = this.rows[r];
    if (!row) continue;
    var head = row[0], values = '';
    for (var k in head.changed) values += this.contextValue(+k, row[+k], head.exact ? head.exact[+k] : null);
    if (values) changes += '(ModifyRow ' + r + ' ' + (head.key || '()') + ' (' + values + '))';
  }
  changes += '(row ' + this.currentRow + ')';
  this.context = this.serverContext + '(' + changes + ')';
  return this.context;
};

HTGF_GridformClass.prototype.contextValue = function (c, value, exact) {
  var text = value != null && exact != null ? exact : GF_ContextValueText(this.cols[c], value);
  if (text == null) return '(' + c + ' 1 )';
  return '(' + c + " 0 '" + GF_EscapeContextText(text) + "')";
};

// A button: accept the open input, then post the action and the context.
HTGF_GridformClass.prototype.buttonPress = function (action, row) {
  if (this.focusElement) {
    var f = this.focusElement;
    if (f.onblur && f.onblur() === false) return false;
  }
  if (row != null && row >= 0) this.currentRow = row;
  this.buildContext();
  if (!this.submitForm || !this.actionField || !this.contextField) return false;
  this.actionField.value = action;
  this.contextField.value = this.context;
  this.submitForm.submit();
  return false;
};

//#ifdef CLIENTSCRIPTABLE
HTGF_GridformClass.prototype.GetItem = function (row, c) { return this.rows[row - 1] ? this.rows[row - 1][c] : null; };
HTGF_GridformClass.prototype.RowCount = function () { return this.rowCount; };
HTGF_GridformClass.prototype.GetNextModified = function (row) {
  for (var r = row; r < this.rows.length; r++) if (this.rows[r] && this.rows[r][0].state % 2 == 1) return r + 1;
  return 0;
};
//#endif

// Exports for Node, which loads this file as a module of the tests.
if (typeof module != 'undefined' && module.exports) module.exports.loaded = true;
//#es

//#s GF_ShowCodeTableDisplayValue
// The display value of a data value through the column's code table, else the value.
function GF_ShowCodeTableDisplayValue(col, value) {
  if (value == null) return '';
  var text = GF_ToText(value);
  for (var i = 0; col && i < col.codes.length; i++)
    if (col.codes[i] && col.codes[i][1] == text) return col.codes[i][0];
  return text;
}
//#es

//#s GF_Between
function GF_Between(a, low, high) {
  if (a == null || low == null || high == null) return false;
  var x = GF_Order(a, low), y = GF_Order(a, high);
  return (x == 1 || x == 0) && (y == -1 || y == 0);
}
//#es

//#s GF_BetweenByFunc
function GF_BetweenByFunc(a, low, high, compare) {
  if (a == null || low == null || high == null) return false;
  return compare(a, low) >= 0 && compare(a, high) <= 0;
}
//#es

//#s GF_In
// IN: true when a equals one of the list values; null values match nothing.
function GF_In(a) {
  if (a == null) return false;
  for (var i = 1; i < arguments.length; i++)
    if (arguments[i] != null && GF_Order(a, arguments[i]) == 0) return true;
  return false;
}
//#es

//#s GF_InByFunc
function GF_InByFunc(a, compare) {
  if (a == null) return false;
  for (var i = 2; i < arguments.length; i++)
    if (arguments[i] != null && compare(a, arguments[i], true) == 0) return true;
  return false;
}
//#es
