/* ddgf.cpp - the drop-down Gridform edit style: a second Gridform (the child) drops down
 * under the cell; its data column holds what the parent's item stores, its display column
 * what the cell shows and the user types. Loading and making the child, finding its rows by
 * a data or display value (scanning stored columns, an expression for computed fields), the
 * cell's display text, type-ahead, the child's choices reaching the parent, the guard
 * against a Gridform dropping down itself, and retrieving the children with the parent's
 * transaction or connection. */
#include <string.h>

#include <algorithm>
#include <string>

#include "data/data.h"
#include "data/reports.h"
#include "data/update.h"
#include "edit/editor.h"
#include "expr/expr.h"
#include "syntax/syntax.h"
#include "view/layout.h"
#include "view/paint.h"
#include "view/painters.h"
#include "view/services.h"

#define DDGF_COMPUTED 1000                /* child column numbers above this: computed fields */
#define DDGF_NO_COLUMN (-5)               /* the child has no column of that name */
#define DDGF_TEXT_MIN 512                 /* least working buffer of a display text */
#define DDGF_LIST_STYLE 0x80800000u       /* WS_POPUP | WS_BORDER */
#define DDGF_CHILD_STYLE 0x12u            /* drop-down child and live thumb tracking */
#define DDGF_LINES 6                      /* rows a child shows when its lines are not given */
#define SHOW_LIST 64                      /* gfDropDownShow: show */
#define HIDE_LIST 128                     /* gfDropDownShow: hide */

/* ---- The child and its columns -------------------------------------------------------------- */

/* The live child control of a list window; NULL none. */
static GFControl* child_of(HWND list) { return list && vm_is_window(list) ? gfWindowControl(list) : nullptr; }

static const GFDdgfSettings* settings_of(const GFColumnObject* object) {
  return object && gfEditCode(object->edit_style) == GF_EDIT_DDGF ? (const GFDdgfSettings*)object->edit_settings
                                                                 : nullptr;
}

static GFControl* windowless_child(GFControl* control, const GFColumnObject* object);

/* The child of a column object's slot; NULL none. Without a window (list not asked for) the
 * child made for outputs without a window, loaded and retrieved on first use. */
static GFControl* object_child(GFControl* control, const GFColumnObject* object, HWND* list) {
  GFEditorSlot* slot = object ? gfEditorSlotAt(control, object->editor_slot) : nullptr;
  if (list) *list = slot ? slot->list : nullptr;
  if (slot || list) return slot ? child_of(slot->list) : nullptr;
  return windowless_child(control, object);
}

/* A computed field of the child by name: its compute object; NULL none. */
static GFComputeObject* child_compute(GFControl* child, const WCHAR* name) {
  if (!child->object_index) return nullptr;
  auto* object = (GFObject*)vm_hash_find(child->object_index, name);
  return object && object->type == GF_OBJ_COMPUTE ? (GFComputeObject*)object : nullptr;
}

/* The number of a child column by name: a table column (1-based), DDGF_COMPUTED + 1 for a
 * computed field, DDGF_NO_COLUMN for none. */
static int child_column_number(GFControl* child, const WCHAR* name) {
  GFTable* table = child->table;
  for (int i = 1; table && i < table->column_count; i++)
    if (table->columns[i].name && lstrcmpiW(table->columns[i].name, name) == 0) return i;
  return child_compute(child, name) ? DDGF_COMPUTED + 1 : DDGF_NO_COLUMN;
}

/* The column type of a child column; a computed field's by its expression's class. */
static int child_column_type(GFControl* child, int number, const WCHAR* name) {
  if (number <= DDGF_COMPUTED) return child->table->columns[number].type;
  GFComputeObject* compute = child_compute(child, name);
  switch (compute && compute->expression ? gfExprResultClass(compute->expression) : GF_CLASS_NONE) {
    case GF_CLASS_STRING: return GF_TYPE_CHAR;
    case GF_CLASS_NUMBER: return GF_TYPE_NUMBER;
    case GF_CLASS_DATE: return GF_TYPE_DATETIME;
    case GF_CLASS_TIME: return GF_TYPE_TIME;
    default: return 0;
  }
}

/* The child's display (display set) or data column: its name, number (cached in the style
 * record once known) and type. 0 when the style names none the child has. */
static int child_column(GFControl* child, const GFColumnObject* object, int display, const WCHAR** name,
                        int* type) {
  auto* settings = (GFDdgfSettings*)settings_of(object);
  if (!settings) return 0;
  *name = display ? settings->display_column : settings->data_column;
  if (!*name) return 0;
  int16_t& cached = display ? settings->run_a : settings->run_b;
  int number = cached ? cached : child_column_number(child, *name);
  if (number == DDGF_NO_COLUMN) return 0;
  cached = (int16_t)number;
  *type = child_column_type(child, number, *name);
  return number;
}

static bool number_type(int type) {
  return type == GF_TYPE_NUMBER || type == GF_TYPE_DECIMAL || type == GF_TYPE_REAL || type == GF_TYPE_LONG ||
         type == GF_TYPE_ULONG;
}
static bool date_type(int type) { return type == GF_TYPE_DATETIME || type == GF_TYPE_DATE || type == GF_TYPE_TIME; }
static int parse_kind(int type) {
  return type == GF_TYPE_DATE ? VM_DT_DATE : type == GF_TYPE_TIME ? VM_DT_TIME : VM_DT_DATETIME;
}

