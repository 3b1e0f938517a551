// date.js - dates and times on the client: the date, time and datetime classes (years
// counted from 1900, months from 0), reading texts and edit masks, validity tests, now and
// today, the display-format interpreter and the date functions of expressions.
'use strict';

//#s DatetimeManagement
var GF_MONTH_NAMES = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September',
  'October', 'November', 'December'];
var GF_DAY_NAMES = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];

function GF_Pad(n, width) {
  var s = String(Math.abs(n));
  while (s.length < width) s = '0' + s;
  return (n < 0 ? '-' : '') + s;
}

// Days since 1970-01-01 of a proleptic Gregorian date (full year, month 1..12).
function GF_DaysFromCivil(y, m, d) {
  y -= m <= 2 ? 1 : 0;
  var era = Math.floor(y / 400);
  var yoe = y - era * 400;
  var doy = Math.floor((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1;
  var doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}

function GF_CivilFromDays(z) {
  z += 719468;
  var era = Math.floor(z / 146097);
  var doe = z - era * 146097;
  var yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365);
  var y = yoe + era * 400;
  var doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
  var mp = Math.floor((5 * doy + 2) / 153);
  var d = doy - Math.floor((153 * mp + 2) / 5) + 1;
  var m = mp + (mp < 10 ? 3 : -9);
  return [y + (m <= 2 ? 1 : 0), m, d];
}

function GF_DaysInMonth(y, m) {
  if (m == 2) return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0 ? 29 : 28;
  return [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m - 1];
}

function GF_DateClass(year, mon, day) {
  this.year = year;
  this.mon = mon;
  this.day = day;
}
GF_DateClass.prototype.hasDate = true;
GF_DateClass.prototype.hasTime = false;
GF_DateClass.prototype.days = function () { return GF_DaysFromCivil(this.year + 1900, this.mon + 1, this.day); };
GF_DateClass.prototype.toContextText = function () {
  return GF_Pad(this.year + 1900, 4) + '-' + GF_Pad(this.mon + 1, 2) + '-' + GF_Pad(this.day, 2);
};
GF_DateClass.prototype.toText = function () { return GF_FormatDate('[shortdate]', this); };
GF_DateClass.prototype.toString = GF_DateClass.prototype.toText;

function GF_TimeClass(hour, min, sec, usec) {
  this.hour = hour;
  this.min = min;
  this.sec = sec;
  this.usec = usec || 0;
}
GF_TimeClass.prototype.hasDate = false;
GF_TimeClass.prototype.hasTime = true;
GF_TimeClass.prototype.seconds = function () { return this.hour * 3600 + this.min * 60 + this.sec; };
GF_TimeClass.prototype.toContextText = function () {
  return GF_Pad(this.hour, 2) + ':' + GF_Pad(this.min, 2) + ':' + GF_Pad(this.sec, 2) + ':' + GF_Pad(this.usec, 6);
};
GF_TimeClass.prototype.toText = function () { return GF_FormatDate('[time]', this); };
GF_TimeClass.prototype.toString = GF_TimeClass.prototype.toText;

// (year, mon, day, hour, min, sec, usec), or (date, time or null: midnight).
function GF_DatetimeClass(year, mon, day, hour, min, sec, usec) {
  if (year != null && typeof year == 'object') {
    var date = year, time = mon;
    this.year = date.year;
    this.mon = date.mon;
    this.day = date.day;
    this.hour = time ? time.hour : 0;
    this.min = time ? time.min : 0;
    this.sec = time ? time.sec : 0;
    this.usec = time ? time.usec : 0;
    return;
  }
  this.year = year;
  this.mon = mon;
  this.day = day;
  this.hour = hour;
  this.min = min;
  this.sec = sec;
  this.usec = usec || 0;
}
GF_DatetimeClass.prototype.hasDate = true;
GF_DatetimeClass.prototype.hasTime = true;
GF_DatetimeClass.prototype.days = GF_DateClass.prototype.days;
GF_DatetimeClass.prototype.seconds = GF_TimeClass.prototype.seconds;
GF_DatetimeClass.prototype.toContextText = function () {
  return GF_DateClass.prototype.toContextText.call(this) + ' ' + GF_TimeClass.prototype.toContextText.call(this);
};
GF_DatetimeClass.prototype.toText = function () {
  var midnight = !this.hour && !this.min && !this.sec && !this.usec;
  return GF_FormatDate(midnight ? '[general]' : '[shortdate] [time]', this);
};
GF_DatetimeClass.prototype.toString = GF_DatetimeClass.prototype.toText;

// A date of full year, month 1..12 and day, checked against the calendar; null when invalid.
function GF_MakeDate(y, m, d) {
  if (y == null || m == null || d == null) return null;
  if (!(y >= 1 && y <= 32000 && m >= 1 && m <= 12 && d >= 1 && d <= 31)) return null;
  y = Math.trunc(y); m = Math.trunc(m); d = Math.trunc(d);
  if (d > GF_DaysInMonth(y, m)) return null;
  return new GF_DateClass(y - 1900, m - 1, d);
}

function GF_MakeTime(h, n, s, f) {
  if (!(h >= 0 && h <= 23 && n >= 0 && n <= 59 && s >= 0 && s <= 59)) return null;
  return new GF_TimeClass(h, n, s, f || 0);
}

// ---- Texts: "yyyy-mm-dd", "h:mm[:ss[(:|.)ffffff]] [AM|PM]", a date then blanks or "T" and a time ----

function GF_ReadDate(text) {
  var m = /^(\d{1,5})[-\/](\d{1,2})[-\/](\d{1,2})/.exec(text);
  if (!m) return null;
  var sep = text.charAt(m[1].length);
  if (text.charAt(m[1].length + 1 + m[2].length) != sep) return null;
  var date = GF_MakeDate(+m[1], +m[2], +m[3]);
  return date ? { value: date, rest: text.substring(m[0].length) } : null;
}

function GF_ReadTime(text) {
  var m = /^(\d{1,2}):(\d\d)(?::(\d\d)(?:[:.](\d{1,6}))?)?(?:[ \t]*([AaPp][Mm]))?/.exec(text);
  if (!m) return null;
  var h = +m[1];
  if (m[5]) {
    if (h < 1 || h > 12) return null;
    h = h % 12 + (/^[Pp]/.test(m[5]) ? 12 : 0);
  }
  var f = m[4] ? +(m[4] + '000000').substring(0, 6) : 0;
  var time = GF_MakeTime(h, +m[2], m[3] ? +m[3] : 0, f);
  return time ? { value: time, rest: text.substring(m[0].length) } : null;
}

function GF_Strip(text) { return String(text).replace(/^[ \t]+/, '').replace(/[ \t]+$/, ''); }

// ---- Edit masks: yyyy, yy, mm (minutes after an hour or before seconds), dd, hh, nn, ss, f..ffffff, \c ----
// A format used as the mask of an edit (a display format) reads the same way: its bracket
// keywords stand for their pictures, and a field takes 1 to its width in digits.

function GF_MaskFields(mask) {
  mask = mask.replace(/\[(shortdate|longdate|time|general)\]/gi, function (all, k) {
    k = k.toLowerCase();
    return k == 'shortdate' ? 'mm/dd/yyyy' : k == 'time' ? 'hh:mm:ss' : k == 'general' ? 'mm/dd/yyyy hh:mm:ss' : '\u0001';
  });
  var fields = [], i = 0, lower = mask.toLowerCase(), sawHour = false;
  while (i < mask.length) {
    var c = lower.charAt(i);
    if (c == '\u0001' || c == '[') return null;
    if (mask.charAt(i) == '\\' && i + 1 < mask.length) { fields.push({ literal: mask.charAt(i + 1) }); i += 2; continue; }
    var n = 1;
    while (i + n < mask.length && lower.charAt(i + n) == c) n++;
    var kind = null, width = 2;
    if (c == 'y' && (n == 2 || n == 4)) { kind = 'y'; width = n; }
    else if (c == 'm' && n <= 2) kind = sawHour || /^[^a-z]*s/.test(lower.substring(i + n)) ? 'n' : 'm';
    else if (c == 'd' && n <= 2) kind = 'd';
    else if (c == 'h' && n <= 2) { kind = 'h'; sawHour = true; }
    else if (c == 'n' && n <= 2) kind = 'n';
    else if (c == 's' && n <= 2) kind = 's';
    else if (c == 'f' && n <= 6) { kind = 'f'; width = n; }
    else if ('ymdhnsf'.indexOf(c) >= 0) return null;
    if (kind) { fields.push({ kind: kind, width: width, twoDigitYear: kind == 'y' && n == 2 }); i += n; }
    else { fields.push({ literal: mask.charAt(i) }); i++; }
  }
  return fields;
}

// The parts of a text read under a mask; null when it does not fit.
function GF_ReadMasked(text, mask) {
  var fields = GF_MaskFields(mask);
  if (!fields) return null;
  var parts = {}, p = 0;
  text = GF_Strip(text);
  for (var i = 0; i < fields.length; i++) {
    var f = fields[i];
    if (f.literal != null) {
      if (text.charAt(p) == f.literal) p++;
      else if (f.literal != ' ') return null;
      continue;
    }
    var m = new RegExp('^\\d{1,' + f.width + '}').exec(text.substring(p));
    if (!m) return null;
    p += m[0].length;
    var v = +m[0];
    if (f.twoDigitYear) v += v < 50 ? 2000 : 1900;
    if (f.kind == 'f') v = +(m[0] + '000000').substring(0, 6);
    parts[f.kind] = v;
  }
  if (GF_Strip(text.substring(p)) !== '') return null;
  return parts;
}

// A text read under a mask, or without one as the engine reads date texts; a text the mask
// cannot read is read the plain way too. Read for a column (a mask or null given), the plain
// way takes only a date that starts with its four-digit year: a text in another order that
// the column's format does not read is refused, never taken as another day.
function GF_ParseKind(text, mask, kind, column) {
  if (text == null) return null;
  text = String(text);
  if (mask) {
    var parts = GF_ReadMasked(text, mask);
    if (parts) {
      var now = new Date();
      var date = kind != 'time' ? GF_MakeDate(parts.y != null ? parts.y : now.getFullYear(), parts.m || 1, parts.d || 1) : null;
      var time = kind != 'date' ? GF_MakeTime(parts.h || 0, parts.n || 0, parts.s || 0, parts.f || 0) : null;
      if (kind == 'date') return date;
      if (kind == 'time') return time;
      return date && time ? new GF_DatetimeClass(date, time) : null;
    }
  }
  var t = GF_Strip(text), r;
  if (column && kind != 'time' && !/^\d{4}[-\/]/.test(t)) return null;
  if (kind == 'date') { r = GF_ReadDate(t); return r && r.rest === '' ? r.value : null; }
  if (kind == 'time') { r = GF_ReadTime(t); return r && r.rest === '' ? r.value : null; }
  r = GF_ReadDate(t);
  if (!r) return null;
  if (r.rest === '') return new GF_DatetimeClass(r.value, null);
  var m = /^([ \t]+|T)/.exec(r.rest);
  if (!m) return null;
  var s = GF_ReadTime(r.rest.substring(m[0].length));
  return s && s.rest === '' ? new GF_DatetimeClass(r.value, s.value) : null;
}

function GF_DateParse(text, mask) { return GF_ParseKind(text, mask, 'date', arguments.length > 1); }
function GF_TimeParse(text, mask) { return GF_ParseKind(text, mask, 'time', arguments.length > 1); }
function GF_DatetimeParse(text, mask) { return GF_ParseKind(text, mask, 'datetime', arguments.length > 1); }

function GF_IsDate(s) { return s instanceof GF_DateClass || GF_DateParse(s) != null; }
function GF_IsTime(s) { return s instanceof GF_TimeClass || GF_TimeParse(s) != null; }
function GF_IsDatetime(s) { return s instanceof GF_DatetimeClass || s instanceof GF_DateClass || GF_DatetimeParse(s) != null; }

function GF_Now() {
  var d = new Date();
  return new GF_TimeClass(d.getHours(), d.getMinutes(), d.getSeconds(), d.getMilliseconds() * 1000);
}

// TODAY(): the date and time of now.
function GF_Today() {
  var d = new Date();
  return new GF_DatetimeClass(d.getFullYear() - 1900, d.getMonth(), d.getDate(), d.getHours(), d.getMinutes(),
    d.getSeconds(), d.getMilliseconds() * 1000);
}
//#es

//#s GF_FormatDate
// A display format over a date, time or datetime (null: the null section or nothing).
function GF_FormatDate(format, value) {
  if (format == null) format = '[general]';
  var sections = GF_SplitSections(String(format));
  var isNull = value == null;
  if (isNull) return sections.length > 1 ? GF_DateLiterals(sections[1]) : '';
  var text = sections[0].replace(/\[(shortdate|longdate|time)\]/gi, function (all, k) {
    k = k.toLowerCase();
    return k == 'shortdate' ? 'mm/dd/yyyy' : k == 'longdate' ? 'dddd, mmmm d, yyyy' : 'hh:mm:ss';
  });
  var hasDate = value.year != null, hasTime = value.hour != null;
  var out = '', i = 0, lower = text.toLowerCase();
  var ampm = /am\/pm|a\/p/i.test(text);
  var lastWasHour = false;
  while (i < text.length) {
    var c = text.charAt(i), l = lower.charAt(i);
    if (c == '"') {
      var end = text.indexOf('"', i + 1);
      if (end < 0) end = text.length;
      out += text.substring(i + 1, end);
      i = end + 1;
      continue;
    }
    if (c == '\\' && i + 1 < text.length) { out += text.charAt(i + 1); i += 2; continue; }
    if (c == '[') {
      var close = text.indexOf(']', i);
      var word = close < 0 ? '' : lower.substring(i + 1, close);
      if (word == 'general') {
        var parts = [];
        if (hasDate) parts.push(GF_Pad(value.mon + 1, 2) + '/' + GF_Pad(value.day, 2) + '/' + GF_Pad(value.year + 1900, 4));
        if (hasTime && !(hasDate && !value.hour && !value.min && !value.sec && !value.usec))
          parts.push(GF_Pad(value.hour, 2) + ':' + GF_Pad(value.min, 2) + ':' + GF_Pad(value.sec, 2));
        out += parts.join(' ');
      }
      i = close < 0 ? text.length : close + 1;
      continue;
    }
    if (lower.substr(i, 5) == 'am/pm') {
      if (hasTime) out += value.hour < 12 ? (c == 'A' ? 'AM' : 'am') : (c == 'A' ? 'PM' : 'pm');
      i += 5;
      continue;
    }
    if (lower.substr(i, 3) == 'a/p') {
      if (hasTime) out += value.hour < 12 ? (c == 'A' ? 'A' : 'a') : (c == 'A' ? 'P' : 'p');
      i += 3;
      continue;
    }
    if ('mdyhnsf'.indexOf(l) >= 0) {
      var n = 1;
      while (i + n < text.length && lower.charAt(i + n) == l) n++;
      var minute = l == 'n' || (l == 'm' && n <= 2 && (lastWasHour || /^[^a-z]*s/.test(lower.substring(i + n))));
      lastWasHour = l == 'h';
      if (minute) { if (hasTime) out += n >= 2 ? GF_Pad(value.min, 2) : String(value.min); }
      else if (l == 'm') {
        if (hasDate) out += n == 1 ? String(value.mon + 1) : n == 2 ? GF_Pad(value.mon + 1, 2)
          : n == 3 ? GF_MONTH_NAMES[value.mon].substring(0, 3) : GF_MONTH_NAMES[value.mon];
      } else if (l == 'd') {
        if (hasDate) {
          var dow = ((GF_DaysFromCivil(value.year + 1900, value.mon + 1, value.day) % 7) + 11) % 7;
          out += n == 1 ? String(value.day) : n == 2 ? GF_Pad(value.day, 2)
            : n == 3 ? GF_DAY_NAMES[dow].substring(0, 3) : GF_DAY_NAMES[dow];
        }
      } else if (l == 'y') {
        if (hasDate) out += n <= 2 ? GF_Pad((value.year + 1900) % 100, 2) : GF_Pad(value.year + 1900, 4);
      } else if (l == 'h') {
        if (hasTime) {
          var h = ampm ? (value.hour % 12 || 12) : value.hour;
          out += n >= 2 ? GF_Pad(h, 2) : String(h);
        }
      } else if (l == 's') {
        if (hasTime) out += n >= 2 ? GF_Pad(value.sec, 2) : String(value.sec);
      } else if (l == 'f') {
        if (hasTime) out += GF_Pad(value.usec, 6).substring(0, n > 6 ? 6 : n);
      }
      i += n;
      continue;
    }
    out += c;
    i++;
  }
  return out;
}

// Sections of a format split at ";" outside quotes and brackets.
function GF_SplitSections(format) {
  var sections = [], start = 0, quoted = false, bracket = false;
  for (var i = 0; i < format.length; i++) {
    var c = format.charAt(i);
    if (c == '\\' && !quoted) { i++; continue; }
    if (c == '"') quoted = !quoted;
    else if (!quoted && c == '[') bracket = true;
    else if (!quoted && c == ']') bracket = false;
    else if (!quoted && !bracket && c == ';') { sections.push(format.substring(start, i)); start = i + 1; }
  }
  sections.push(format.substring(start));
  return sections;
}

// The literals of a null section.
function GF_DateLiterals(section) {
  return section.replace(/\[[^\]]*\]/g, '').replace(/"([^"]*)"?/g, '$1').replace(/\\(.)/g, '$1');
}
//#es

