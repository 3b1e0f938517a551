/* import_dbase.cpp - the dBASE source of import (dbf_import_*): the header and field list of
 * a dBASE II or III file, checked against the record and the file, then one record a row
 * and one field an item. Texts are decoded as ISO 8859-1 (each byte its own code point),
 * never by the locale. */
#include "store/store.h"

#include <cstring>

#include "qxce.h"

/* One field of a record. */
struct GFDbfField {
  char type;                              /* 'C', 'N', 'L', 'D', others read as empty */
  uint8_t length;
  uint16_t offset;                        /* in the record; the deletion mark is byte 0 */
};

#define GF_DBF_FIELDS_MAX 255             /* descriptors a header may hold */

/* What an open dBASE file keeps. */
struct GFDbfState {
  int32_t version;                        /* 2 or 3 */
  VmFile file;
  GFDbfField fields[GF_DBF_FIELDS_MAX];
  int32_t field_count;
  int32_t current;                        /* the next field get item reads */
  uint8_t* record;                        /* record_length bytes */
  int32_t record_length;
  int32_t date_order;                     /* "intl" "iDate": 0 m/d/y, 1 d/m/y, 2 y/m/d */
};

static GFDbfState* state_of(GFImportContext* c) { return (GFDbfState*)c->buffer; }

static uint32_t u16_at(const uint8_t* p) { return p[0] | (uint32_t)p[1] << 8; }

/* Reads exactly count bytes: true, or false at a short read. */
static bool read_all(GFDbfState* s, void* buffer, uint32_t count) {
  return count == 0 || vm_file_read(&s->file, buffer, count) == count;
}

/* Adds a field whose bytes lie at offset; false when they leave the record or the list is
 * full. */
static bool add_field(GFDbfState* s, char type, uint32_t length, uint32_t offset) {
  if (s->field_count >= GF_DBF_FIELDS_MAX || length == 0 || offset < 1 ||
      offset + length > (uint32_t)s->record_length)
    return false;
  s->fields[s->field_count++] = {type, (uint8_t)length, (uint16_t)offset};
  return true;
}

/* dBASE III: a 32-byte header (record length at 10, header length at 8), descriptors of
 * 32 bytes (type at 11, length at 16) from offset 32, ended by 0x0D; the fields lie one
 * after another from byte 1 of the record. -7 for anything that does not fit. */
static int read_header_3(GFImportContext* c, GFDbfState* s, const uint8_t* head) {
  uint32_t header_length = u16_at(head + 8);
  s->record_length = (int32_t)u16_at(head + 10);
  if (header_length < 33 || s->record_length < 1) return GF_IMPORT_SHORT_READ;
  uint32_t rest = header_length - 32;
  auto* descriptors = (uint8_t*)vm_mem_alloc(c->heap, rest, c->group);
  if (!descriptors) return GF_IMPORT_NO_MEMORY;
  int answer = GF_IMPORT_SHORT_READ;
  if (read_all(s, descriptors, rest)) {
    uint32_t offset = 1;
    for (uint32_t at = 0; at < rest; at += 32) {
      if (descriptors[at] == 0x0D) {
        answer = 0;
        break;
      }
      if (at + 32 > rest) break;
      const uint8_t* d = descriptors + at;
      if (!add_field(s, (char)d[11], d[16], offset)) break;
      offset += d[16];
    }
  }
  vm_mem_free(c->heap, descriptors);
  return answer;
}

/* dBASE II: record length at 6; 32 descriptors of 16 bytes from offset 8 (name 0-10, type
 * 11, length 12, decimals 15), ended by 0x0D; the header is 521 bytes. */
static int read_header_2(GFDbfState* s) {
  uint8_t head[520];                      /* after the version byte */
  if (!read_all(s, head, sizeof head)) return GF_IMPORT_SHORT_READ;
  s->record_length = (int32_t)u16_at(head + 5);
  if (s->record_length < 1) return GF_IMPORT_SHORT_READ;
  uint32_t offset = 1;
  for (int i = 0; i < 32; i++) {
    const uint8_t* d = head + 7 + 16 * i;
    if (d[0] == 0x0D) return 0;
    if (!add_field(s, (char)d[11], d[12], offset)) return GF_IMPORT_SHORT_READ;
    offset += d[12];
  }
  return head[7 + 16 * 32] == 0x0D ? 0 : GF_IMPORT_SHORT_READ;
}

int dbf_import_end(GFImportContext* c) {
  GFDbfState* s = state_of(c);
  if (!s) return 0;
  if (s->record) vm_mem_free(c->heap, s->record);
  vm_file_close(&s->file, 0);
  vm_mem_free(c->heap, s);
  c->buffer = nullptr;
  return 0;
}

