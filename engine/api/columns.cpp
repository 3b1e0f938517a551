/* columns.cpp - column properties through the C interface: the number of a column or
 * computed field by name, its type, display format and validation rule, and its code
 * table (the values a drop-down list offers). Border style and tab order are window
 * services (view/services.cpp), since the window's own messages answer with them. */
#include "api/frame.h"
#include "edit/editor.h"
#include "expr/expr.h"
#include "model/objects.h"
#include "qxrtc25.h"
#include "view/view.h"

#include <string>

/* Whether a names the same code units as b (a may be NULL): a name lookup tests equality
 * only, column by column, so no ordering is computed. */
static bool same_units(const WCHAR* a, const WCHAR* b) {
  if (!a) return false;
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}

/* Enters a computed field into the control's slots, growing them to its number. */
static void keep_computed(GFControl* control, GFComputeObject* compute) {
  int index = compute->compute_id - GF_FIRST_COMPUTED_NUMBER;
  if (index < 0) return;
  if (index >= control->computed_slot_count) {
    size_t bytes = sizeof(GFComputeObject*) * (size_t)(index + 1);
    auto* slots = (GFComputeObject**)vm_mem_realloc(control->heap, control->computed_slots, bytes, control->group);
    if (!slots) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
    for (int i = control->computed_slot_count; i <= index; i++) slots[i] = nullptr;
    control->computed_slots = slots;
    control->computed_slot_count = (int16_t)(index + 1);
  }
  control->computed_slots[index] = compute;
}

GFComputeObject* gfApiComputedField(GFControl* control, int n) {
  int index = n - GF_FIRST_COMPUTED_NUMBER;
  if (index < 0 || index >= control->computed_slot_count) return nullptr;
  return control->computed_slots[index];
}

int gfApiColumnNumber(GFControl* control, const WCHAR* name) {
  WCHAR key[50];                          /* at most 49 characters, cut at a TAB */
  int32_t n = 0;
  while (n < 49 && name[n] && name[n] != u'\t') {
    key[n] = name[n];
    n++;
  }
  key[n] = 0;
  CharLowerW(key);
  GFTable* table = control->table;
  for (int j = 1; table && j < table->column_count; j++)
    if (same_units(table->columns[j].name, key)) return j;   /* both lower case */
  auto* object = control->object_index ? (GFObject*)vm_hash_find(control->object_index, key) : nullptr;
  if (!object) return 0;
  if (object->type == GF_OBJ_COMPUTE) {
    keep_computed(control, (GFComputeObject*)object);
    return (int)((GFComputeObject*)object)->compute_id;
  }
  if (object->type == GF_OBJ_COLUMN) return (int)((GFColumnObject*)object)->column_id;
  return 0;
}

int gfGetColumnNumber(HWND window, const WCHAR* name) {
  return gfApiGuard([&] {
    if (!name) return GF_BAD_ARGUMENT;
    GFApiFrame frame(window, GF_FRAME_BIND);
    if (frame.status) return frame.status;
    return gfApiColumnNumber(frame.control, name);
  });
}

/* ---- Type, format and validation --------------------------------------------------------- */

/* The column entry of a table column number, or NULL outside 1 to the column count. */
static GFColumn* table_column(GFTable* table, int column) {
  return table && column >= 1 && column < table->column_count ? &table->columns[column] : nullptr;
}

/* The column object showing a table column, or NULL (also outside the table). */
static GFColumnObject* column_object(GFTable* table, int column) {
  GFColumn* entry = table_column(table, column);
  return entry && entry->object && entry->object->type == GF_OBJ_COLUMN ? (GFColumnObject*)entry->object
                                                                        : nullptr;
}

/* Repaints every row on screen of a column's object, at once with update. */
static void repaint_column(GFControl* control, GFColumnObject* object, bool update) {
  GFWindowState* state = gfWindowState(control);
  if (!state || !control->table || control->table->first_row_on_display < 0) return;
  gfInvalidateObjectRow(control, object, -1, 1);
  if (update) UpdateWindow(state->window);
}

int gfGetColumnType(HWND window, int16_t column) {
  if (column >= GF_FIRST_COMPUTED_NUMBER) return gfGetItemType(window, column);
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND);
    if (frame.status) return frame.status;
    GFColumn* entry = table_column(frame.table, column);
    if (!entry) return GF_BAD_COLUMN;
    switch (entry->type) {
      case GF_TYPE_CHAR: case GF_TYPE_TIMESTAMP: return (int)GF_TYPE_CHAR;   /* both read as text */
      case GF_TYPE_NUMBER: case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME:
      case GF_TYPE_DECIMAL: case GF_TYPE_REAL: case GF_TYPE_LONG: case GF_TYPE_ULONG:
        return (int)entry->type;
      default: return GF_BAD_ARGUMENT;    /* blobs have no type the interface reads */
    }
  });
}