/* ---- Finding rows ---------------------------------------------------------------------------- */

/* The value searched for, read by the column type. */
struct SearchValue {
  int type;
  std::u16string text;                    /* char; for numbers the C form */
  double number;
  GFDateTime date;
  bool empty;
};

/* Reads text as a value of type: numbers in the locale's form ("1,5" with a decimal comma),
 * dates and times in their kinds. false when the text is not such a value. */
static bool read_search_value(GFControl* control, const WCHAR* text, int type, SearchValue* out) {
  out->type = type;
  out->empty = !text[0];
  out->text = text;
  if (type == GF_TYPE_CHAR) return true;
  if (number_type(type)) {
    if (out->empty) return true;
    GFWindowState* state = gfWindowState(control);
    WCHAR decimal = state && state->decimal ? state->decimal : u'.';
    std::u16string c_form;
    for (const WCHAR* p = text; *p; p++)
      if (*p != u' ') c_form += *p == decimal ? u'.' : *p;
    LPCWSTR end = nullptr;
    out->number = qx_wcstod(c_form.c_str(), &end);
    if (c_form.empty() || !end || *end) return false;
    out->text = c_form;
    return true;
  }
  if (date_type(type)) {
    if (out->empty) return true;
    return vm_datetime_parse(&out->date, text, parse_kind(type)) == 0;
  }
  return false;
}

/* Whether a child item (NULL: null) equals the search value. A null item matches only an
 * empty search value; a date-only or time-only item matches only its own kind. */
static bool item_equals(const void* item, int type, const SearchValue& value) {
  if (!item) return value.empty;
  if (value.empty && type != GF_TYPE_CHAR) return false;
  switch (type) {
    case GF_TYPE_CHAR: return lstrcmpW((const WCHAR*)item, value.text.c_str()) == 0;
    case GF_TYPE_DATETIME: return gfCompareDatetime((const GFDateTime*)item, &value.date) == 0;
    case GF_TYPE_DATE: return gfCompareDate((const GFDateTime*)item, &value.date) == 0;
    case GF_TYPE_TIME: return gfCompareTime((const GFDateTime*)item, &value.date) == 0;
    default: return gfItemToNumber(item, type) == value.number;
  }
}

/* The first primary row (1-based) of the child whose stored column equals the value; 0. */
static int32_t scan_rows(GFControl* child, int column, const SearchValue& value) {
  GFTable* table = child->table;
  GFRowBuffer* rows = &table->buffers[GF_PRIMARY];
  for (int32_t r = 0; r < rows->count; r++) {
    const GFItemSlot* slot = &rows->rows[r]->slots[column];
    void* item = gfItemGet(child->heap, table, column, slot);
    bool equal = item_equals(item, table->columns[column].type, value);
    gfItemRelease(child->heap, table, column, slot, item);
    if (equal) return r + 1;
  }
  return 0;
}

/* Appends text as a string literal of the expression language: in double quotes, a quote,
 * an apostrophe, a tilde and a backslash each behind the escape character "~". */
static void append_literal(std::u16string* out, const std::u16string& text) {
  *out += u'"';
  for (char16_t c : text) {
    if (c == u'"' || c == u'\'' || c == u'~' || c == u'\\') *out += u'~';
    *out += c;
  }
  *out += u'"';
}

/* The first row (1-based) from first to last (1-based, inclusive) for which the boolean
 * expression holds; 0 none or when it does not compile (nothing is shown). */
static int32_t find_by_expression(GFControl* child, const std::u16string& text, int32_t first, int32_t last) {
  uint32_t quiet = child->flags_b & GF_FB_QUIET;
  child->flags_b |= GF_FB_QUIET;
  GFAttrValue* root = gfCompileExpr(child, text.c_str(), GF_ATTR_BOOL);
  child->flags_b = (child->flags_b & ~GF_FB_QUIET) | quiet;
  if (!root) return 0;
  int32_t count = child->table ? child->table->buffers[GF_PRIMARY].count : 0;
  if (last > count) last = count;
  int32_t found = 0;
  for (int32_t r = first < 1 ? 1 : first; r <= last && !found; r++) {
    GFEvalContext ctx = gfEvalRow(child, r - 1);
    if (gfEvalBool(root, &ctx) == 1) found = r;
  }
  gfExprFree(child, root);
  return found;
}

/* The find expression name = value: texts as literals, numbers in their C form, dates and
 * times formatted in their ISO forms; isNull(name) for an empty text. */
static std::u16string equality_expression(const WCHAR* name, const SearchValue& value) {
  std::u16string text = name;
  if (value.empty) return u"isNull(" + text + u")";
  text += u"=";
  if (value.type == GF_TYPE_CHAR) {
    append_literal(&text, value.text);
  } else if (number_type(value.type)) {
    text += value.text;
  } else {
    const WCHAR* pattern = value.type == GF_TYPE_DATE   ? u"yyyy-mm-dd"
                           : value.type == GF_TYPE_TIME ? u"hh:mm:ss.ffffff"
                                                        : u"yyyy-mm-dd hh:mm:ss.ffffff";
    WCHAR compiled[64], formatted[27];
    vm_format_compile_datetime(compiled, pattern, 63);
    vm_format_datetime(formatted, 27, compiled, &value.date, 0);
    text += formatted;
  }
  return text;
}

