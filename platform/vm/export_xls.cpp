/* export_xls.cpp - the spreadsheet writer sets of Save As: an Excel 97 workbook (BIFF8) and an
 * Excel 5 workbook (BIFF5), each one worksheet in a compound file. Cells are gathered while
 * the values come and the whole file is made at close, since the workbook's globals (the
 * shared strings of BIFF8, the sheet's offset) come before the cells. docs/export.md says
 * what a cell of each column kind becomes. */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "export_internal.h"

/* ---- Little-endian bytes -------------------------------------------------------------- */

static void put16(std::string& out, uint32_t v) {
  out += (char)(v & 0xFF);
  out += (char)((v >> 8) & 0xFF);
}
static void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
static void put_double(std::string& out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  put32(out, (uint32_t)bits);
  put32(out, (uint32_t)(bits >> 32));
}
static void put_utf16(std::string& out, const std::u16string& text) {
  for (char16_t c : text) put16(out, c);
}

/* ---- Compound file ---------------------------------------------------------------------
 * The container of both workbooks: 512-byte sectors holding, in order, the stream, one
 * directory sector (the root and the stream), the allocation table and, for a stream past
 * about 7 MB, the sectors that list the allocation table's sectors beyond the header's 109.
 * The stream is padded to 4096 bytes so that it never lives in the small-stream area. */

static const uint32_t kFreeSector = 0xFFFFFFFF;
static const uint32_t kEndOfChain = 0xFFFFFFFE;
static const uint32_t kTableSector = 0xFFFFFFFD;    /* a sector of the allocation table */
static const uint32_t kListSector = 0xFFFFFFFC;     /* a sector listing table sectors */
static const uint32_t kNoEntry = 0xFFFFFFFF;
static const size_t kSector = 512;

/* One 128-byte directory entry. */
static void put_entry(std::string& out, const std::u16string& name, uint8_t type, uint32_t child,
                      uint32_t start, uint32_t size) {
  std::string entry;
  put_utf16(entry, name);
  entry.resize(64, '\0');
  put16(entry, name.empty() ? 0 : (uint32_t)(name.size() + 1) * 2);   /* bytes, NUL included */
  entry += (char)type;                    /* 0 unused, 2 stream, 5 root */
  entry += (char)(type ? 1 : 0);          /* black */
  put32(entry, kNoEntry);                 /* left sibling */
  put32(entry, kNoEntry);                 /* right sibling */
  put32(entry, child);
  entry.resize(116, '\0');                /* class id, state bits, times */
  put32(entry, start);
  put32(entry, size);
  put32(entry, 0);
  out += entry;
}

