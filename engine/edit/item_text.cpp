/* item_text.cpp - the texts of item values: the display text (the column object's edit
 * format, else the control's default display formats), the edit text (a fixed ISO-like form
 * that edit masks and lookups read back), and the text the editor of the current item is
 * loaded with. Every text answered is a new block in the control's heap. */
#include <string.h>

#include <charconv>

#include "data/data.h"
#include "data/query.h"
#include "edit/edit.h"
#include "expr/expr.h"
#include "model/events.h"
#include "model/objects.h"
#include "view/layout.h"
#include "view/view.h"

#define DISPLAY_BUFFER 255                 /* characters of a display or edit text */
#define STRING_FORMAT_ROOM 245             /* text + format beyond this get a buffer of their own */

/* Indexes of the control's default display formats (GFWindowState.default_formats). */
enum { FORMAT_NUMBER = 0, FORMAT_DATETIME = 1, FORMAT_DATE = 2, FORMAT_TIME = 3 };

WCHAR* gfEditCopyText(GFControl* control, const WCHAR* text) {
  WCHAR* copy = vm_mem_strdup(control->heap, text ? text : u"", 0);
  if (!copy) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  return copy;
}

/* The control's default display format of one kind; NULL (general) without a window. */
static const WCHAR* default_format(GFControl* control, int which) {
  GFWindowState* state = gfWindowState(control);
  return state ? state->default_formats[which] : nullptr;
}

/* The compiled edit format of a column object whose edit style is edit, evaluated for the
 * table's current row; NULL when it has none. */
static const WCHAR* edit_format(GFControl* control, const GFColumnObject* object) {
  if (!object || gfEditCode(object->edit_style) != GF_EDIT_EDIT || !object->edit_settings) return nullptr;
  GFAttrValue* format = ((const GFEditSettings*)object->edit_settings)->format;
  if (!format) return nullptr;
  GFEvalContext ctx = gfEvalCursor(control);
  return gfFormatAttr(&ctx, format);
}

/* Whether values of the object are shown in their ISO edit forms (an edit mask). */
static bool uses_iso_forms(const GFColumnObject* object) {
  return object && gfEditCode(object->edit_style) == GF_EDIT_MASK;
}

/* The ISO edit form of a date or time value into out (at least 40 characters). */
static void iso_form(WCHAR* out, int type, const VmDateTime* v) {
  if (type == GF_TYPE_DATE)
    wsprintfW(out, u"%4.4d-%2.2d-%2.2d", v->year + 1900, v->month + 1, v->day);
  else if (type == GF_TYPE_TIME)
    wsprintfW(out, u"%2.2d:%2.2d:%2.2d:%6.6ld", v->hour, v->minute, v->second, (long)v->microseconds);
  else
    wsprintfW(out, u"%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d:%6.6ld", v->year + 1900, v->month + 1,
              v->day, v->hour, v->minute, v->second, (long)v->microseconds);
}

/* Appends the time separator and the microseconds, trailing zeros cut, to out (size
 * DISPLAY_BUFFER), as a default-formatted time shows a fraction. */
static void append_microseconds(WCHAR* out, int32_t microseconds) {
  if (!microseconds) return;
  WCHAR separator[10];
  vm_get_profile_string(u"intl", u"sTime", u":", separator, 10);
  WCHAR fraction[24];
  wsprintfW(fraction, u"%s%6.6ld", separator, (long)microseconds);
  int n = lstrlenW(fraction);
  while (n > 0 && fraction[n - 1] == u'0') fraction[--n] = 0;
  int used = lstrlenW(out);
  lstrcpynW(out + used, fraction, DISPLAY_BUFFER - used);
}

/* A char or timestamp text through a string edit format; a text and format that do not
 * fit the usual buffer get one of their own. */
static WCHAR* format_string(GFControl* control, const WCHAR* format, const WCHAR* text) {
  if (!format) return gfEditCopyText(control, text);
  int32_t total = lstrlenW(text ? text : u"") + lstrlenW(format);
  int32_t size = total > STRING_FORMAT_ROOM ? total + 11 : DISPLAY_BUFFER;
  WCHAR* out = (WCHAR*)vm_mem_alloc(control->heap, sizeof(WCHAR) * (size_t)size, 0);
  if (!out) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  vm_format_string(out, size, format, text, text ? 0 : 1);
  return out;
}