int32_t gfDdgfFindRow(GFControl* control, const WCHAR* text, const GFColumnObject* object, int display) {
  GFControl* child = object_child(control, object, nullptr);
  if (!child || !child->table || !text) return 0;
  const WCHAR* name = nullptr;
  int type = 0;
  int column = child_column(child, object, display, &name, &type);
  SearchValue value;
  if (!column || !read_search_value(control, text, type, &value)) return 0;
  if (column <= DDGF_COMPUTED) return scan_rows(child, column, value);
  return find_by_expression(child, equality_expression(name, value), 1, INT32_MAX);
}

/* The pattern form of typed text: upper-cased, every pattern character behind a backslash,
 * so that the text finds itself. */
static std::u16string pattern_text(const WCHAR* typed) {
  std::u16string out;
  for (const WCHAR* p = typed; *p; p++) {
    if (qx_strchrW(u".[]\\*+?^$", *p)) out += u'\\';
    out += *p;
  }
  CharUpperBuffW(out.data(), (DWORD)out.size());   /* as UPPER() in the expression does */
  return out;
}

/* match(upper(column), '^typed') for the child's display column; empty when its type has
 * no text. */
static std::u16string prefix_expression(GFControl* child, const GFColumnObject* object, const WCHAR* typed) {
  const WCHAR* name = nullptr;
  int type = 0;
  if (!child_column(child, object, 1, &name, &type)) return {};
  std::u16string column = name;
  if (number_type(type) || date_type(type)) column = u"string(" + column + u")";
  else if (type != GF_TYPE_CHAR) return {};
  std::u16string text = u"match(upper(" + column + u"), ";
  append_literal(&text, u"^" + pattern_text(typed));
  return text + u")";
}

/* ---- Child items as text ----------------------------------------------------------------- */

/* The text of a child item on a 0-based row ("" for none); *null says whether it is null.
 * A computed field's text is its value's display text. */
static std::u16string child_item_text(GFControl* child, int32_t row, int column, const WCHAR* name, bool* null) {
  *null = true;
  GFTable* table = child->table;
  if (!table || row < 0 || row >= table->buffers[GF_PRIMARY].count) return {};
  std::u16string out;
  if (column > DDGF_COMPUTED) {
    GFComputeObject* compute = child_compute(child, name);
    if (!compute || !compute->expression) return {};
    GFEvalContext ctx = gfEvalRow(child, row);
    GFRefString* text = gfEvalToText(compute->expression, &ctx);
    if (text) {
      *null = false;
      out.assign(text->text, (size_t)text->length);
      gfRefStringRelease(child, text);
    }
    return out;
  }
  const GFItemSlot* slot = &table->buffers[GF_PRIMARY].rows[row]->slots[column];
  void* value = gfItemGet(child->heap, table, column, slot);
  if (value) {
    *null = false;
    WCHAR* text = gfValueToEditText(child, value, table->columns[column].type);
    out = text;
    vm_mem_free(child->heap, text);
  }
  gfItemRelease(child->heap, table, column, slot, value);
  return out;
}

/* The text of the child's display or data column on a 1-based row. */
static std::u16string row_text(GFControl* child, const GFColumnObject* object, int32_t row, int display,
                               bool* null) {
  const WCHAR* name = nullptr;
  int type = 0;
  int column = child_column(child, object, display, &name, &type);
  *null = true;
  return column ? child_item_text(child, row - 1, column, name, null) : std::u16string();
}

/* The child's display format of a stored column applied to its item, when the parent's
 * column has the same type: the formatted text in *out; false otherwise. */
static bool child_formatted(GFControl* control, GFControl* child, const GFColumnObject* object, int32_t child_row,
                            std::u16string* out) {
  const WCHAR* name = nullptr;
  int type = 0;
  int column = child_column(child, object, 1, &name, &type);
  int id = object->column_id;
  if (!column || column > DDGF_COMPUTED || id < 1 || id >= control->table->column_count ||
      control->table->columns[id].type != type)
    return false;
  GFObject* shown = child->table->columns[column].object;
  GFAttrValue* format = shown && shown->type == GF_OBJ_COLUMN ? ((GFColumnObject*)shown)->format : nullptr;
  int32_t size = std::max(gfMaxItemLength(child), (int32_t)DDGF_TEXT_MIN) + 1;
  std::u16string buffer((size_t)size, u'\0');
  gfFormatItemText(child, column, format, child_row, buffer.data(), size);
  buffer.resize((size_t)lstrlenW(buffer.c_str()));
  *out = buffer;
  return true;
}

/* The text a ddgf cell of the 0-based row shows: the display column of the child row whose
 * data column equals the item, else the item's own edit text. */