/* The compound file holding one stream of the given name. */
static std::string compound_file(const std::u16string& name, std::string stream) {
  if (stream.size() < 4096) stream.resize(4096, '\0');
  stream.resize((stream.size() + kSector - 1) / kSector * kSector, '\0');
  uint32_t data = (uint32_t)(stream.size() / kSector);
  uint32_t table = 1, lists = 0;
  for (;;) {                              /* the table must also cover its own sectors */
    uint32_t total = data + 1 + table + lists;
    uint32_t need_table = (total + 127) / 128;
    uint32_t need_lists = need_table > 109 ? (need_table - 109 + 126) / 127 : 0;
    if (need_table == table && need_lists == lists) break;
    table = need_table;
    lists = need_lists;
  }
  uint32_t directory = data, first_table = data + 1, first_list = first_table + table;

  std::string out;
  out.reserve((size_t)(1 + data + 1 + table + lists) * kSector);
  out.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  out.append(16, '\0');                   /* class id */
  put16(out, 0x003E);                     /* minor version */
  put16(out, 0x0003);                     /* major version: 512-byte sectors */
  put16(out, 0xFFFE);                     /* little-endian */
  put16(out, 9);                          /* sector size 2^9 */
  put16(out, 6);                          /* small sector size 2^6 */
  out.append(6, '\0');
  put32(out, 0);                          /* directory sectors (0 in version 3) */
  put32(out, table);
  put32(out, directory);
  put32(out, 0);                          /* transaction signature */
  put32(out, 4096);                       /* small-stream cutoff */
  put32(out, kEndOfChain);                /* no small-sector table */
  put32(out, 0);
  put32(out, lists ? first_list : kEndOfChain);
  put32(out, lists);
  for (uint32_t i = 0; i < 109; i++) put32(out, i < table ? first_table + i : kFreeSector);

  out += stream;
  std::string dir;
  put_entry(dir, u"Root Entry", 5, 1, kEndOfChain, 0);
  put_entry(dir, name, 2, kNoEntry, 0, (uint32_t)stream.size());
  put_entry(dir, u"", 0, kNoEntry, 0, 0);
  put_entry(dir, u"", 0, kNoEntry, 0, 0);
  out += dir;

  std::string fat;
  for (uint32_t i = 0; i < data; i++) put32(fat, i + 1 < data ? i + 1 : kEndOfChain);
  put32(fat, kEndOfChain);                /* the directory */
  for (uint32_t i = 0; i < table; i++) put32(fat, kTableSector);
  for (uint32_t i = 0; i < lists; i++) put32(fat, kListSector);
  while (fat.size() < (size_t)table * kSector) put32(fat, kFreeSector);
  out += fat;

  for (uint32_t k = 0; k < lists; k++) {  /* table sectors 109 on, 127 a sector, then the next */
    for (uint32_t i = 0; i < 127; i++) {
      uint32_t index = 109 + k * 127 + i;
      put32(out, index < table ? first_table + index : kFreeSector);
    }
    put32(out, k + 1 < lists ? first_list + k + 1 : kEndOfChain);
  }
  return out;
}

/* ---- Workbook records ----------------------------------------------------------------- */

enum : uint16_t {
  REC_DIMENSIONS = 0x0200,
  REC_EOF = 0x000A,
  REC_CONTINUE = 0x003C,
  REC_WINDOW1 = 0x003D,
  REC_CODEPAGE = 0x0042,
  REC_FONT = 0x0031,
  REC_BOUNDSHEET = 0x0085,
  REC_XF = 0x00E0,
  REC_SST = 0x00FC,
  REC_LABELSST = 0x00FD,
  REC_NUMBER = 0x0203,
  REC_LABEL = 0x0204,
  REC_WINDOW2 = 0x023E,
  REC_STYLE = 0x0293,
  REC_FORMAT = 0x041E,
  REC_BOF = 0x0809,
};

static void record(std::string& out, uint16_t type, const std::string& data) {
  put16(out, type);
  put16(out, (uint32_t)data.size());
  out += data;
}

/* Cell formats: the number formats written as FORMAT records (their keys) and the cell XF
 * that uses each. XFs 0-14 are the style XFs every workbook has, 15 the plain cell. */
static const struct {
  uint16_t key;
  const char* code;
} kFormats[] = {{164, "yyyy-mm-dd"}, {165, "yyyy-mm-dd hh:mm:ss"}, {166, "hh:mm:ss"}};
enum : uint16_t { XF_GENERAL = 15, XF_DATE = 16, XF_DATETIME = 17, XF_TIME = 18, XF_COUNT = 19 };

/* What the two versions write differently. */
struct XlsVersion {
  bool biff8;
  const char16_t* stream;                 /* "Workbook" or "Book" */
  uint16_t code_page;                     /* 1200 UTF-16, 1252 Western */
  size_t max_text;                        /* characters a cell holds */
};
static const XlsVersion kBiff8 = {true, u"Workbook", 1200, 32767};
static const XlsVersion kBiff5 = {false, u"Book", 1252, 255};

/* Windows code page 1252 for the characters 0x80 to 0x9F; 0 where it has none. */
static const char16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

static bool high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
static bool low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

/* A text in code page 1252; a character it lacks becomes "?", one for a character outside
 * the basic plane too (its two UTF-16 units). */
static std::string cp1252(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    char16_t c = text[i];
    if (high_surrogate(c) && i + 1 < text.size() && low_surrogate(text[i + 1])) i++;
    char byte = '?';
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      byte = (char)c;
    } else {
      for (int k = 0; k < 32; k++)
        if (kCp1252High[k] && kCp1252High[k] == c) byte = (char)(0x80 + k);
    }
    out += byte;
  }
  return out;
}