WCHAR* gfValueToDisplayText(GFControl* control, const void* value, int type,
                            const GFColumnObject* object) {
  if (!value) return type == GF_TYPE_BLOB || type == GF_TYPE_BLOB_RUNTIME ? nullptr
                                                                           : gfEditCopyText(control, u"");
  const WCHAR* format = edit_format(control, object);
  WCHAR out[DISPLAY_BUFFER];
  out[0] = 0;
  switch (type) {
    case GF_TYPE_CHAR: case GF_TYPE_TIMESTAMP:
      return format_string(control, format, (const WCHAR*)value);
    case GF_TYPE_NUMBER:
      vm_format_number(out, DISPLAY_BUFFER, format ? format : default_format(control, FORMAT_NUMBER),
                       *(const double*)value, 0);
      break;
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: {
      const VmDateTime* v = (const VmDateTime*)value;
      if (uses_iso_forms(object)) {
        iso_form(out, type, v);
      } else if (format) {
        vm_format_datetime(out, DISPLAY_BUFFER, format, v, 0);
      } else if (type == GF_TYPE_DATE) {
        vm_format_datetime(out, DISPLAY_BUFFER, default_format(control, FORMAT_DATE), v, 0);
      } else if (type == GF_TYPE_TIME) {
        vm_format_datetime(out, DISPLAY_BUFFER, default_format(control, FORMAT_TIME), v, 0);
        append_microseconds(out, v->microseconds);
      } else if (!v->hour && !v->minute && !v->second && !v->microseconds) {
        vm_format_datetime(out, DISPLAY_BUFFER, default_format(control, FORMAT_DATE), v, 0);
      } else {
        vm_format_datetime(out, DISPLAY_BUFFER, default_format(control, FORMAT_DATETIME), v, 0);
        append_microseconds(out, v->microseconds);
      }
      break;
    }
    case GF_TYPE_DECIMAL:
      vm_format_decimal(out, DISPLAY_BUFFER, format ? format : default_format(control, FORMAT_NUMBER),
                        (const VmDecimal*)value, 0);
      break;
    case GF_TYPE_REAL:
      vm_format_real(out, DISPLAY_BUFFER, format ? format : default_format(control, FORMAT_NUMBER),
                     *(const float*)value, 0);
      break;
    case GF_TYPE_LONG: case GF_TYPE_ULONG: {
      double d = type == GF_TYPE_LONG ? (double)*(const int32_t*)value : (double)*(const uint32_t*)value;
      vm_format_number(out, DISPLAY_BUFFER, format ? format : default_format(control, FORMAT_NUMBER), d, 0);
      break;
    }
    default:
      return nullptr;
  }
  return gfEditCopyText(control, out);
}

WCHAR* gfValueToEditText(GFControl* control, const void* value, int type) {
  if (!value) return gfEditCopyText(control, u"");
  if (control->flags_a & GF_FA_QUERYMODE) return gfEditCopyText(control, (const WCHAR*)value);
  WCHAR out[DISPLAY_BUFFER];
  out[0] = 0;
  const WCHAR* number_format = default_format(control, FORMAT_NUMBER);
  switch (type) {
    case GF_TYPE_CHAR: case GF_TYPE_TIMESTAMP:
      return gfEditCopyText(control, (const WCHAR*)value);
    case GF_TYPE_NUMBER:
      vm_format_number(out, DISPLAY_BUFFER, number_format, *(const double*)value, 0);
      break;
    case GF_TYPE_DECIMAL:
      vm_format_decimal(out, DISPLAY_BUFFER, number_format, (const VmDecimal*)value, 0);
      break;
    case GF_TYPE_REAL:
      vm_format_real(out, DISPLAY_BUFFER, number_format, *(const float*)value, 0);
      break;
    case GF_TYPE_LONG:
      vm_format_number(out, DISPLAY_BUFFER, number_format, (double)*(const int32_t*)value, 0);
      break;
    case GF_TYPE_ULONG:
      vm_format_number(out, DISPLAY_BUFFER, number_format, (double)*(const uint32_t*)value, 0);
      break;
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME:
      iso_form(out, type, (const VmDateTime*)value);
      break;
    default:
      break;
  }
  return gfEditCopyText(control, out);
}

WCHAR* gfItemValueText(GFControl* control, int32_t row, const GFColumnObject* object) {
  GFTable* table = control->table;
  int id = object ? object->column_id : 0;
  if (!table || id < 1 || id >= table->column_count || row < 0 || row >= table->buffers[GF_PRIMARY].count)
    return gfEditCopyText(control, u"");
  if (control->flags_a & GF_FA_QUERYMODE) return gfEditCopyText(control, gfQueryRowText(control, row, id));
  const GFItemSlot* slot = &table->buffers[GF_PRIMARY].rows[row]->slots[id];
  void* value = gfItemGet(control->heap, table, id, slot);
  WCHAR* text = nullptr;
  auto release = gfControlCleanup(control, [&] { gfItemRelease(control->heap, table, id, slot, value); });
  text = gfValueToDisplayText(control, value, table->columns[id].type, object);
  return text ? text : gfEditCopyText(control, u"");
}