static std::u16string display_text(GFControl* control, int32_t row, const GFColumnObject* object) {
  GFTable* table = control->table;
  int id = object->column_id;
  if (!table || row < 0 || row >= table->buffers[GF_PRIMARY].count || id < 1 || id >= table->column_count)
    return {};
  const GFItemSlot* slot = &table->buffers[GF_PRIMARY].rows[row]->slots[id];
  void* value = gfItemGet(control->heap, table, id, slot);
  WCHAR* own = gfValueToEditText(control, value, table->columns[id].type);
  gfItemRelease(control->heap, table, id, slot, value);
  std::u16string text = own;
  vm_mem_free(control->heap, own);
  GFControl* child = object_child(control, object, nullptr);
  int32_t found = child ? gfDdgfFindRow(control, text.c_str(), object, 0) : 0;
  if (!found) return text;
  std::u16string shown;
  if (child_formatted(control, child, object, found - 1, &shown)) return shown;
  bool null = false;
  shown = row_text(child, object, found, 1, &null);
  return null ? std::u16string() : shown;
}

void gfDdgfDisplayText(GFControl* control, WCHAR* buffer, int32_t size, int32_t row, const GFColumnObject* object) {
  if (size < 1) return;
  buffer[0] = 0;
  if (!settings_of(object)) return;
  lstrcpynW(buffer, display_text(control, row, object).c_str(), size);
}

int32_t gfDdgfChildRowCount(GFControl* control, const GFColumnObject* object) {
  GFControl* child = settings_of(object) ? object_child(control, object, nullptr) : nullptr;
  return child && child->table ? child->table->buffers[GF_PRIMARY].count : 0;
}

bool gfDdgfRowTexts(GFControl* control, const GFColumnObject* object, int32_t row, std::u16string* display,
                    std::u16string* data) {
  GFControl* child = settings_of(object) ? object_child(control, object, nullptr) : nullptr;
  if (!child || !child->table || row < 1 || row > child->table->buffers[GF_PRIMARY].count) return false;
  const WCHAR* name = nullptr;
  int type = 0;
  if (!child_column(child, object, 1, &name, &type) || !child_column(child, object, 0, &name, &type)) return false;
  bool null = false;
  *display = row_text(child, object, row, 1, &null);
  *data = row_text(child, object, row, 0, &null);
  return true;
}

/* The data text of the child row whose display column equals text: a new heap text, NULL
 * for a null data item; a copy of text itself when no row has it. */
static WCHAR* data_text_of(GFControl* control, const GFColumnObject* object, const WCHAR* text) {
  GFControl* child = object_child(control, object, nullptr);
  int32_t found = child ? gfDdgfFindRow(control, text, object, 1) : 0;
  if (!found) return gfEditCopyText(control, text);
  bool null = false;
  std::u16string data = row_text(child, object, found, 0, &null);
  return null ? nullptr : gfEditCopyText(control, data.c_str());
}

/* ---- Selecting in the child --------------------------------------------------------------- */

/* Only row n (1-based) of the child is selected, and it is scrolled to. */
static void select_only(HWND list, int32_t row) {
  gfSelectRow(list, 0, 0, 0);
  gfSelectRow(list, row, 1, 1);
  SendMessageW(list, GFM_SCROLLTOROW, 0, row);
}

/* Puts a text into the parent's editor with the change notifications held back. */
static void editor_show_text(GFControl* control, GFEditorSlot* slot, const std::u16string& text) {
  if (!slot->editor) return;
  uint32_t held = control->state & GF_ST_SETTING_EDIT;
  control->state |= GF_ST_SETTING_EDIT;
  SetWindowTextW(slot->editor, text.c_str());
  if (gfControlAlive(control)) control->state = (control->state & ~GF_ST_SETTING_EDIT) | held;
}

int32_t gfDdgfFindPrefix(HWND list, GFControl* control, const WCHAR* prefix) {
  GFControl* child = child_of(list);
  GFColumnObject* object = gfCurrentItemObject(control);
  if (!child || !object || !prefix) return 0;
  std::u16string expression = prefix_expression(child, object, prefix);
  return expression.empty() ? 0 : find_by_expression(child, expression, 1, INT32_MAX);
}

int gfDdgfIncrementalSearch(HWND list, GFControl* control, const WCHAR* typed) {
  GFColumnObject* object = gfCurrentItemObject(control);
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  GFControl* child = child_of(list);
  if (!object || !slot || slot->list != list || !child || !child->table || !typed) return 0;
  std::u16string expression = prefix_expression(child, object, typed);
  if (expression.empty()) return 0;
  int32_t count = child->table->buffers[GF_PRIMARY].count;
  int32_t current = child->table->current_row + 1;
  int32_t start = lstrlenW(typed) > 1 || gfIsRowSelected(child, current) == 1 ? current + 1 : current;
  if (start > count || start < 1) start = 1;
  int32_t found = find_by_expression(child, expression, start, count);
  if (!found && start > 1) found = find_by_expression(child, expression, 1, start);
  if (!found) return 0;
  select_only(list, found);
  bool null = false;
  editor_show_text(control, slot, row_text(child, object, found, 1, &null));
  return 1;
}

/* ---- The child's notifications -------------------------------------------------------------- */

/* The child's events go to the Gridform it drops down from ("gfprop"), as notifications of
 * its list window: a selection (GFN_SELCHANGED) and the moves out of its top or bottom. */
