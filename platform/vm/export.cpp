/* export.cpp - the Save As writer sets (qxvm25_export.h): CSV, TAB-separated text, SQL
 * INSERT statements, DIF and the clipboard, and the four operations every set shares (the
 * spreadsheets are in export_xls.cpp). A format row says how a file begins, how a cell is
 * written and how a row ends (docs/export.md). */
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "export_internal.h"
#include "qxce.h"

static VmExportRecorder recorder;
static void* recorder_data;

void vm_export_set_recorder(VmExportRecorder r, void* data) {
  recorder = r;
  recorder_data = data;
}

static void record(const std::string& line) {
  if (recorder) recorder(line.c_str(), recorder_data);
}

static std::string utf8(const std::u16string& text) {
  std::string out(text.size() * 3 + 1, '\0');
  int n = qx_utf16_to_utf8((const WCHAR*)text.c_str(), out.data(), (int)out.size());
  out.resize(n < 0 ? 0 : (size_t)n);
  return out;
}

/* A UTF-8 path as UTF-16. */
static std::u16string widen_path(const char* path) {
  std::u16string out(std::strlen(path) + 1, u'\0');
  int n = qx_utf8_to_utf16(path, (WCHAR*)out.data(), (int)out.size());
  out.resize(n < 0 ? 0 : (size_t)n);
  return out;
}

/* ---- Bytes ------------------------------------------------------------------------------- */

static const size_t kFlushAt = 1 << 16;   /* bytes gathered before a write */

static void flush(VmExportWriter* w) {
  if (w->out.empty() || w->failed || w->format->clipboard) return;   /* the clipboard takes all at close */
  if (vm_file_write(&w->file, w->out.data(), (uint32_t)w->out.size()) != w->out.size())
    w->failed = true;
  w->out.clear();
}

/* Appends ASCII text in the file's encoding. */
static void put_ascii(VmExportWriter* w, const char* text, size_t length) {
  if (!w->format->utf16) {
    w->out.append(text, length);
    return;
  }
  for (size_t i = 0; i < length; i++) {
    w->out += text[i];
    w->out += '\0';
  }
}
static void put_ascii(VmExportWriter* w, const char* text) {
  put_ascii(w, text, std::char_traits<char>::length(text));
}

/* Appends one UTF-16 code unit range in the file's encoding; an unpaired surrogate becomes
 * U+FFFD in UTF-8. */
static void put_text(VmExportWriter* w, const char16_t* text, size_t length) {
  if (w->format->utf16) {
    for (size_t i = 0; i < length; i++) {
      w->out += (char)(text[i] & 0xFF);
      w->out += (char)(text[i] >> 8);
    }
    return;
  }
  for (size_t i = 0; i < length; i++) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    else if (c >= 0xD800 && c <= 0xDFFF)
      c = 0xFFFD;
    if (c < 0x80) {
      w->out += (char)c;
    } else if (c < 0x800) {
      w->out += (char)(0xC0 | (c >> 6));
      w->out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      w->out += (char)(0xE0 | (c >> 12));
      w->out += (char)(0x80 | ((c >> 6) & 0x3F));
      w->out += (char)(0x80 | (c & 0x3F));
    } else {
      w->out += (char)(0xF0 | (c >> 18));
      w->out += (char)(0x80 | ((c >> 12) & 0x3F));
      w->out += (char)(0x80 | ((c >> 6) & 0x3F));
      w->out += (char)(0x80 | (c & 0x3F));
    }
  }
}

/* Appends text inside quote marks, each quote inside doubled. */
static void put_quoted(VmExportWriter* w, const std::u16string& text, char16_t quote) {
  std::u16string q(1, quote);
  for (char16_t c : text) {
    q += c;
    if (c == quote) q += c;
  }
  q += quote;
  put_text(w, q.data(), q.size());
}

/* ---- Values as text ---------------------------------------------------------------------- */

/* The shortest text that reads back as the same double. */
static std::u16string number_text(double d) {
  char digits[32];
  char* end = vm_text_number(digits, d);
  return std::u16string(digits, end);
}

/* Room for a date and time's text (a year or an hour of any size). */
static const size_t kDateTimeRoom = 48;

/* The ISO text of the parts of a date, time or datetime value that its kind writes and it
 * has, at text (kDateTimeRoom bytes); answers the end. */
