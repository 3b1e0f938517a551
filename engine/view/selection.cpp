/* selection.cpp - cell selection: blocks of rows times column objects chosen with the mouse
 * (begin, extend, end; Ctrl adds a range, Shift extends the last one), merged and sorted,
 * shown in inverse colours, and read and written as the text of the `selected` attribute.
 * The values of the selected cells as text live with the item texts (edit/selection_data). */
#include <cstring>
#include <string>
#include <vector>

#include "expr/expr.h"
#include "view/grid.h"
#include "view/layout.h"
#include "view/paint.h"
#include "view/view.h"

#define GF_SELECTION_ROW_DIGITS 12        /* a row number has at most 12 digits */
#define GF_SELECTION_NAME_MAX 41          /* a column name has at most 41 characters */

static VmList* selection_of(GFControl* control) {
  return control->layout ? control->layout->selection : nullptr;
}

static int32_t low_row(const GFSelectionRange* r) { return r->first_row < r->last_row ? r->first_row : r->last_row; }
static int32_t high_row(const GFSelectionRange* r) { return r->first_row < r->last_row ? r->last_row : r->first_row; }

/* Appends to a list, made on first use in the control's heap; unwinds when out of memory. */
static void append_or_unwind(GFControl* control, VmList** list, void* item) {
  if (!*list && !(*list = vm_list_create(control->heap, control->group))) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  if (!vm_list_append(*list, item)) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
}

/* Invalidates the cells of a range's columns in its rows; only rows on display can be seen,
 * so the others are skipped. */
static void invalidate_range(GFControl* control, GFSelectionRange* range, int32_t from, int32_t to) {
  if (!range->columns || !control->table) return;
  int32_t first = control->table->first_row_on_display, last = control->table->last_row_on_display;
  if (first < 0 || last < 0) return;
  if (from < first) from = first;
  if (to > last) to = last;
  for (GFObject* o = (GFObject*)vm_list_first(range->columns); o; o = (GFObject*)vm_list_next(range->columns))
    for (int32_t row = from; row <= to; row++) gfInvalidateObjectRow(control, o, row, 1);
}

/* A cleared range appended to the selection list (made on first use); unwinds when out of
 * memory, with nothing left behind. */
static GFSelectionRange* new_range(GFControl* control) {
  GFLayout* l = gfLayoutOf(control);
  auto* range = vm_mem_new<GFSelectionRange>(control->heap, control->group);
  if (!range) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  try {
    append_or_unwind(control, &l->selection, range);
  } catch (...) {
    vm_mem_free(control->heap, range);
    throw;
  }
  return range;
}

static void free_range(GFControl* control, GFSelectionRange* range) {
  if (range->columns) vm_list_destroy(range->columns);
  vm_mem_free(control->heap, range);
}

/* Frees every range and the list (no repaint). */
static void drop_all(GFControl* control) {
  VmList* list = selection_of(control);
  if (!list) return;
  for (auto* r = (GFSelectionRange*)vm_list_first(list); r; r = (GFSelectionRange*)vm_list_next(list))
    free_range(control, r);
  vm_list_destroy(list);
  control->layout->selection = nullptr;
}

void gfSelectionFree(GFControl* control) { drop_all(control); }

static void update_window(GFControl* control) {
  if (GFWindowState* state = gfWindowState(control)) UpdateWindow(state->window);
}

/* ---- Coordinates -------------------------------------------------------------------------- */

/* Window x to layout x in a pane: the inverse of gfToWindowX. */
static int32_t layout_x(GFControl* control, int32_t x, int right_pane) {
  const GFLayout* l = gfLayoutOf(control);
  int64_t v = (int64_t)x - l->page_origin_x + l->preview_column_offset;
  v = right_pane ? v - l->split_position - gfSplitBarWidth() + l->right_pane_position : v + l->left_pane_position;
  return (int32_t)v;
}

/* Window y to the layout y of the rows: the inverse of gfToWindowY for the detail band, so
 * that both ends of a range and the rows' own y are in one system. */
static int32_t layout_y(GFControl* control, int32_t y) {
  const GFLayout* l = gfLayoutOf(control);
  int64_t v = (int64_t)y - l->page_origin_y + l->page_top_offset;
  v -= control->detail_band ? control->detail_band->top : 0;
  v += (int64_t)l->first_row_position + l->pixel_offset + l->preview_row_offset;
  return (int32_t)v;
}

/* ---- Mouse gestures ----------------------------------------------------------------------- */