static intptr_t child_event(GFControl* child, int code, const GFEventArgs*, void*) {
  if (code != GFN_SELCHANGED && code != GFN_UPOUT && code != GFN_DOWNOUT) return 0;
  HWND list = gfControlState(child)->window;
  HWND owner = list ? (HWND)vm_get_prop(list, GF_PROP_NAME) : nullptr;
  if (!owner || !IsWindow(owner)) return 0;
  SendMessageW(owner, WM_COMMAND, MAKEWPARAM(GF_EDITOR_ID_BASE, code), (LPARAM)list);
  return 0;
}

/* A row chosen in the child: the editor shows its display value and its data value is
 * accepted as typed text. */
LRESULT gfDdgfListCommand(GFControl* control, GFEditorSlot* slot, HWND list, int code) {
  GFControl* child = child_of(list);
  GFColumnObject* object = gfCurrentItemObject(control);
  if (code != GFN_SELCHANGED || list != slot->list || !child || !object || !child->table) return 0;
  int32_t row = child->table->current_row + 1;
  if (row < 1) return 0;
  control->state |= GF_ST_EDIT_CHANGED;
  bool null = false;
  editor_show_text(control, slot, row_text(child, object, row, 1, &null));
  if (!gfControlAlive(control)) return 0;
  std::u16string data = row_text(child, object, row, 0, &null);
  gfAcceptItemText(control, null ? nullptr : gfEditCopyText(control, data.c_str()));
  return 0;
}

int gfDdgfPick(GFControl* control, GFEditorSlot* slot, const WCHAR* display) {
  GFColumnObject* object = gfCurrentItemObject(control);
  int32_t found = object && child_of(slot->list) ? gfDdgfFindRow(control, display, object, 1) : 0;
  if (!found) return 0;
  select_only(slot->list, found);
  gfDdgfListCommand(control, slot, slot->list, GFN_SELCHANGED);
  return 1;
}

/* ---- The editor kind ------------------------------------------------------------------------ */

/* The child's window style from the edit-style word. */
static DWORD child_style(uint32_t word) {
  DWORD style = DDGF_LIST_STYLE | DDGF_CHILD_STYLE;
  if (word & GF_ES_DDGF_SHOWLIST) style |= GF_WS_SHOWLIST;
  if (word & GF_ES_DDGF_VSCROLLBAR) style |= WS_VSCROLL;
  if (word & GF_ES_DDGF_HSCROLLBAR) style |= WS_HSCROLL;
  if (word & GF_ES_DDGF_HSPLITSCROLL) style |= WS_HSCROLL | GF_WS_SPLIT;
  return style;
}

/* Loads the child definition of a slot and makes its window; nothing when the definition
 * cannot be loaded, or when a Gridform up the chain bears its name (it would drop down
 * itself). */
static void adopt_windowless(GFControl* control, const GFColumnObject* object, GFControl* fresh);

void gfDdgfCreateList(GFControl* control, GFColumnObject* object, GFEditorSlot* slot, int16_t) {
  const GFDdgfSettings* settings = settings_of(object);
  GFWindowState* state = gfWindowState(control);
  if (!settings || !settings->name || !settings->name[0]) return;
  HWND parent_window = GetParent(state->window);
  if (parent_window && SendMessageW(parent_window, GFM_NAMEINCHAIN, 0, (LPARAM)settings->name) == 1) return;
  GFControl* child = gfNestedLoadDefinition(control, settings->name);
  if (!child) return;
  child->object_name = vm_mem_strdup(child->heap, settings->name, 0);
  HWND list = child->object_name ? gfCreateWindow(GF_CLASS_GRIDFORM, nullptr, child_style(slot->edit_style), 0, 0,
                                                  0, 0, state->window, nullptr, gfLibrary.module, child)
                                 : nullptr;
  if (!list) {
    if (gfControlAlive(child)) gfDetachControl(child);
    gfFreeControl(child);
    return;
  }
  slot = gfEditorSlotAt(control, object->editor_slot);
  slot->list = list;
  slot->dropdown_width = settings->percent_width;
  vm_set_prop(list, GF_PROP_NAME, (HANDLE)state->window);
  gfSetNotifyHook(child, child_event, nullptr);
  WCHAR name[16];
  if (slot->editor && GetClassNameW(slot->editor, name, 16) && lstrcmpiW(name, GF_CLASS_STATIC) == 0)
    SendMessageW(slot->editor, GFSTM_SETBUDDY, (WPARAM)list, 1);
  gfSavedDropDownData(control, child, object);   /* a parent loaded from a storage: its saved rows */
  adopt_windowless(control, object, child);   /* else rows an output made before the window */
}

/* A fresh child takes the rows an older child of the same column holds, so that they are
 * not retrieved again. */
static void take_rows(GFControl* old, GFControl* fresh) {
  int32_t rows = old->table->buffers[GF_PRIMARY].count;
  if (rows > 0 && fresh->table->buffers[GF_PRIMARY].count == 0) {
    GFControl* primary = gfSharePrimary(old);
    if (primary && primary != old) gfShareDataOf(primary, fresh);
    else if (gfRowsMoveOf(old, 1, rows, GF_PRIMARY, fresh, 1, GF_PRIMARY, 1) == 0)   /* same columns only */
      gfClearOriginalValuesOf(fresh);
  }
}