static char* datetime_chars(char* text, const VmDateTime* v, int kind) {
  bool date = kind != VM_EXPORT_TIME && v->year != VM_NO_DATE;
  bool time = kind != VM_EXPORT_DATE && v->hour != VM_NO_TIME;
  char* at = text;
  if (date) at = vm_text_date(at, v);
  if (at && time) {
    if (date) *at++ = ' ';
    at = vm_text_time(at, v);
  }
  if (at) return at;
  int n = 0;                              /* fields of more digits than the plain texts take */
  if (date)
    n += std::snprintf(text + n, kDateTimeRoom - n, "%04d-%02d-%02d", v->year + 1900, v->month + 1, v->day);
  if (time) {
    n += std::snprintf(text + n, kDateTimeRoom - n, "%s%02d:%02d:%02d", n ? " " : "", v->hour, v->minute, v->second);
    if (v->microseconds > 0 && v->microseconds < 1000000)
      n += std::snprintf(text + n, kDateTimeRoom - n, ".%06d", (int)v->microseconds);
  }
  return text + n;
}

static std::u16string datetime_text(const VmDateTime* v, int kind) {
  char text[kDateTimeRoom];
  return std::u16string(text, datetime_chars(text, v, kind));
}

std::u16string vm_export_value_text(const void* value, int kind) {
  if (!value) return u"";
  switch (kind) {
    case VM_EXPORT_TEXT: return (const char16_t*)value;
    case VM_EXPORT_NUMBER: return number_text(*(const double*)value);
    case VM_EXPORT_DECIMAL: {
      WCHAR text[64];
      return vm_decimal_to_string(text, 64, (const VmDecimal*)value) < 0 ? u"" : std::u16string(text);
    }
    default: return datetime_text((const VmDateTime*)value, kind);
  }
}

/* ---- CSV and TAB-separated text ------------------------------------------------------------
 * A cell that holds the separator, a quote, a CR or an LF is quoted (quotes doubled), so
 * that the import grammar and common CSV readers give the value back. Rows end in CR LF. */

static void separated_cell_text(VmExportWriter* w, const std::u16string& text, int column) {
  if (column > 0) put_text(w, &w->format->separator, 1);
  if (text.find_first_of(std::u16string{w->format->separator, u'"', u'\r', u'\n'}) != std::u16string::npos)
    put_quoted(w, text, u'"');
  else
    put_text(w, text.data(), text.size());
}
static void separated_heading(VmExportWriter* w, const std::u16string& name, int column) {
  separated_cell_text(w, name, column);
}
/* Appends UTF-16 code units as the file's bytes (UTF-16LE). */
static inline void put_units(VmExportWriter* w, const char16_t* units, size_t count) {
  if constexpr (std::endian::native == std::endian::little)
    w->out.append((const char*)units, count * 2);
  else
    put_text(w, units, count);
}

/* Whether a cell of text must be quoted (it holds the separator, a quote, a CR or an LF);
 * *length is the text's length. */
static bool needs_quotes(const char16_t* text, char16_t separator, size_t* length) {
  bool quoted = false;
  const char16_t* p = text;
  for (; *p; p++)
    if (*p <= u'"' || *p == separator)
      quoted |= *p == separator || *p == u'"' || *p == u'\r' || *p == u'\n';
  *length = (size_t)(p - text);
  return quoted;
}

/* A cell as separated_cell_text writes it: a text that needs no quotes and the plain texts
 * of numbers and dates (which never do) go straight into the bytes; decimals, quoted texts
 * and files not in UTF-16 take the general way. */
static void separated_cell(VmExportWriter* w, const void* value, int column) {
  int kind = w->columns[column].kind;
  char16_t separator = w->format->separator;
  if (w->format->utf16 && kind != VM_EXPORT_DECIMAL) {
    if (kind == VM_EXPORT_TEXT && value) {
      size_t length;
      if (!needs_quotes((const char16_t*)value, separator, &length)) {
        if (column > 0) put_units(w, &separator, 1);
        put_units(w, (const char16_t*)value, length);
        return;
      }
    } else {
      char text[kDateTimeRoom];
      char* end = text;
      if (value)
        end = kind == VM_EXPORT_NUMBER ? vm_text_number(text, *(const double*)value)
                                       : datetime_chars(text, (const VmDateTime*)value, kind);
      char16_t units[kDateTimeRoom + 1];
      size_t n = 0;
      if (column > 0) units[n++] = separator;
      for (const char* c = text; c < end; c++) units[n++] = (unsigned char)*c;
      put_units(w, units, n);
      return;
    }
  }
  separated_cell_text(w, vm_export_value_text(value, kind), column);
}
static void crlf_row(VmExportWriter* w) { put_ascii(w, "\r\n"); }
static void nothing(VmExportWriter*) {}
static bool nothing_more(VmExportWriter*) { return true; }