/* A text as the version stores it: BIFF8 count (8 or 16 bits) of UTF-16 units, flags 1
 * (UTF-16), the units; BIFF5 count and code-page bytes. */
static void put_string(std::string& out, const XlsVersion& v, const std::u16string& text, bool wide_count) {
  std::string bytes = v.biff8 ? std::string() : cp1252(text);
  size_t count = v.biff8 ? text.size() : bytes.size();
  if (wide_count) put16(out, (uint32_t)count);
  else out += (char)count;
  if (v.biff8) {
    out += '\x01';
    put_utf16(out, text);
  } else {
    out += bytes;
  }
}

/* Characters a text takes in a cell of the version: UTF-16 units, or code-page bytes. */
static size_t cell_length(const XlsVersion& v, const std::u16string& text) {
  return v.biff8 ? text.size() : cp1252(text).size();
}

static void put_bof(std::string& out, const XlsVersion& v, uint16_t kind) {
  std::string d;
  put16(d, v.biff8 ? 0x0600 : 0x0500);
  put16(d, kind);                         /* 0x0005 globals, 0x0010 worksheet */
  put16(d, 0x0DBB);                       /* build */
  put16(d, 0x07CC);                       /* year */
  if (v.biff8) {
    put32(d, 0);                          /* file history */
    put32(d, 0x0006);                     /* lowest version that reads it */
  }
  record(out, REC_BOF, d);
}

static void put_xf(std::string& out, const XlsVersion& v, uint16_t format, bool style) {
  std::string d;
  put16(d, 0);                            /* font */
  put16(d, format);
  put16(d, style ? 0xFFF5 : 0x0001);      /* locked; style XFs have no parent */
  d += '\x20';                            /* aligned to the bottom */
  if (v.biff8) {
    d += '\0';                            /* rotation */
    d += '\0';                            /* indent */
    d += (char)(style ? 0 : (format ? 0x04 : 0));   /* the format differs from the style */
    put32(d, 0);                          /* borders */
    put32(d, 0);
    put16(d, 0x20C0);                     /* pattern colours: window text and background */
  } else {
    d += (char)(style ? 0 : (format ? 0x04 : 0));
    put32(d, 0x20C0);
    put32(d, 0);
  }
  record(out, REC_XF, d);
}

/* ---- The book that the values fill --------------------------------------------------- */

struct XlsBook {
  const XlsVersion* version;
  std::string cells;                      /* the sheet's cell records, in row order */
  std::vector<std::u16string> strings;    /* BIFF8: shared strings, in first-use order */
  std::unordered_map<std::u16string, uint32_t> string_index;
  uint32_t string_uses = 0;
  uint32_t row = 0;                       /* the row that cells go to */
  uint32_t used_rows = 0;                 /* rows and columns that hold a cell */
  uint32_t used_columns = 0;
};

static XlsBook* book_of(VmExportWriter* w) { return static_cast<XlsBook*>(w->state.get()); }

static void cell_head(XlsBook* b, std::string& d, int column, uint16_t xf) {
  put16(d, b->row);
  put16(d, (uint32_t)column);
  put16(d, xf);
  b->used_rows = b->row + 1;
  if ((uint32_t)column + 1 > b->used_columns) b->used_columns = (uint32_t)column + 1;
}

/* A text cell; an empty text makes no cell. A text longer than a cell holds fails the
 * writer, so that nothing is cut without a word. */
static void text_cell(VmExportWriter* w, const std::u16string& text, int column) {
  XlsBook* b = book_of(w);
  if (text.empty()) return;
  if (cell_length(*b->version, text) > b->version->max_text) {
    w->failed = true;
    return;
  }
  std::string d;
  cell_head(b, d, column, XF_GENERAL);
  if (b->version->biff8) {
    auto found = b->string_index.emplace(text, (uint32_t)b->strings.size());
    if (found.second) b->strings.push_back(text);
    b->string_uses++;
    put32(d, found.first->second);
    record(b->cells, REC_LABELSST, d);
  } else {
    put_string(d, *b->version, text, true);
    record(b->cells, REC_LABEL, d);
  }
}