void gfAppendItemValueText(GFControl* control, int32_t row, const GFColumnObject* object, std::u16string* out) {
  GFTable* table = control->table;
  int id = object ? object->column_id : 0;
  if (!table || id < 1 || id >= table->column_count || row < 0 || row >= table->buffers[GF_PRIMARY].count)
    return;
  if (control->flags_a & GF_FA_QUERYMODE) {
    if (const WCHAR* criteria = gfQueryRowText(control, row, id)) out->append(criteria);
    return;
  }
  const GFItemSlot* slot = &table->buffers[GF_PRIMARY].rows[row]->slots[id];
  void* value = gfItemGet(control->heap, table, id, slot);
  if (!value) return;
  int type = table->columns[id].type;
  const WCHAR* format = edit_format(control, object);
  if (!format && (type == GF_TYPE_LONG || type == GF_TYPE_ULONG)) {
    /* the default number format is [GENERAL], which shows a whole number as its digits */
    char digits[16];
    char* end = type == GF_TYPE_LONG ? std::to_chars(digits, digits + sizeof digits, *(const int32_t*)value).ptr
                                     : std::to_chars(digits, digits + sizeof digits, *(const uint32_t*)value).ptr;
    WCHAR wide[16];
    size_t n = (size_t)(end - digits);
    for (size_t i = 0; i < n; i++) wide[i] = (WCHAR)digits[i];
    gfItemRelease(control->heap, table, id, slot, value);
    out->append(wide, n);
    return;
  }
  auto release = gfControlCleanup(control, [&] { gfItemRelease(control->heap, table, id, slot, value); });
  if (!format && (type == GF_TYPE_CHAR || type == GF_TYPE_TIMESTAMP)) {
    out->append((const WCHAR*)value);     /* a text without a format shows as it is */
  } else if (WCHAR* text = gfValueToDisplayText(control, value, type, object)) {
    out->append(text);
    vm_mem_free(control->heap, text);
  }
}

GFColumnObject* gfCurrentItemObject(GFControl* control) {
  GFTable* table = control->table;
  if (!table || table->current_column < 0) return nullptr;
  GFObject* object = gfTabItemAt(control, table->current_column);
  return object && object->type == GF_OBJ_COLUMN ? (GFColumnObject*)object : nullptr;
}

int32_t gfCurrentItemRow(GFControl* control) {
  GFTable* table = control->table;
  GFColumnObject* object = gfCurrentItemObject(control);
  if (!table || !object || table->current_row < 0) return -1;
  int32_t row = table->current_row + object->row_in_detail;   /* an n-up replica's row */
  return row < table->buffers[GF_PRIMARY].count ? row : -1;
}

int16_t gfCurrentEditLimit(GFControl* control) {
  GFColumnObject* object = gfCurrentItemObject(control);
  return object ? object->limit : 0;
}

GFFontRecord* gfCurrentItemFont(GFControl* control) {
  GFColumnObject* object = gfCurrentItemObject(control);
  return object ? object->font : nullptr;
}

const GFCodeTable* gfCurrentCodeTable(GFControl* control) {
  GFColumnObject* object = gfCurrentItemObject(control);
  GFTable* table = control->table;
  return object && table && object->column_id > 0 && object->column_id < table->column_count
             ? table->columns[object->column_id].code_table
             : nullptr;
}

WCHAR* gfCurrentItemText(GFControl* control) {
  GFTable* table = control->table;
  GFColumnObject* object = gfCurrentItemObject(control);
  int32_t row = gfCurrentItemRow(control);
  if (!table || !object || row < 0) return nullptr;
  int id = object->column_id;
  if (id < 1 || id >= table->column_count) return nullptr;
  const GFItemSlot* slot = &table->buffers[GF_PRIMARY].rows[row]->slots[id];
  const WCHAR* null_display = gfCodeTableNullDisplay(table->columns[id].code_table);
  if (null_display && slot->kind() == GF_SLOT_NULL && !(control->flags_a & GF_FA_QUERYMODE))
    return gfEditCopyText(control, null_display);     /* the entry that stands for null */
  if (gfEditCode(object->edit_style) != GF_EDIT_DDGF || (control->flags_a & GF_FA_QUERYMODE))
    return gfItemValueText(control, row, object);
  void* value = gfItemGet(control->heap, table, id, slot);
  auto release = gfControlCleanup(control, [&] { gfItemRelease(control->heap, table, id, slot, value); });
  return gfValueToEditText(control, value, table->columns[id].type);
}