/* Collects the columns the range's rectangle meets in its rows. */
static void collect_columns(GFControl* control, GFSelectionRange* range) {
  GFRect rect = {range->start_x < range->end_x ? range->start_x : range->end_x,
                 range->start_y < range->end_y ? range->start_y : range->end_y,
                 range->start_x < range->end_x ? range->end_x : range->start_x,
                 range->start_y < range->end_y ? range->end_y : range->start_y};
  int32_t from = low_row(range), to = high_row(range);
  if (control->grid_columns) {
    gfGridColumnsInRect(control, &rect, &range->columns, from, to);
    return;
  }
  for (GFObject* o = control->detail_band ? control->detail_band->first : nullptr; o; o = o->next) {
    if (o->type != GF_OBJ_COLUMN && o->type != GF_OBJ_COMPUTE) continue;
    for (int32_t row = from; row <= to; row++) {
      if (!gfObjectVisible(control, o, row)) continue;
      GFRect r;
      gfObjectRect(control, o, &r, 0, row);
      if (!gfRectsOverlap(&r, &rect)) continue;
      append_or_unwind(control, &range->columns, o);
      break;
    }
  }
}

void gfSelectionExtend(GFControl* control, int32_t x, int32_t y) {
  VmList* list = selection_of(control);
  if (!list || !list->tail) return;
  auto* range = (GFSelectionRange*)list->tail->item;
  if (range->columns) {
    invalidate_range(control, range, low_row(range), high_row(range));
    vm_list_destroy(range->columns);
    range->columns = nullptr;
  }
  range->end_x = layout_x(control, x, range->right_pane);
  range->end_y = layout_y(control, y);
  int32_t row = gfRowAtY(control, x, y);
  if (row >= 0) range->last_row = row;
  collect_columns(control, range);
  invalidate_range(control, range, low_row(range), high_row(range));
  update_window(control);
}

int gfSelectionBegin(GFControl* control, int32_t x, int32_t y, int keys) {
  VmList* list = selection_of(control);
  int shift = (keys & MK_SHIFT) != 0, ctrl = (keys & MK_CONTROL) != 0;
  if (list && list->count > 0 && shift && !ctrl) {
    gfSelectionExtend(control, x, y);
    return 1;
  }
  if (!ctrl) gfSelectionClear(control);
  GFLayout* l = gfLayoutOf(control);
  GFSelectionRange* range = new_range(control);
  range->right_pane = l->split_position > 0 && x >= l->split_position;
  range->start_x = range->end_x = layout_x(control, x, range->right_pane);
  range->start_y = range->end_y = layout_y(control, y);
  int32_t row = gfRowAtY(control, x, y);
  if (row < 0 && control->table) row = control->table->first_row_on_display;
  range->first_row = range->last_row = row < 0 ? 0 : row;
  for (auto* r = (GFSelectionRange*)vm_list_first(l->selection); r; r = (GFSelectionRange*)vm_list_next(l->selection))
    r->right_pane = range->right_pane;
  gfSelectionExtend(control, x, y);
  return 1;
}

void gfSelectionEnd(GFControl* control) {
  VmList* list = selection_of(control);
  if (!list) return;
  for (auto* r = (GFSelectionRange*)vm_list_first(list); r; r = (GFSelectionRange*)vm_list_next(list))
    if (r->columns) {
      gfSelectionNormalize(control);
      return;
    }
  gfSelectionClear(control);
}

void gfSelectionClear(GFControl* control) {
  VmList* list = selection_of(control);
  if (!list) return;
  for (auto* r = (GFSelectionRange*)vm_list_first(list); r; r = (GFSelectionRange*)vm_list_next(list))
    if (control->table) invalidate_range(control, r, control->table->first_row_on_display, control->table->last_row_on_display);
  drop_all(control);
  GFTable* table = control->table;
  GFRect rect;
  if (table && gfItemRect(control, &rect, table->current_row, table->current_column, 1)) {
    rect.left--, rect.top--, rect.right++, rect.bottom++;
    gfInvalidate(control, &rect, TRUE);
  }
  update_window(control);
}

/* ---- Merging and sorting ------------------------------------------------------------------ */

int gfSelectNormalizeComp(GFControl* control, GFObject* a, GFObject* b) {
  auto column_like = [](const GFObject* o) { return o->type == GF_OBJ_COLUMN || o->type == GF_OBJ_COMPUTE; };
  if (!a || !b || !column_like(a) || !column_like(b)) return 0;
  int32_t xa = gfObjectX(control, a), xb = gfObjectX(control, b);
  return xa < xb ? -1 : xa > xb ? 1 : 0;
}

static int compare_by_x(void* context, const void* a, const void* b) {
  return gfSelectNormalizeComp((GFControl*)context, (GFObject*)a, (GFObject*)b);
}