//#s GF_DatetimeCompare
// Dates by their day, then a missing time counting as midnight.
function GF_DatetimeCompare(a, b) {
  var d = a.days() - b.days();
  if (d) return d < 0 ? -1 : 1;
  var x = a.hasTime ? a : new GF_TimeClass(0, 0, 0, 0), y = b.hasTime ? b : new GF_TimeClass(0, 0, 0, 0);
  return GF_TimeCompare(x, y);
}
//#es

//#s GF_DateCompare
function GF_DateCompare(a, b) {
  var d = a.days() - b.days();
  return d < 0 ? -1 : d > 0 ? 1 : 0;
}
//#es

//#s GF_TimeCompare
// Times by their seconds of the day, then the microseconds.
function GF_TimeCompare(a, b) {
  var s = a.seconds() - b.seconds();
  if (s) return s < 0 ? -1 : 1;
  return a.usec < b.usec ? -1 : a.usec > b.usec ? 1 : 0;
}
//#es

//#s GF_DaysAfter
function GF_DaysAfter(a, b) {
  if (a == null || b == null || !a.hasDate || !b.hasDate) return null;
  return b.days() - a.days();
}
//#es

//#s GF_SecondsAfter
function GF_SecondsAfter(a, b) {
  if (a == null || b == null || !a.hasTime || !b.hasTime) return null;
  return b.seconds() - a.seconds();
}
//#es