static void number_cell(VmExportWriter* w, double number, int column, uint16_t xf) {
  XlsBook* b = book_of(w);
  std::string d;
  cell_head(b, d, column, xf);
  put_double(d, number);
  record(b->cells, REC_NUMBER, d);
}

/* Days from 1899-12-30, the day the spreadsheet's serial dates count from. */
static int64_t serial_day(int year, int month, int day) {
  year -= month <= 2;                     /* days from the civil calendar */
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yoe = year - era * 400;
  int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;   /* 1970-01-01 is day 25569 */
}

/* A date, time or datetime cell: a serial number with its format. Dates before 1900-03-01,
 * where the spreadsheet's calendar is off by a day, are written as their text. */
static void date_cell(VmExportWriter* w, const VmDateTime* v, int kind, int column) {
  bool date = kind != VM_EXPORT_TIME && v->year != VM_NO_DATE;
  bool time = kind != VM_EXPORT_DATE && v->hour != VM_NO_TIME;
  double serial = 0;
  if (date) {
    int64_t day = serial_day(v->year + 1900, v->month + 1, v->day);
    if (day < 61) {
      text_cell(w, vm_export_value_text(v, kind), column);
      return;
    }
    serial = (double)day;
  }
  if (time)
    serial += (v->hour * 3600.0 + v->minute * 60.0 + v->second +
               (v->microseconds > 0 && v->microseconds < 1000000 ? v->microseconds / 1e6 : 0)) / 86400.0;
  if (!date && !time) return;
  number_cell(w, serial, column, date && time ? XF_DATETIME : date ? XF_DATE : XF_TIME);
}

static void xls_heading(VmExportWriter* w, const std::u16string& name, int column) {
  text_cell(w, name, column);
}

static void xls_cell(VmExportWriter* w, const void* value, int column) {
  if (!value) return;                     /* a null is an empty cell */
  int kind = w->columns[column].kind;
  if (kind == VM_EXPORT_NUMBER && std::isfinite(*(const double*)value)) {
    number_cell(w, *(const double*)value, column, XF_GENERAL);
  } else if (kind == VM_EXPORT_DECIMAL) {
    std::u16string text = vm_export_value_text(value, kind);
    if (!text.empty()) number_cell(w, vm_decimal_to_double((const VmDecimal*)value), column, XF_GENERAL);
  } else if (kind >= VM_EXPORT_DATETIME && kind <= VM_EXPORT_TIME) {
    date_cell(w, (const VmDateTime*)value, kind, column);
  } else {
    text_cell(w, vm_export_value_text(value, kind), column);   /* texts, infinities */
  }
}

static void xls_end_row(VmExportWriter* w) { book_of(w)->row++; }

/* BIFF8's shared strings: SST and, past a record's 8224 bytes, CONTINUE records. A string
 * header never splits; characters split between records, the next one starting with the
 * flags byte again, but a surrogate pair (a character outside the basic plane) stays in
 * one record. */
static void put_shared_strings(std::string& out, const XlsBook* b) {
  const size_t limit = 8224;
  std::string current;
  put32(current, b->string_uses);
  put32(current, (uint32_t)b->strings.size());
  uint16_t type = REC_SST;
  for (const std::u16string& text : b->strings) {
    if (current.size() + 3 + (text.empty() ? 0 : 2) > limit) {
      record(out, type, current);
      current.clear();
      type = REC_CONTINUE;
    }
    put16(current, (uint32_t)text.size());
    current += '\x01';
    for (size_t i = 0; i < text.size(); i++) {
      bool pair = high_surrogate(text[i]) && i + 1 < text.size() && low_surrogate(text[i + 1]);
      if (current.size() + (pair ? 4 : 2) > limit) {
        record(out, type, current);
        current.assign(1, '\x01');
        type = REC_CONTINUE;
      }
      put16(current, text[i]);
      if (pair) put16(current, text[++i]);
    }
  }
  record(out, type, current);
}