/* Removes repeated objects (the first stays) and orders the rest by x. */
static void tidy_columns(GFControl* control, GFSelectionRange* range) {
  VmList* columns = range->columns;
  std::vector<GFObject*> kept;
  for (auto* o = (GFObject*)vm_list_first(columns); o; o = (GFObject*)vm_list_next(columns)) {
    bool seen = false;
    for (GFObject* k : kept) seen = seen || k == o;
    if (!seen) kept.push_back(o);
  }
  if (kept.size() > 1) vm_sort_ptrs_ctx_large(control, (void**)kept.data(), (int32_t)kept.size(), compare_by_x);
  VmListNode* node = columns->head;
  for (GFObject* o : kept) node->item = o, node = node->next;
  while (node) {                          /* the repeats' nodes go */
    VmListNode* next = node->next;
    columns->cursor = node;
    vm_list_remove_current(columns);
    node = next;
  }
}

void gfSelectionNormalize(GFControl* control) {
  VmList* list = selection_of(control);
  if (!list) return;
  for (auto* r = (GFSelectionRange*)vm_list_first(list); r; r = (GFSelectionRange*)vm_list_next(list))
    if (!r->columns) {
      vm_list_remove_current(list);
      free_range(control, r);
    }
  if (list->count == 0) {
    drop_all(control);
    return;
  }
  for (VmListNode* n = list->head; n; n = n->next) {
    auto* range = (GFSelectionRange*)n->item;
    for (VmListNode* m = n->next; m;) {
      auto* other = (GFSelectionRange*)m->item;
      VmListNode* next = m->next;
      if (low_row(other) == low_row(range) && high_row(other) == high_row(range)) {
        for (auto* o = (GFObject*)vm_list_first(other->columns); o; o = (GFObject*)vm_list_next(other->columns))
          append_or_unwind(control, &range->columns, o);
        list->cursor = m;
        vm_list_remove_current(list);
        free_range(control, other);
      }
      m = next;
    }
  }
  for (VmListNode* n = list->head; n; n = n->next) {
    auto* range = (GFSelectionRange*)n->item;
    range->right_pane = 0;
    tidy_columns(control, range);
  }
}

/* ---- Painting ----------------------------------------------------------------------------- */

int gfSelectionHolds(GFControl* control, GFObject* object, int32_t row) {
  VmList* list = selection_of(control);
  if (!list) return 0;
  for (VmListNode* n = list->head; n; n = n->next) {
    auto* r = (GFSelectionRange*)n->item;
    if (row < low_row(r) || row > high_row(r) || !r->columns) continue;
    for (VmListNode* c = r->columns->head; c; c = c->next)
      if (c->item == object) return 1;
  }
  return 0;
}

void gfSelectionCellColors(GFControl* control, GFPaintContext* paint, GFObject* object) {
  if (!selection_of(control) || !paint->target->shows_selection) return;
  if (!gfSelectionHolds(control, object, paint->row)) return;
  gfSetTextColor(control, 0xFFFFFF, paint);
  paint->background_mode = 0;
  SetBkMode(paint->dc, OPAQUE);
  paint->background_color = 0;
  SetBkColor(paint->dc, 0);
}

/* ---- The selection text ------------------------------------------------------------------- */

/* How a column of a range is written: its name; an unnamed column object "#" and its column
 * number (the parser reads that form back); another unnamed object "no name". */
static void append_column_name(std::u16string* out, const GFObject* o) {
  if (o->name) {
    out->append(o->name);
  } else if (o->type == GF_OBJ_COLUMN) {
    WCHAR number[16];
    qx_snprintfW(number, 16, u"#%d", (int)((const GFColumnObject*)o)->column_id);
    out->append(number);
  } else {
    out->append(u"no name");
  }
}

static WCHAR* heap_copy(GFControl* control, const std::u16string& text) {
  WCHAR* copy = (WCHAR*)vm_mem_alloc(control->heap, (text.size() + 1) * sizeof(WCHAR), 0);
  if (!copy) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return copy;
}

WCHAR* gfSelectionText(GFControl* control) {
  std::u16string text;
  VmList* list = selection_of(control);
  for (VmListNode* n = list ? list->head : nullptr; n; n = n->next) {
    auto* r = (GFSelectionRange*)n->item;
    if (!r->columns) continue;
    if (!text.empty()) text += u';';
    WCHAR rows[32];
    qx_snprintfW(rows, 32, u"%ld/%ld", (long)r->first_row + 1, (long)r->last_row + 1);
    text += rows;
    for (VmListNode* c = r->columns->head; c; c = c->next) {
      text += u'/';
      append_column_name(&text, (const GFObject*)c->item);
    }
  }
  return heap_copy(control, text);
}

/* ---- Reading a selection text ------------------------------------------------------------- */