/* ---- SQL INSERT statements ------------------------------------------------------------------
 * One statement a row: INSERT INTO "table" ("a", "b") VALUES ('x', 1); the names are in every
 * statement, so there is no heading row.
 * Names are quoted identifiers and texts string literals, quotes doubled in both, so no
 * value changes what a statement does. A date-kind value is the text the engine made: a
 * database's literal (starting with a quote or a word) is written as it is, a bare
 * "yyyy-mm-dd ..." text is quoted. */

static void sql_begin(VmExportWriter* w) {
  /* the table is the file's name without folder and extension */
  std::u16string name = w->table;
  size_t slash = name.find_last_of(u"/\\");
  if (slash != std::u16string::npos) name.erase(0, slash + 1);
  size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos && dot > 0) name.erase(dot);
  w->table = name.empty() ? u"export" : name;
}
static void sql_cell(VmExportWriter* w, const void* value, int column) {
  if (column == 0) {
    if (w->statement_head.empty()) {   /* made once, from the declared columns */
      std::string saved;
      saved.swap(w->out);
      put_ascii(w, "INSERT INTO ");
      put_quoted(w, w->table, u'"');
      put_ascii(w, " (");
      for (size_t j = 0; j < w->columns.size(); j++) {
        if (j) put_ascii(w, ", ");
        put_quoted(w, w->columns[j].name, u'"');
      }
      put_ascii(w, ") VALUES (");
      w->statement_head.swap(w->out);
      w->out.swap(saved);
    }
    w->out += w->statement_head;
  } else {
    put_ascii(w, ", ");
  }
  int kind = w->columns[column].kind;
  if (!value) {
    put_ascii(w, "NULL");
  } else if (kind == VM_EXPORT_TEXT) {
    put_quoted(w, (const char16_t*)value, u'\'');
  } else if (kind == VM_EXPORT_NUMBER) {
    double d = *(const double*)value;
    if (std::isfinite(d)) {
      std::u16string text = number_text(d);
      put_text(w, text.data(), text.size());
    } else {
      put_ascii(w, "NULL");   /* no database reads an infinity or NaN literal */
    }
  } else if (kind == VM_EXPORT_DECIMAL) {
    std::u16string text = vm_export_value_text(value, kind);
    if (text.empty()) put_ascii(w, "NULL");
    else put_text(w, text.data(), text.size());
  } else {
    std::u16string text = (const char16_t*)value;
    if (!text.empty() && ((text[0] >= u'A' && text[0] <= u'Z') || (text[0] >= u'a' && text[0] <= u'z') || text[0] == u'\''))
      put_text(w, text.data(), text.size());
    else
      put_quoted(w, text, u'\'');
  }
}
static void sql_end_row(VmExportWriter* w) { put_ascii(w, ");\n"); }

/* ---- DIF ---------------------------------------------------------------------------------
 * The header gives the column count (VECTORS) and the row count, headings included
 * (TUPLES); each row is "-1,0" "BOT" and then a number (decimals included) as "0,value" "V"
 * or a text (dates and nulls included) as "1,0" and the quoted text; "-1,0" "EOD" ends the data. */

static void dif_begin(VmExportWriter* w) {
  char text[160];
  int32_t tuples = w->rows + ((w->flags & VM_EXPORT_HEADINGS) ? 1 : 0);
  std::snprintf(text, sizeof text,
                "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,%d\r\n\"\"\r\nTUPLES\r\n0,%d\r\n\"\"\r\n"
                "DATA\r\n0,0\r\n\"\"\r\n",
                (int)w->column_limit, (int)tuples);
  put_ascii(w, text);
}
/* A text value: its quoted text is one line, so each line break inside it (CR LF, CR or
 * LF) is written as a blank. */