/* The workbook stream: globals, then the one worksheet. */
static std::string workbook(const XlsBook* b) {
  const XlsVersion& v = *b->version;
  std::string out;
  put_bof(out, v, 0x0005);
  std::string d;
  put16(d, v.code_page);
  record(out, REC_CODEPAGE, d);
  d.clear();
  put16(d, 0); put16(d, 0); put16(d, 0x3000); put16(d, 0x2000);   /* window place and size */
  put16(d, 0x0038); put16(d, 0); put16(d, 0); put16(d, 1); put16(d, 0x0258);
  record(out, REC_WINDOW1, d);
  for (int i = 0; i < 4; i++) {           /* readers expect four fonts before index 5 */
    d.clear();
    put16(d, 200);                        /* 10 points */
    put16(d, 0);
    put16(d, 0x7FFF);                     /* the window text colour */
    put16(d, 400);                        /* normal weight */
    put16(d, 0);
    d.append(4, '\0');                    /* underline, family, character set, reserved */
    put_string(d, v, u"Arial", false);
    record(out, REC_FONT, d);
  }
  for (const auto& f : kFormats) {
    d.clear();
    put16(d, f.key);
    std::u16string code(f.code, f.code + std::strlen(f.code));
    put_string(d, v, code, v.biff8);
    record(out, REC_FORMAT, d);
  }
  for (int i = 0; i < XF_GENERAL; i++) put_xf(out, v, 0, true);
  put_xf(out, v, 0, false);
  for (const auto& f : kFormats) put_xf(out, v, f.key, false);
  d.clear();
  put16(d, 0x8000);                       /* the built-in style "Normal" on XF 0 */
  d += '\0';
  d += '\xFF';
  record(out, REC_STYLE, d);
  size_t sheet_offset_at = out.size() + 4;
  d.clear();
  put32(d, 0);                            /* the sheet's offset, set below */
  d += '\0';                              /* visible */
  d += '\0';                              /* worksheet */
  put_string(d, v, u"Sheet1", false);
  record(out, REC_BOUNDSHEET, d);
  if (v.biff8) put_shared_strings(out, b);
  record(out, REC_EOF, "");

  uint32_t offset = (uint32_t)out.size();
  for (int i = 0; i < 4; i++) out[sheet_offset_at + i] = (char)((offset >> (8 * i)) & 0xFF);
  put_bof(out, v, 0x0010);
  d.clear();
  if (v.biff8) {
    put32(d, 0);
    put32(d, b->used_rows);
  } else {
    put16(d, 0);
    put16(d, b->used_rows);
  }
  put16(d, 0);
  put16(d, b->used_columns);
  put16(d, 0);
  record(out, REC_DIMENSIONS, d);
  out += b->cells;
  d.clear();
  put16(d, 0x06B6);                       /* grid lines, headers, zeros, the first sheet */
  put16(d, 0);
  put16(d, 0);
  if (v.biff8) {
    put16(d, 0x40);
    d.append(10, '\0');
  } else {
    put32(d, 0x40);
  }
  record(out, REC_WINDOW2, d);
  record(out, REC_EOF, "");
  return out;
}

static void xls_begin(VmExportWriter* w, const XlsVersion* version) {
  auto book = std::make_shared<XlsBook>();
  book->version = version;
  w->state = book;
}
static void biff8_begin(VmExportWriter* w) { xls_begin(w, &kBiff8); }
static void biff5_begin(VmExportWriter* w) { xls_begin(w, &kBiff5); }

static bool xls_end(VmExportWriter* w) {
  XlsBook* b = book_of(w);
  if (w->failed) return false;
  w->out = compound_file(b->version->stream, workbook(b));
  return true;
}

const ExportFormat vm_export_xls_format = {"xls", false, false, 0, 65536, 256, biff8_begin,
                                           xls_heading, xls_cell, xls_end_row, xls_end};
const ExportFormat vm_export_xls5_format = {"xls5", false, false, 0, 16384, 256, biff5_begin,
                                            xls_heading, xls_cell, xls_end_row, xls_end};