int dbf_import_begin(GFImportContext* c) {
  auto* s = (GFDbfState*)vm_mem_alloc(c->heap, sizeof(GFDbfState), c->group);
  if (!s) return GF_IMPORT_NO_MEMORY;
  *s = GFDbfState{};
  c->buffer = s;
  s->date_order = vm_get_profile_int(u"intl", u"iDate", 0);
  if (!vm_file_open(c->heap, 0, &s->file, c->source, 0)) {
    dbf_import_end(c);
    return GF_IMPORT_NOT_OPENED;
  }
  uint8_t head[32];
  int answer = read_all(s, head, 1) ? 0 : GF_IMPORT_SHORT_READ;
  if (answer == 0) {
    if (head[0] == 2) {
      s->version = 2;
      answer = read_header_2(s);
    } else if (head[0] == 3 || head[0] == 0x83) {
      s->version = 3;
      answer = read_all(s, head + 1, 31) ? read_header_3(c, s, head) : GF_IMPORT_SHORT_READ;
    } else {
      answer = GF_IMPORT_DBASE_VERSION;
    }
  }
  if (answer == 0) {
    s->record = (uint8_t*)vm_mem_alloc(c->heap, (size_t)s->record_length, c->group);
    if (!s->record) answer = GF_IMPORT_NO_MEMORY;
  }
  for (int32_t n = 0; answer == 0 && n < c->first_row; n++) answer = dbf_import_next_row(c);
  if (answer != 0) dbf_import_end(c);
  return answer;
}

int dbf_import_next_row(GFImportContext* c) {
  GFDbfState* s = state_of(c);
  for (;;) {
    uint32_t got = vm_file_read(&s->file, s->record, (uint32_t)s->record_length);
    if (got == 0 || (got == 1 && s->record[0] == 0x1A)) return GF_IMPORT_END;
    if (got < (uint32_t)s->record_length) return GF_IMPORT_SHORT_READ;
    if (s->record[0] != '*') break;       /* a deleted record is passed over */
  }
  s->current = 0;
  return 0;
}

/* The field's length without its padding: trailing spaces, and the zero bytes some writers
 * pad with. */
static size_t unpadded(const uint8_t* bytes, size_t length) {
  while (length > 0 && (bytes[length - 1] == ' ' || bytes[length - 1] == 0)) length--;
  return length;
}

/* The bytes as a new heap text. */
static WCHAR* decode(GFImportContext* c, const uint8_t* bytes, size_t length) {
  auto* text = (WCHAR*)vm_mem_alloc(c->heap, (length + 1) * sizeof(WCHAR), c->group);
  if (!text) return nullptr;
  for (size_t i = 0; i < length; i++) text[i] = bytes[i];
  text[length] = 0;
  return text;
}

/* A date field "YYYYMMDD" in the order of the "iDate" setting, "/" between; a blank month
 * or day is "01", a blank year an empty text. The same date as yyyy-mm-dd goes to
 * c->item_date, the form the date reader takes: a date column gets the date whatever the
 * order, a text column the text. */
static WCHAR* date_text(GFImportContext* c, const uint8_t* bytes, size_t length) {
  WCHAR text[16] = {0};
  if (length >= 8 && std::memcmp(bytes, "    ", 4) != 0) {
    WCHAR year[5], month[3] = u"01", day[3] = u"01";
    for (int i = 0; i < 4; i++) year[i] = bytes[i];
    year[4] = 0;
    if (bytes[4] != ' ' || bytes[5] != ' ') month[0] = bytes[4], month[1] = bytes[5];
    if (bytes[6] != ' ' || bytes[7] != ' ') day[0] = bytes[6], day[1] = bytes[7];
    int order = state_of(c)->date_order;
    if (order == 1) qx_snprintfW(text, 16, u"%s/%s/%s", day, month, year);
    else if (order == 2) qx_snprintfW(text, 16, u"%s/%s/%s", year, month, day);
    else qx_snprintfW(text, 16, u"%s/%s/%s", month, day, year);
    qx_snprintfW(c->item_date, 11, u"%s-%s-%s", year, month, day);
  }
  return vm_mem_strdup(c->heap, text, c->group);
}

int dbf_import_get_item(GFImportContext* c) {
  GFDbfState* s = state_of(c);
  WCHAR* text;
  c->item_date[0] = 0;
  if (s->current >= s->field_count) {
    text = vm_mem_strdup(c->heap, u"", c->group);
  } else {
    const GFDbfField& f = s->fields[s->current++];
    const uint8_t* bytes = s->record + f.offset;
    if (f.type == 'C' || f.type == 'L' || f.type == 'N') {
      size_t length = unpadded(bytes, f.length);
      if (std::memchr(bytes, 0, length)) return GF_IMPORT_SHORT_READ;   /* a text would end there, its rest lost */
      text = decode(c, bytes, length);
    } else if (f.type == 'D') text = date_text(c, bytes, f.length);
    else text = vm_mem_strdup(c->heap, u"", c->group);
  }
  if (!text) return GF_IMPORT_NO_MEMORY;
  if (c->item) vm_mem_free(c->heap, c->item);
  c->item = text;
  return 0;
}