static int is_letter(WCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
static int is_digit(WCHAR c) { return c >= u'0' && c <= u'9'; }
static int is_name_char(WCHAR c) { return is_letter(c) || is_digit(c) || c == u'$' || c == u'_'; }

static int has_name(GFControl*, GFObject* object, void* name) {
  return object->name && lstrcmpiW(object->name, (const WCHAR*)name) == 0;
}

/* The object of a name (case ignored): through the object-name index when it is built. */
static GFObject* object_named(GFControl* control, WCHAR* name) {
  if (control->object_index) {
    CharLowerW(name);                     /* the index holds lower-cased names */
    return (GFObject*)vm_hash_find(control->object_index, name);
  }
  return gfForEachObject(control, name, has_name, 0);
}

/* The column object of a column number, or NULL. */
static GFObject* column_numbered(GFControl* control, int64_t id) {
  GFTable* table = control->table;
  if (!table || id < 1 || id >= table->column_count) return nullptr;
  return (GFObject*)table->columns[id].object;
}

/* A range as read, before it is made. */
struct ParsedRange {
  int32_t first, last;
  std::vector<GFObject*> columns;
};

/* Reads a row number of at most 12 digits ending with "/" (read as 64 bits before the range
 * check); false for anything else or a row outside 1 .. rows. */
static bool read_row(const WCHAR** p, int32_t rows, int32_t* out) {
  int64_t n = 0;
  int digits = 0;
  while (is_digit(**p)) {
    if (++digits > GF_SELECTION_ROW_DIGITS) return false;
    n = n * 10 + (**p - u'0');
    (*p)++;
  }
  if (digits == 0 || **p != u'/' || n < 1 || n > rows) return false;
  (*p)++;
  *out = (int32_t)(n - 1);
  return true;
}

/* Reads a column: a name of letters, digits, "$" and "_" starting with a letter (at most 41
 * characters, never cut), or "#" and a column number as gfSelectionText writes an unnamed
 * column. NULL when it names no object. */
static GFObject* read_column(GFControl* control, const WCHAR** p) {
  if (**p == u'#') {
    (*p)++;
    int64_t id = 0;
    int digits = 0;
    while (is_digit(**p) && digits < GF_SELECTION_ROW_DIGITS) id = id * 10 + (**p - u'0'), digits++, (*p)++;
    return digits && !is_name_char(**p) ? column_numbered(control, id) : nullptr;
  }
  if (!is_letter(**p)) return nullptr;
  WCHAR name[GF_SELECTION_NAME_MAX + 1];
  int length = 0;
  while (is_name_char(**p)) {
    if (length == GF_SELECTION_NAME_MAX) return nullptr;
    name[length++] = **p;
    (*p)++;
  }
  name[length] = 0;
  return object_named(control, name);
}

/* Reads a whole selection text; false at the first fault. */
static bool read_ranges(GFControl* control, const WCHAR* p, std::vector<ParsedRange>* out) {
  int32_t rows = gfRowCount(control);
  for (;;) {
    while (*p == u' ') p++;
    if (*p == 0) return true;             /* the end where a range would start */
    ParsedRange range;
    if (!read_row(&p, rows, &range.first) || !read_row(&p, rows, &range.last)) return false;
    if (!is_letter(*p) && *p != u'#') return false;
    for (;;) {
      GFObject* column = read_column(control, &p);
      if (!column) return false;
      range.columns.push_back(column);
      if (*p == u'/') {
        p++;
        if (*p == 0) break;
        if (!is_letter(*p) && *p != u'#') return false;
        continue;
      }
      break;
    }
    out->push_back(std::move(range));
    if (*p == 0) return true;
    if (*p != u';') return false;
    p++;
    if (*p == 0) return true;
    if (!is_digit(*p)) return false;
  }
}

int gfSelectionParse(GFControl* control, const WCHAR* text) {
  if (!text || !*text) {
    gfSelectionClear(control);
    return 1;
  }
  std::vector<ParsedRange> ranges;
  if (!read_ranges(control, text, &ranges)) return 0;
  gfSelectionClear(control);
  for (const ParsedRange& parsed : ranges) {
    GFSelectionRange* range = new_range(control);
    range->first_row = parsed.first;
    range->last_row = parsed.last;
    for (GFObject* o : parsed.columns) append_or_unwind(control, &range->columns, o);
  }
  gfSelectionNormalize(control);
  if (GFWindowState* state = gfWindowState(control)) InvalidateRect(state->window, nullptr, FALSE);
  return 1;
}

void gfSelectionForEachCell(GFControl* control, GFSelectionVisitor visit, void* data) {
  VmList* list = selection_of(control);
  bool first_row = true;
  for (VmListNode* n = list ? list->head : nullptr; n; n = n->next) {
    auto* r = (GFSelectionRange*)n->item;
    if (!r->columns) continue;
    for (int32_t row = low_row(r); row <= high_row(r); row++) {
      bool first_column = true;
      for (VmListNode* c = r->columns->head; c; c = c->next) {
        visit(control, (GFObject*)c->item, row, first_row ? 0 : first_column ? 1 : 2, data);
        first_row = first_column = false;
      }
    }
  }
}