/* ---- Dates typed into a column ------------------------------------------------------------ */

/* The forms a date, datetime or time text typed into the object's column is read by, in
 * order: the object's display format, its edit format (else the control's default format
 * of the type, the form the editor shows); NULL where there is none. */
static void typed_date_formats(GFControl* control, int type, const GFColumnObject* object, const WCHAR* out[2]) {
  GFEvalContext ctx = gfEvalCursor(control);
  out[0] = object && object->format ? gfFormatAttr(&ctx, object->format) : nullptr;
  out[1] = edit_format(control, object);
  if (!out[1])
    out[1] = default_format(control, type == GF_TYPE_DATE ? FORMAT_DATE : type == GF_TYPE_TIME ? FORMAT_TIME
                                                                                                 : FORMAT_DATETIME);
}

/* Whether a neutral date text names its year with four or five digits (after blanks). */
static bool neutral_year_whole(const WCHAR* text) {
  while (*text == u' ' || *text == u'\t') text++;
  int digits = 0;
  while (text[digits] >= u'0' && text[digits] <= u'9') digits++;
  return digits >= 4;
}

int gfReadTypedDate(GFControl* control, int type, const GFColumnObject* object, const WCHAR* text,
                    VmDateTime* out) {
  static const int kinds[] = {VM_DT_DATETIME, VM_DT_DATE, VM_DT_TIME};
  if (!text || type < GF_TYPE_DATETIME || type > GF_TYPE_TIME) return 0;
  int kind = kinds[type - GF_TYPE_DATETIME];
  const WCHAR* formats[2];
  typed_date_formats(control, type, object, formats);
  for (const WCHAR* format : formats)
    if (format && vm_datetime_read(out, text, format, kind) == 0) return 1;
  if (type != GF_TYPE_TIME && !neutral_year_whole(text)) return 0;   /* no year from fewer digits */
  return vm_datetime_parse(out, text, kind) == 0;
}

/* Writes a compiled date/time format back as the letters a user types (its value section). */
static void format_letters(const WCHAR* c, std::u16string* out) {
  static const char16_t* const names[] = {nullptr, u"m",  u"mm", u"mmm", u"mmmm", u"d",  u"dd",
                                          u"ddd",  u"dddd", u"yy", u"yyyy", u"h",  u"hh", u"h",
                                          u"hh",   u"m",  u"mm", u"s",   u"ss",   u"AM/PM", u"am/pm",
                                          u"A/P",  u"a/p"};
  for (; *c && *c != VM_DF_SECTION; c++) {
    if (*c == VM_DF_LITERAL) {
      for (c++; *c && *c != VM_DF_LITERAL_END; c++) out->push_back(*c);
      if (!*c) break;
    } else if (*c == VM_DF_COLOR) {
      for (int k = 0; k < 3 && c[1]; k++) c++;
    } else if (*c == VM_DF_GENERAL) {
      out->append(u"m/d/yyyy");
    } else if (*c == VM_DF_FRACTION) {
      int n = c[1] >= 1 && c[1] <= 6 ? c[1] : 6;
      out->append((size_t)n, u'f');
      if (c[1]) c++;
    } else if (*c < VM_DF_LITERAL) {
      out->append(names[*c]);
    } else {
      out->push_back(*c);
    }
  }
  while (!out->empty() && out->back() == u' ') out->pop_back();   /* an edit form's marker */
}

WCHAR* gfTypedDateForms(GFControl* control, int type, const GFColumnObject* object) {
  const WCHAR* formats[2];
  typed_date_formats(control, type, object, formats);
  std::u16string each[3];
  for (int i = 0; i < 2; i++)
    if (formats[i]) format_letters(formats[i], &each[i]);
  each[2] = type == GF_TYPE_DATE ? u"yyyy-mm-dd" : type == GF_TYPE_TIME ? u"hh:mm:ss" : u"yyyy-mm-dd hh:mm:ss";
  std::u16string forms;
  for (int i = 0; i < 3; i++) {
    bool again = each[i].empty() || (i > 0 && each[i] == each[0]) || (i > 1 && each[i] == each[1]);
    if (again) continue;
    if (!forms.empty()) forms += u" or ";
    forms += each[i];
  }
  return gfEditCopyText(control, forms.c_str());
}