void gfDdgfTakeOver(GFControl* control, const GFColumnObject* object, HWND old_list) {
  if (!old_list || !IsWindow(old_list)) return;
  GFControl* old = child_of(old_list);
  GFEditorSlot* slot = gfEditorSlotAt(control, object->editor_slot);
  GFControl* fresh = slot && gfEditCode(slot->edit_style) == GF_EDIT_DDGF ? child_of(slot->list) : nullptr;
  if (old && fresh && old->table && fresh->table) {
    fresh->table->connection.transaction = old->table->connection.transaction;
    take_rows(old, fresh);
  }
  DestroyWindow(old_list);
}

/* The editor shows the display value of the item's data value; the child selects its row. */
void gfDdgfSetText(GFControl* control, GFEditorSlot* slot, const WCHAR* text) {
  GFColumnObject* object = gfCurrentItemObject(control);
  GFControl* child = child_of(slot->list);
  int32_t found = child && object && text ? gfDdgfFindRow(control, text, object, 0) : 0;
  std::u16string shown = text ? text : u"";
  if (found) {
    bool null = false;
    shown = row_text(child, object, found, 1, &null);
  }
  if (slot->editor) SetWindowTextW(slot->editor, shown.c_str());
  if (!child) return;
  if (found) select_only(slot->list, found);
  else gfSelectRow(slot->list, 0, 0, 1);
}

/* The editor's display text as the data value it stands for. */
WCHAR* gfDdgfGetText(GFControl* control, GFEditorSlot* slot, const GFColumnObject* object) {
  if (!slot->editor) return nullptr;
  int32_t length = GetWindowTextLengthW(slot->editor);
  std::u16string text((size_t)length + 1, u'\0');
  GetWindowTextW(slot->editor, text.data(), length + 1);
  text.resize((size_t)lstrlenW(text.c_str()));
  if (text.empty() && (slot->edit_style & GF_ES_DDGF_NILISNULL)) return nullptr;
  return data_text_of(control, object, text.c_str());
}

int gfDdgfDropDown(GFControl* control, GFEditorSlot* slot, int open) {
  if (!slot->list || (slot->edit_style & GF_ES_DDGF_SHOWLIST)) return 0;
  if (open) UpdateWindow(gfWindowState(control)->window);
  return gfDropDownShow(control, slot->list, slot->editor, open ? SHOW_LIST : HIDE_LIST);
}

/* Typed text: the row whose data value it is, else the first whose display value starts
 * with it (scrolled to, nothing selected). */
void gfDdgfTextChanged(GFControl* control, GFEditorSlot* slot, const WCHAR* text) {
  GFColumnObject* object = gfCurrentItemObject(control);
  if (!child_of(slot->list) || !object) return;
  if (int32_t found = gfDdgfFindRow(control, text, object, 0)) {
    select_only(slot->list, found);
    return;
  }
  int32_t found = gfDdgfFindPrefix(slot->list, control, text);
  gfSelectRow(slot->list, 0, 0, 1);
  if (found > 0) SendMessageW(slot->list, GFM_SCROLLTOROW, 0, found);
}

/* Up and Down step the child's selection; the choice reaches the parent as a selection. */
int gfDdgfListStep(GFControl* control, GFEditorSlot* slot, int direction) {
  GFControl* child = child_of(slot->list);
  if (!child || !child->table) return 0;
  int32_t count = child->table->buffers[GF_PRIMARY].count;
  int32_t row = child->table->current_row + 1;
  if (gfIsRowSelected(child, row) == 1) {
    if (direction > 0 && row >= count) {
      gfRetrieveMore(child, 0);
      return 1;
    }
    row += direction;
  } else if (row < 1) {
    row = 1;
  }
  if (row < 1 || row > count) return 1;
  select_only(slot->list, row);
  gfDdgfListCommand(control, slot, slot->list, GFN_SELCHANGED);
  return 1;
}

int gfDdgfFindPrefixKey(GFControl* control, HWND list, const WCHAR* text) {
  return gfDdgfIncrementalSearch(list, control, text);
}


int32_t gfDdgfListHeight(GFControl* control, HWND list) {
  GFControl* child = child_of(list);
  const GFDdgfSettings* settings = settings_of(gfCurrentItemObject(control));
  int32_t lines = settings && settings->lines > 0 ? settings->lines : DDGF_LINES;
  int32_t row =
      child && child->detail_band ? gfUnitsToPixelsY(child, gfWindowTarget(child), child->detail_band->height) : 0;
  return lines * std::max(row, (int32_t)control->char_height) + 2;
}

/* ---- The chain of drop-downs and retrieving the children ------------------------------------- */

int gfDdgfNameInChain(GFControl* control, const WCHAR* name) {
  GFWindowState* state = gfWindowState(control);
  if (!state || !(state->style & GF_WS_DROPDOWN_CHILD) || !control->object_name || !name) return 0;
  if (lstrcmpiW(control->object_name, name) == 0) return 1;
  HWND parent = GetParent(state->window);
  return parent ? (int)SendMessageW(parent, GFM_NAMEINCHAIN, 0, (LPARAM)name) : 0;
}