static void dif_text(VmExportWriter* w, const std::u16string& text, int column) {
  if (column == 0) put_ascii(w, "-1,0\r\nBOT\r\n");
  put_ascii(w, "1,0\r\n");
  std::u16string line;
  for (size_t i = 0; i < text.size(); i++) {
    bool crlf = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
    line += text[i] == u'\r' || text[i] == u'\n' ? u' ' : text[i];
    if (crlf) i++;
  }
  put_quoted(w, line, u'"');
  put_ascii(w, "\r\n");
}
static void dif_heading(VmExportWriter* w, const std::u16string& name, int column) {
  dif_text(w, name, column);
}
static void dif_cell(VmExportWriter* w, const void* value, int column) {
  int kind = w->columns[column].kind;
  bool number = value && ((kind == VM_EXPORT_NUMBER && std::isfinite(*(const double*)value)) ||
                           kind == VM_EXPORT_DECIMAL);
  std::u16string text = vm_export_value_text(value, kind);
  if (number && !text.empty()) {
    if (column == 0) put_ascii(w, "-1,0\r\nBOT\r\n");
    put_ascii(w, "0,");
    put_text(w, text.data(), text.size());
    put_ascii(w, "\r\nV\r\n");
    return;
  }
  dif_text(w, text, column);
}
static bool dif_end(VmExportWriter* w) {
  put_ascii(w, "-1,0\r\nEOD\r\n");
  return true;
}

/* The clipboard holds what the txt set would write, without the byte-order mark, as Unicode
 * text (CF_UNICODETEXT): the clipboard import reads it back. */
static const ExportFormat kCsv = {"csv", true, false, u',', 0, 0, nothing, separated_heading, separated_cell, crlf_row, nothing_more};
static const ExportFormat kTxt = {"txt", true, false, u'\t', 0, 0, nothing, separated_heading, separated_cell, crlf_row, nothing_more};
static const ExportFormat kClip = {"clip", true, true, u'\t', 0, 0, nothing, separated_heading, separated_cell, crlf_row, nothing_more};
static const ExportFormat kSql = {"sql", false, false, 0, 0, 0, sql_begin, nullptr, sql_cell, sql_end_row, nothing_more};
static const ExportFormat kDif = {"dif", false, false, 0, 0, 0, dif_begin, dif_heading, dif_cell, nothing, dif_end};

/* ---- The four operations, shared by every set --------------------------------------------- */

/* Makes the file the writer fills: a new one beside path (path, a dot, the process and a
 * count), so that the file at path stays as it was until a good close renames the new one
 * over it; a failed export leaves it untouched. */
static bool create_beside(VM_HEAP heap, VmFile* file, const WCHAR* path) {
  for (unsigned n = 0; n < 100; n++) {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%u-%u.part", (unsigned)getpid(), n);
    std::u16string beside = path;
    beside.append(suffix, suffix + std::strlen(suffix));
    if (vm_file_create(heap, VM_FILE_EXCLUSIVE, file, beside.c_str(), 0)) return true;
  }
  return false;
}

/* Whether path may be replaced by a file: absent, or a regular file (not a folder, device,
 * FIFO or link, which the rename at close would put a file in place of). */