/* The source text of a column's display format; GF_BAD_COLUMN without a column object. */
static int format_text(GFApiFrame& frame, int column, const WCHAR** text) {
  GFColumnObject* object = column_object(frame.table, column);
  if (!object) return GF_BAD_COLUMN;
  *text = object->format ? object->format->source : nullptr;
  return 0;
}

int gfGetColumnFormat(HWND window, int16_t column, WCHAR* buffer, int16_t max) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND);
    if (frame.status || !buffer || max < 1) return GF_BAD_ARGUMENT;
    const WCHAR* text = nullptr;
    if (int failed = format_text(frame, column, &text)) return failed;
    return gfApiCopyText(text, buffer, max);
  });
}

int gfGetColumnFormatLength(HWND window, int16_t column) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND);
    if (frame.status) return frame.status;
    const WCHAR* text = nullptr;
    if (int failed = format_text(frame, column, &text)) return failed;
    return (int)gfApiTextLength(text);
  });
}

int gfSetColumnFormat(HWND window, int16_t column, const WCHAR* format) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND);
    if (frame.status || !format) return GF_BAD_ARGUMENT;
    GFColumnObject* object = column_object(frame.table, column);
    if (!object) return GF_BAD_COLUMN;
    GFControl* control = frame.control;
    GFAttrValue* compiled = gfCompileExpr(control, format, GF_ATTR_FORMAT);
    if (!compiled) return GF_BAD_EXPRESSION;   /* the old format stays */
    compiled->data_kind = frame.table->columns[column].type;
    gfExprFree(control, object->format);  /* a format shared with others is left to them */
    object->format = compiled;
    if (control->processing == GF_STYLE_RICHTEXT)  /* the library draws the fields */
      SendMessageW(frame.window, RTC_REFRESH, 0, 0);
    else
      repaint_column(control, object, true);
    return 0;
  });
}

/* The source text of a column's validation rule (none: NULL). */
static const WCHAR* validation_text(const GFColumn* entry) {
  return entry->validation && entry->validation->source ? entry->validation->source : entry->validation_text;
}

int gfGetColumnValidation(HWND window, int16_t column, WCHAR* buffer, int16_t max) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND);
    if (frame.status || !buffer || max < 1) return GF_BAD_ARGUMENT;
    GFColumn* entry = table_column(frame.table, column);
    if (!entry) return GF_BAD_COLUMN;
    return gfApiCopyText(validation_text(entry), buffer, max);
  });
}

int gfGetColumnValidationLength(HWND window, int16_t column) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND);
    if (frame.status) return frame.status;
    GFColumn* entry = table_column(frame.table, column);
    return entry ? (int)gfApiTextLength(validation_text(entry)) : GF_BAD_COLUMN;
  });
}

int gfSetColumnValidation(HWND window, int16_t column, const WCHAR* rule) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE);
    if (frame.status || !rule) return GF_BAD_ARGUMENT;
    GFControl* control = frame.control;
    if (control->processing == GF_STYLE_CROSSTAB) return GF_BAD_COLUMN;
    if (control->flags_b & GF_FB_NESTED_CHILD) return GF_BAD_ARGUMENT;
    GFColumn* entry = table_column(frame.table, column);
    if (!entry) return GF_BAD_COLUMN;
    GFAttrValue* compiled = nullptr;
    WCHAR* text = nullptr;
    if (rule[0]) {                        /* empty: the rule goes */
      compiled = gfCompileExpr(control, rule, GF_ATTR_BOOL);
      if (!compiled) return GF_BAD_EXPRESSION;   /* the old rule stays */
      text = vm_mem_strdup(control->heap, rule, control->group);
      if (!text) {
        gfExprFree(control, compiled);
        throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
      }
    }
    gfExprFree(control, entry->validation);
    entry->validation = compiled;
    /* The rule's text goes with it, so the definition written out keeps the new rule. */
    vm_mem_free(control->heap, entry->validation_text);
    entry->validation_text = text;
    return 0;
  });
}

/* ---- Code tables --------------------------------------------------------------------------- */

#define GF_VALUE_TEXT_SIZE 256            /* characters of an entry's text handed out */

/* The code-table column of an entry: -5 for a rich-text control, -2 outside the table. */
static int code_column(GFApiFrame& frame, int column, GFColumn** entry) {
  if (frame.control->processing == GF_STYLE_RICHTEXT) return GF_BAD_ARGUMENT;
  *entry = table_column(frame.table, column);
  return *entry ? 0 : GF_BAD_COLUMN;
}

/* Entry n (1-based) as handed out: the display text, then a TAB and the data text when it
 * has one, cut to the work area; empty when there is no entry n. */
static std::u16string value_text(const GFColumn* entry, int n) {
  const GFCodeTable* codes = entry->code_table;
  std::u16string text;
  if (!codes || n < 1 || n > codes->count) return text;
  const GFCodeEntry* e = &codes->entries[n - 1];
  if (e->display) text = e->display;
  if (e->data) text.append(u"\t").append(e->data);
  if (text.size() > GF_VALUE_TEXT_SIZE) text.resize(GF_VALUE_TEXT_SIZE);
  return text;
}