/* Replaces a text of the child's connection by a copy; the old one, which may be a
 * password, is wiped before it is freed. false when memory ran out. */
static bool copy_connection_text(GFControl* child, WCHAR** to, const WCHAR* from) {
  WCHAR* copy = from ? vm_mem_strdup(child->heap, from, 0) : nullptr;
  if (from && !copy) return false;
  gfWipeText(*to);
  vm_mem_free(child->heap, *to);
  *to = copy;
  return true;
}

/* Gives the child copies of the parent's eight connection texts. */
static bool copy_connection(GFControl* child, const GFTransInfo* from) {
  GFTransInfo* to = &child->table->connection;
  WCHAR** targets[] = {&to->dbms, &to->log_id, &to->log_pass, &to->server_name,
                       &to->database, &to->user_id, &to->db_pass, &to->db_parm};
  const WCHAR* sources[] = {from->dbms, from->log_id, from->log_pass, from->server_name,
                            from->database, from->user_id, from->db_pass, from->db_parm};
  for (size_t i = 0; i < sizeof sources / sizeof *sources; i++)
    if (!copy_connection_text(child, targets[i], sources[i])) return false;
  return true;
}

/* Whether a child needs its rows now: autoretrieve, no rows yet, the parent not in query
 * mode and the child showing no other Gridform's rows. */
static bool needs_rows(GFControl* control, GFControl* child, uint32_t word) {
  GFTable* table = child->table;
  return table && (word & GF_ES_DDGF_AUTORETRIEVE) && table->buffers[GF_PRIMARY].count == 0 &&
         table->buffers[GF_FILTER].count == 0 && !(control->flags_a & GF_FA_QUERYMODE) &&
         gfSharePrimary(child) == child;
}

/* Retrieves a child through its list window, or straight for a child without one. A
 * failure was reported by the retrieve (the database error reaches the owner's script or
 * shows its box); the child then has no rows and the cell shows its own value, as a window
 * does. */
static void run_retrieve(HWND list, GFControl* child) {
  if (list) SendMessageW(list, GFM_RETRIEVE, 0, 0);
  else (void)gfRetrieveRows(child, 0, nullptr);
}

/* Retrieves one child: a child that keeps its cursor open (retrieve as needed) or a parent
 * that connects by its texts gives the child copies of them; otherwise the child borrows
 * the parent's transaction for the retrieve. */
static void retrieve_child(GFControl* control, HWND list, GFControl* child) {
  const GFTransInfo* from = &control->table->connection;
  VmTransaction* transaction = from->transaction;
  bool texts = from->dbms != nullptr;
  if (texts && (!transaction || (child->table->flags & GF_TF_ASNEEDED))) {
    if (copy_connection(child, from)) run_retrieve(list, child);
    return;
  }
  if (!transaction) return;
  VmTransaction* own = child->table->connection.transaction;
  child->table->connection.transaction = transaction;
  auto give_back = gfControlCleanup(child, [&] { child->table->connection.transaction = own; });
  run_retrieve(list, child);
  transaction->fetch_state = 0;           /* the parent's transaction is free again */
}

void gfDdgfRetrieveChildren(GFControl* control, const GFColumnObject* object) {
  GFWindowState* state = gfWindowState(control);
  GFTable* table = control->table;
  if (!state || !table || (!table->connection.transaction && !table->connection.dbms)) return;
  HWND window = state->window;
  for (int16_t i = 0; i < state->editor_slot_count; i++) {
    if (object && i != object->editor_slot) continue;
    GFEditorSlot* slot = &state->editor_slots[i];
    GFControl* child = slot->refs > 0 && gfEditCode(slot->edit_style) == GF_EDIT_DDGF ? child_of(slot->list) : nullptr;
    if (!child || !needs_rows(control, child, slot->edit_style)) continue;
    retrieve_child(control, slot->list, child);
    if (!gfStillBound(control, window)) return;
    state = gfWindowState(control);
  }
}

/* ---- Children without a window ---------------------------------------------------------- */

/* The control's record of drop-down children without a window; NULL when out of memory. */
static GFDropDownChildren* children_record(GFControl* control) {
  if (!control->dropdown_children) control->dropdown_children = vm_mem_new<GFDropDownChildren>(control->heap, 0);
  return control->dropdown_children;
}

/* Whether name is the definition of this Gridform or of one it drops down from: a child of
 * that name would drop down itself, without end. */
static bool name_up_the_chain(GFControl* control, const WCHAR* name) {
  for (int depth = 0; control; depth++) {
    if (depth > 64 || (control->object_name && lstrcmpiW(control->object_name, name) == 0)) return true;
    control = control->dropdown_children ? control->dropdown_children->owner : nullptr;
  }
  return false;
}

/* The index of the entry of a table column; -1 none (and none could be made). */
static int32_t entry_index(GFControl* control, int32_t column_id, bool make) {
  GFDropDownChildren* record = make ? children_record(control) : control->dropdown_children;
  if (!record) return -1;
  for (int32_t i = 0; i < record->count; i++)
    if (record->entries[i].column_id == column_id) return i;
  if (!make) return -1;
  auto* grown = (GFDropDownChild*)vm_mem_realloc(control->heap, record->entries,
                                                 sizeof(GFDropDownChild) * (size_t)(record->count + 1), 0);
  if (!grown) return -1;
  record->entries = grown;
  grown[record->count] = GFDropDownChild{column_id, nullptr, 0};
  return record->count++;
}