static bool replaceable(const WCHAR* path) {
  char name[4096];
  if (qx_utf16_to_utf8(path, name, (int)sizeof name) <= 0) return false;
  struct stat st;
  if (lstat(name, &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

static VmExportWriter* writer_open(const ExportFormat* format, VM_HEAP heap, const WCHAR* path,
                                   int32_t rows, int32_t columns, uint32_t flags) {
  char line[96];
  std::snprintf(line, sizeof line, "open %s rows %d columns %d flags %u", format->name, (int)rows,
                (int)columns, (unsigned)flags);
  record(line);
  if ((!path && !format->clipboard) || rows < 0 || columns < 0) return nullptr;
  if (!format->clipboard && !replaceable(path)) return nullptr;
  /* a spreadsheet refuses what it cannot hold, before anything is made */
  int64_t lines = (int64_t)rows + ((flags & VM_EXPORT_HEADINGS) ? 1 : 0);
  if ((format->max_rows && lines > format->max_rows) || (format->max_columns && columns > format->max_columns))
    return nullptr;
  auto* w = new VmExportWriter{};
  w->format = format;
  w->rows = rows;
  w->column_limit = columns;
  w->flags = flags;
  if (path) w->table = w->target = path;
  if (!format->clipboard && !create_beside(heap, &w->file, path)) {
    delete w;
    return nullptr;
  }
  if (format->utf16 && !format->clipboard) w->out.append("\xFF\xFE", 2);
  format->begin(w);
  return w;
}

static int writer_add_column(VmExportWriter* w, const WCHAR* name, int32_t size, int32_t kind) {
  std::string line = "column " + (name ? utf8(name) : std::string("(none)"));
  line += " size " + std::to_string(size) + " kind " + std::to_string(kind);
  record(line);
  if (!w || kind < VM_EXPORT_TEXT || kind > VM_EXPORT_DECIMAL ||
      (int32_t)w->columns.size() >= w->column_limit || w->headings_done)   /* values began */
    return 0;
  w->columns.push_back({name ? name : u"", size, kind});
  return 1;
}

/* Writes the heading row once, before the first value (or at the end when there is none). */
static void write_headings(VmExportWriter* w) {
  if (w->headings_done) return;
  w->headings_done = true;
  if (!(w->flags & VM_EXPORT_HEADINGS) || w->columns.empty() || !w->format->heading) return;
  for (size_t j = 0; j < w->columns.size(); j++) w->format->heading(w, w->columns[j].name, (int)j);
  w->format->end_row(w);
}

static int writer_add_value(VmExportWriter* w, const void* value) {
  if (recorder) {
    std::string line = "value ";
    if (!w || w->next_column >= w->columns.size() || !value) {
      line += value ? "?" : "null";
    } else {
      std::u16string text = vm_export_value_text(value, w->columns[w->next_column].kind);
      if (w->format == &kSql && w->columns[w->next_column].kind >= VM_EXPORT_DATETIME &&
          w->columns[w->next_column].kind <= VM_EXPORT_TIME)
        text = (const char16_t*)value;
      line += utf8(text);
    }
    record(line);
  }
  if (!w || w->columns.empty() || w->failed) return 0;
  write_headings(w);
  int column = (int)w->next_column;
  w->format->cell(w, value, column);
  if (++w->next_column == w->columns.size()) {
    w->format->end_row(w);
    w->next_column = 0;
    w->rows_written++;
  }
  if (w->out.size() >= kFlushAt) flush(w);
  return w->failed ? 0 : 1;
}

/* Puts UTF-16LE bytes on the clipboard as its Unicode text (NUL-ended); false when the
 * clipboard cannot be opened or the memory had. */
static bool to_clipboard(const std::string& bytes) {
  auto* block = (char*)LocalAlloc(LMEM_FIXED, bytes.size() + 2);
  if (!block) return false;
  std::memcpy(block, bytes.data(), bytes.size());
  block[bytes.size()] = block[bytes.size() + 1] = 0;
  if (!OpenClipboard(nullptr)) {
    LocalFree(block);
    return false;
  }
  EmptyClipboard();
  bool placed = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
  CloseClipboard();
  if (!placed) LocalFree(block);
  return placed;
}

static int writer_close(VmExportWriter* w) {
  record("close");
  if (!w) return 0;
  write_headings(w);
  /* a row left half-written, or fewer rows than announced (the caller stopped), is a
     failure: the file is not made */
  bool whole = w->next_column == 0 && (w->columns.empty() || w->rows_written == w->rows);
  if (whole && !w->format->end(w)) w->failed = true;
  int ok = whole && !w->failed;
  if (w->format->clipboard) {
    ok = ok && to_clipboard(w->out);
  } else {
    flush(w);
    ok = ok && !w->failed;
    std::u16string written = widen_path(w->file.path);
    ok = vm_file_close(&w->file, ok) && ok;   /* a failed close removes the new file */
    if (ok && !vm_file_replace(written.c_str(), w->target.c_str())) {
      vm_file_remove(written.c_str());
      ok = 0;
    }
  }
  delete w;
  return ok;
}

#define DEFINE_EXPORT_SET(format, row)                                                          \
  VmExportWriter* vm_export_##format##_open(VM_HEAP heap, VM_GROUP, const WCHAR* path,          \
                                            int32_t rows, int32_t columns, uint32_t flags) {    \
    return writer_open(&row, heap, path, rows, columns, flags);                                 \
  }                                                                                             \
  int vm_export_##format##_add_column(VmExportWriter* w, const WCHAR* name, int32_t size,      \
                                      int32_t kind) {                                           \
    return writer_add_column(w, name, size, kind);                                              \
  }                                                                                             \
  int vm_export_##format##_add_value(VmExportWriter* w, const void* value) {                   \
    return writer_add_value(w, value);                                                          \
  }                                                                                             \
  int vm_export_##format##_close(VmExportWriter* w) { return writer_close(w); }

DEFINE_EXPORT_SET(csv, kCsv)
DEFINE_EXPORT_SET(txt, kTxt)
DEFINE_EXPORT_SET(sql, kSql)
DEFINE_EXPORT_SET(dif, kDif)
DEFINE_EXPORT_SET(clip, kClip)
DEFINE_EXPORT_SET(xls, vm_export_xls_format)
DEFINE_EXPORT_SET(xls5, vm_export_xls5_format)