int gfGetColumnValue(HWND window, int16_t column, WCHAR* buffer, int16_t max, int n) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND);
    if (frame.status || !buffer || max < 1 || max > GF_VALUE_TEXT_SIZE || n < 1) return GF_BAD_ARGUMENT;
    GFColumn* entry = nullptr;
    if (int failed = code_column(frame, column, &entry)) return failed;
    return gfApiCopyText(value_text(entry, n).c_str(), buffer, max);
  });
}

int gfGetColumnValueLength(HWND window, int16_t column, int n) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND);
    if (frame.status || n < 1) return GF_BAD_ARGUMENT;
    GFColumn* entry = nullptr;
    if (int failed = code_column(frame, column, &entry)) return failed;
    return (int)value_text(entry, n).size();
  });
}

/* The list window of a column shown as a drop-down list, or NULL. */
static HWND dropdown_list(GFControl* control, GFColumnObject* object) {
  if (!object || gfEditCode(object->edit_style) != GF_EDIT_DDLB) return nullptr;
  GFEditorSlot* slot = gfEditorSlotAt(control, object->editor_slot);
  return slot ? slot->list : nullptr;
}

/* Checks shared by the entries that change a code table: -5 for a rich-text control or a
 * nested child, -2 for a crosstab or a column outside the table. */
static int changeable_code_column(GFApiFrame& frame, int column, GFColumn** entry) {
  GFControl* control = frame.control;
  if (control->processing == GF_STYLE_RICHTEXT || (control->flags_b & GF_FB_NESTED_CHILD))
    return GF_BAD_ARGUMENT;
  if (control->processing == GF_STYLE_CROSSTAB) return GF_BAD_COLUMN;
  *entry = table_column(frame.table, column);
  return *entry ? 0 : GF_BAD_COLUMN;
}

/*
** Stores entry index of a code table (appending when index is its count): display and data
** text, then its indexes. An append into a table whose entries stayed in place goes into
** both indexes (a repeated key keeps its first entry); otherwise both are built again over
** every entry, so a replaced text leaves no key behind. Answers the table, which may have
** moved; running out of memory unwinds.
*/
static GFCodeTable* store_code_entry(GFControl* control, GFCodeTable* codes, int32_t index,
                                     const WCHAR* display, const WCHAR* data) {
  bool appended = !codes || index == codes->count;
  bool indexed = codes && codes->display_index && codes->data_index;
  GFCodeEntry* before = codes ? codes->entries : nullptr;
  GFCodeTable* grown = gfCodeTableGrow(control, codes, index, display, 0);
  if (!grown) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  if (!gfCodeTableGrow(control, grown, index, data, 1)) {
    if (!codes) gfCodeTableFree(control->heap, grown);
    throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  }
  GFCodeEntry* entry = &grown->entries[index];
  if (appended && indexed && grown->entries == before) {
    if (vm_hash_insert(grown->display_index, entry) && vm_hash_insert(grown->data_index, entry)) return grown;
  }
  if (gfCodeTableIndex(control, grown)) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  return grown;
}

int gfSetColumnValue(HWND window, int16_t column, const WCHAR* text, int n) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE);
    if (frame.status || !text || n < 1) return GF_BAD_ARGUMENT;
    GFColumn* entry = nullptr;
    if (int failed = changeable_code_column(frame, column, &entry)) return failed;
    GFControl* control = frame.control;
    int32_t count = entry->code_table ? entry->code_table->count : 0;
    int32_t index = n - 1 > count ? count : n - 1;   /* beyond the end: appended */
    std::u16string display(text), data(text);        /* no TAB: one text for both */
    size_t tab = display.find(u'\t');
    if (tab != std::u16string::npos) {
      data = display.substr(tab + 1);
      display.resize(tab);
    }
    entry->code_table = store_code_entry(control, entry->code_table, index, display.c_str(), data.c_str());
    auto* object = column_object(frame.table, column);
    if (HWND list = dropdown_list(control, object))
      gfListboxFillFromCodeTable(control, entry->code_table, list, index == count ? index : 0);
    if (object) repaint_column(control, object, true);
    return 0;
  });
}

int gfResetColumnValues(HWND window, int16_t column) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE);
    if (frame.status) return frame.status;
    GFControl* control = frame.control;
    if (control->processing == GF_STYLE_CROSSTAB) return GF_BAD_ARGUMENT;
    GFColumn* entry = nullptr;
    if (int failed = changeable_code_column(frame, column, &entry)) return failed;
    if (!entry->code_table) return GF_BAD_COLUMN;
    gfCodeTableFree(control->heap, entry->code_table);
    entry->code_table = nullptr;
    auto* object = column_object(frame.table, column);
    if (HWND list = dropdown_list(control, object)) gfListboxFillFromCodeTable(control, nullptr, list, 0);
    if (object) repaint_column(control, object, true);
    return 0;
  });
}