static void free_child(GFControl* child) {
  if (!child || !gfRecordLive(child)) return;
  if (gfControlAlive(child)) gfDetachControl(child);
  gfFreeControl(child);
}

/* Loads the child of a column for outputs without a window: named as the window names it,
 * its saved rows when the parent came from a storage, and its record naming its owner.
 * NULL when the definition does not load. */
static GFControl* load_windowless(GFControl* control, GFColumnObject* object, const WCHAR* name) {
  GFControl* child = gfNestedLoadDefinition(control, name);
  if (!child) return nullptr;
  child->object_name = vm_mem_strdup(child->heap, name, 0);
  GFDropDownChildren* record = child->object_name ? children_record(child) : nullptr;
  if (!record) {
    free_child(child);
    return nullptr;
  }
  record->owner = control;
  gfAttachControl(child, nullptr);         /* events and errors of its own, as a window's child */
  gfSavedDropDownData(control, child, object);
  return child;
}

/* The child of a column of a Gridform without a window, made on first use (one per column)
 * and retrieved once with the parent's transaction, as a window retrieves its lists. NULL
 * with a window (its lists are its editors'), for no child, and while the column's child
 * cannot be loaded. */
static GFControl* windowless_child(GFControl* control, const GFColumnObject* object) {
  const GFDdgfSettings* settings = settings_of(object);
  if (!settings || !settings->name || !settings->name[0] || !control->table || gfWindowState(control)) return nullptr;
  int32_t id = object->column_id;
  int32_t at = entry_index(control, id, false);
  if (at >= 0) {
    GFDropDownChild* entry = &control->dropdown_children->entries[at];
    if (entry->child && lstrcmpiW(entry->child->object_name, settings->name) != 0) {
      GFControl* old = entry->child;      /* the column drops down another definition now */
      *entry = GFDropDownChild{id, nullptr, 0};
      free_child(old);
      at = -1;
    }
  }
  if (at < 0) {
    if (name_up_the_chain(control, settings->name)) return nullptr;
    at = entry_index(control, id, true);
    if (at < 0) return nullptr;
    GFControl* child = load_windowless(control, (GFColumnObject*)object, settings->name);
    control->dropdown_children->entries[at].child = child;
    if (!child) return nullptr;           /* not loaded again for every cell */
  }
  GFDropDownChild* entry = &control->dropdown_children->entries[at];
  GFControl* child = entry->child;
  const GFTransInfo* from = &control->table->connection;
  bool connected = from->transaction || from->dbms;
  bool busy = from->transaction && from->transaction->fetch_state != 0;   /* the parent still fetches */
  if (child && !entry->retrieved && connected && !busy && needs_rows(control, child, object->edit_style)) {
    entry->retrieved = 1;                 /* set first: a cell asked during the retrieve waits */
    retrieve_child(control, nullptr, child);
  }
  return child;
}

/* Frees the children a Gridform made without a window; installed as the model's hook. */
static void free_windowless(GFControl* control) {
  GFDropDownChildren* record = control->dropdown_children;
  for (int32_t i = 0; record && i < record->count; i++) {
    GFControl* child = record->entries[i].child;
    record->entries[i].child = nullptr;
    free_child(child);
  }
}

/* A window's new list child takes the rows of the child its column had without a window,
 * which then goes. */
static void adopt_windowless(GFControl* control, const GFColumnObject* object, GFControl* fresh) {
  int32_t at = entry_index(control, object->column_id, false);
  if (at < 0) return;
  GFDropDownChild* entry = &control->dropdown_children->entries[at];
  GFControl* old = entry->child;
  *entry = GFDropDownChild{object->column_id, nullptr, 0};
  if (!old || !gfRecordLive(old)) return;
  GFScopeExit free_old([old](bool) { free_child(old); });
  if (old->object_name && lstrcmpiW(old->object_name, fresh->object_name) == 0) take_rows(old, fresh);
}

/* The cell text of a drop-down Gridform column for the painters. */
static int dropdown_text(GFControl* control, WCHAR* buffer, int32_t size, int32_t row, const GFColumnObject* object) {
  if (!settings_of(object)) return 0;
  gfDdgfDisplayText(control, buffer, size, row, object);
  return 1;
}

static void dropdowns_retrieve(GFControl* control) { gfDdgfRetrieveChildren(control, nullptr); }

static HWND dropdown_window(GFControl* control, const GFColumnObject* object) {
  HWND list = nullptr;
  return settings_of(object) && object_child(control, object, &list) ? list : nullptr;
}

void gfInstallDdgfSeams(void) {
  GFWindowSeam seam = *gfGetWindowSeam();
  seam.name_in_chain = gfDdgfNameInChain;
  seam.dropdowns_retrieve = dropdowns_retrieve;
  seam.dropdown_text = dropdown_text;
  seam.dropdown_window = dropdown_window;
  gfSetWindowSeam(&seam);
  gfSetDropDownFreeHook(free_windowless);
}