//#s GF_DatetimeToDate
function GF_DatetimeToDate(d) {
  if (d == null || !d.hasDate) return null;
  return new GF_DateClass(d.year, d.mon, d.day);
}
//#es

//#s GF_DatetimeToTime
function GF_DatetimeToTime(d) {
  if (d == null || !d.hasTime) return null;
  return new GF_TimeClass(d.hour, d.min, d.sec, d.usec);
}
//#es

//#s GF_RelativeDate
// The date n whole days on, its time kept; null outside years 1 to 32000.
function GF_RelativeDate(d, n) {
  if (d == null || n == null || !d.hasDate) return null;
  var k = Math.trunc(n);
  if (!(k >= -2147483648 && k <= 2147483647)) return null;
  var c = GF_CivilFromDays(d.days() + k);
  if (c[0] < 1 || c[0] > 32000) return null;
  if (d.hasTime) return new GF_DatetimeClass(c[0] - 1900, c[1] - 1, c[2], d.hour, d.min, d.sec, d.usec);
  return new GF_DateClass(c[0] - 1900, c[1] - 1, c[2]);
}
//#es

//#s GF_RelativeTime
// The time n whole seconds on; null outside the day.
function GF_RelativeTime(t, n) {
  if (t == null || n == null || !t.hasTime) return null;
  var s = t.seconds() + Math.trunc(n);
  if (!(s >= 0 && s <= 86399)) return null;
  return new GF_TimeClass(Math.floor(s / 3600), Math.floor(s % 3600 / 60), s % 60, 0);
}
//#es

//#s GF_DayNumber
// 1 for Sunday to 7 for Saturday.
function GF_DayNumber(d) {
  if (d == null || !d.hasDate) return null;
  return ((d.days() % 7) + 11) % 7 + 1;
}
//#es

//#s GF_DayName
function GF_DayName(d) {
  if (d == null || !d.hasDate) return null;
  return GF_DAY_NAMES[((d.days() % 7) + 11) % 7];
}
//#es
