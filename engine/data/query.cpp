/* query.cpp - query mode: switching between the data rows and the criteria rows, parsing
 * what a user types into a criteria cell, the required rule, and the condition and order
 * texts that a retrieve merges into its statement. A typed value never becomes SQL text:
 * it travels beside the text as a value, bound or written as a checked literal. */
#include <math.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "data/query.h"
#include "data/reports.h"
#include "expr/expr.h"
#include "model/objects.h"

typedef std::u16string Text;

/* ---- Small helpers ------------------------------------------------------------------------- */

static bool numeric_type(int type) {
  return type == GF_TYPE_NUMBER || type == GF_TYPE_DECIMAL || type == GF_TYPE_LONG ||
         type == GF_TYPE_ULONG || type == GF_TYPE_REAL;
}

static bool is_digit(WCHAR c) { return c >= u'0' && c <= u'9'; }

/* Whether text is a plain number: sign, digits, one point, an exponent; and one a double
 * holds (a value past its range would be bound as infinity). */
static bool is_number_text(const Text& text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) i++;
  int digits = 0;
  while (i < text.size() && is_digit(text[i])) i++, digits++;
  if (i < text.size() && text[i] == u'.')
    for (i++; i < text.size() && is_digit(text[i]); i++) digits++;
  if (!digits) return false;
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    i++;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) i++;
    if (i >= text.size() || !is_digit(text[i])) return false;
    while (i < text.size() && is_digit(text[i])) i++;
  }
  return i == text.size() && std::isfinite(qx_wcstod((const WCHAR*)text.c_str(), nullptr));
}

static bool same_ci(const WCHAR* a, const char16_t* b) { return a && lstrcmpiW(a, b) == 0; }

static Text message_text(GFControl* control, int id) {
  WCHAR* m = gfLoadMessage(control->heap, 0, id);
  Text t = m ? (const char16_t*)m : u"";
  vm_mem_free(control->heap, m);
  return t;
}

static bool query_mode(const GFControl* control) { return (control->flags_a & GF_FA_QUERYMODE) != 0; }
static bool query_sort(const GFControl* control) { return (control->flags_b & GF_FB_QUERYSORT) != 0; }

/* ---- Cells ----------------------------------------------------------------------------------- */

static void cell_empty(VM_HEAP heap, GFCriteriaCell* cell) {
  for (int i = 0; i < cell->count; i++) vm_mem_free(heap, cell->tokens[i].text);
  cell->count = 0;
}

static void cell_free(VM_HEAP heap, GFCriteriaCell* cell) {
  if (!cell) return;
  cell_empty(heap, cell);
  vm_mem_free(heap, cell->tokens);
  vm_mem_free(heap, cell);
}

/* Appends a token (text copied); false when out of memory. */
static bool cell_add(VM_HEAP heap, GFCriteriaCell* cell, int kind, const Text& text, int implicit) {
  if (cell->count == cell->capacity) {
    int16_t capacity = (int16_t)(cell->capacity + 25);
    auto* tokens = (GFCriteriaToken*)vm_mem_alloc(heap, sizeof(GFCriteriaToken) * capacity, 0);
    if (!tokens) return false;
    if (cell->count) memcpy(tokens, cell->tokens, sizeof(GFCriteriaToken) * cell->count);
    vm_mem_free(heap, cell->tokens);
    cell->tokens = tokens;
    cell->capacity = capacity;
  }
  WCHAR* copy = vm_mem_strdup(heap, (const WCHAR*)text.c_str(), 0);
  if (!copy) return false;
  cell->tokens[cell->count++] = GFCriteriaToken{(int16_t)kind, (int16_t)implicit, copy};
  return true;
}

/* The slot array of a column, made when missing; NULL when out of memory. */
static GFCriteriaCell** column_cells(GFControl* control, int column) {
  GFQueryState* q = control->table->query_state;
  if (!q->cells[column]) {
    size_t bytes = sizeof(GFCriteriaCell*) * GF_QUERY_SLOTS;
    q->cells[column] = (GFCriteriaCell**)vm_mem_alloc(control->heap, bytes, 0);
    if (q->cells[column]) memset(q->cells[column], 0, bytes);
  }
  return q->cells[column];
}

static const GFCriteriaCell* cell_at(const GFQueryState* q, int column, int slot) {
  if (!q || column < 1 || column >= q->columns || slot < 0 || slot >= GF_QUERY_SLOTS ||
      !q->cells[column])
    return nullptr;
  return q->cells[column][slot];
}

const GFCriteriaCell* gfQueryCell(GFControl* control, int column, int32_t row) {
  return control->table ? cell_at(control->table->query_state, column, row) : nullptr;
}

/* The first criteria slot: 1 under query sort (slot 0 holds the sort cell), else 0. */
static int first_slot(const GFControl* control) { return query_sort(control) ? 1 : 0; }

/* ---- Rows ---------------------------------------------------------------------------------- */

/* Stores a cell's text into a criteria row: a text value whatever the column's type,
 * held as a plain memory value so that no store reads it by the column's type. */
static int store_cell_text(GFControl* control, int32_t row, int column, const Text& text) {
  GFTable* table = control->table;
  GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  if (row < 0 || row >= primary->count) return GF_BAD_ROW;
  GFItemSlot* slot = &primary->rows[row]->slots[column];
  WCHAR* copy = text.empty() ? nullptr : vm_mem_strdup(control->heap, (const WCHAR*)text.c_str(), 0);
  if (!text.empty() && !copy) return 1;
  if (slot->kind() == GF_SLOT_VALUE) vm_mem_free(control->heap, slot->value());
  if (copy) slot->set_value(copy);
  else slot->set_null();
  return 0;
}

const WCHAR* gfQueryRowText(GFControl* control, int32_t row, int column) {
  GFTable* table = control ? control->table : nullptr;
  if (!table || !query_mode(control) || column < 1 || column >= table->column_count) return nullptr;
  const GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  if (row < 0 || row >= primary->count || !primary->rows[row]) return nullptr;
  const GFItemSlot* slot = &primary->rows[row]->slots[column];
  return slot->kind() == GF_SLOT_VALUE ? (const WCHAR*)slot->value() : nullptr;
}

/* Frees criteria rows: their slots hold plain texts only. */
static void free_criteria_rows(GFControl* control, GFRow** rows, int32_t count) {
  GFTable* table = control->table;
  for (int32_t r = 0; r < count; r++) {
    GFRow* row = rows[r];
    if (!row) continue;
    for (int c = 1; c < table->column_count; c++)
      if (row->slots[c].kind() == GF_SLOT_VALUE) {
        vm_mem_free(control->heap, row->slots[c].value());
        row->slots[c].set_null();
      }
    gfFreeRowRecord(control, row);
    vm_mem_free(control->heap, row);
    rows[r] = nullptr;
  }
}

/* Inserts count empty criteria rows at index into the primary buffer; false when out of
 * memory (nothing inserted). */
static bool insert_empty_rows(GFControl* control, int32_t index, int32_t count) {
  GFTable* table = control->table;
  GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  if (gfBufferReserve(control->heap, table, GF_PRIMARY, count)) return false;
  std::vector<GFRow*> made((size_t)count, nullptr);
  for (int32_t i = 0; i < count; i++)
    if (!gfNewRowRecord(control, made.data(), i)) {
      free_criteria_rows(control, made.data(), i);
      return false;
    }
  memmove(primary->rows + index + count, primary->rows + index,
          sizeof(GFRow*) * (size_t)(primary->count - index));
  for (int32_t i = 0; i < count; i++) primary->rows[index + i] = made[(size_t)i];
  primary->count += count;
  return true;
}

/* ---- Switching --------------------------------------------------------------------------- */

int gfQueryCanChange(GFControl* control) {
  GFTable* table = control ? control->table : nullptr;
  if (!table || (table->flags & GF_TF_FETCHING) || table->share_link) return 0;
  /* a nested child with an owner shows the rows of many parent rows through one table: one
   * set of criteria rows could not stand in for them all (its report's criteria come in
   * before it has an owner) */
  if ((control->flags_b & GF_FB_NESTED_CHILD) && control->nested && control->nested->parent) return 0;
  if (gfQueryNestedRefused(control)) return 0;
  switch (control->processing) {
    case GF_STYLE_CROSSTAB: case GF_STYLE_COMPOSITE: case GF_STYLE_OLE: case GF_STYLE_RICHTEXT:
      return 0;
    default: break;
  }
  const WCHAR* text = table->retrieve;
  if (!text || !text[0] || table->data_source != GF_SOURCE_RETRIEVE) return 0;
  while (*text == u' ' || *text == u'\t' || *text == u'\r' || *text == u'\n') text++;
  if (lstrlenW(text) >= 9 && qx_strncmpiW(text, u"SXSELECT(", 9) == 0) {
    Text upper = (const char16_t*)text;
    for (char16_t& c : upper) c = (char16_t)qx_toupperW(c);
    return upper.find(u" UNION ") == Text::npos;
  }
  if (vm_sql_find_keyword(nullptr, u"union", text)) return 0;
  const WCHAR* select = vm_sql_find_keyword(nullptr, u"select", text);
  if (!select) return 0;
  return vm_sql_find_keyword(nullptr, u"select", select + 6) ? 0 : 1;
}

int gfQueryNestedRefused(const GFControl* control) {
  if (!(control->flags_b & GF_FB_HAS_REPORT)) return 0;
  bool unlinked_child = (control->flags_b & GF_FB_NESTED_CHILD) && !(control->nested && control->nested->parent);
  return unlinked_child ? 0 : 1;
}

int gfCanChangeQryMode(HWND window) { return gfQueryCanChange(gfControlFromWindow(window)); }

void gfInvokeCriteriaUpdate(GFCriteriaUpdate* record) {
  GFControl* control = record ? gfControlFromWindow(record->window) : nullptr;
  if (!control || !record->text) return;
  vm_mem_free(record->heap, *record->text);
  *record->text = control->criteria_text ? vm_mem_strdup(record->heap, control->criteria_text, record->group)
                                         : nullptr;
  record->flags |= GF_CRITERIA_UPDATED;
}

static GFQueryState* new_state(GFControl* control) {
  int16_t columns = control->table->column_count;
  size_t bytes = sizeof(GFQueryState) + sizeof(GFCriteriaCell**) * (size_t)columns;
  auto* q = (GFQueryState*)vm_mem_alloc(control->heap, bytes, 0);
  if (q) {
    memset(q, 0, bytes);
    q->columns = columns;
  }
  return q;
}

/* Swaps the primary buffer's rows with the set the state keeps. */
static void swap_sets(GFTable* table, GFQueryState* q) {
  GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  GFRowBuffer saved = *primary;
  int32_t first = table->first_row_on_display, last = table->last_row_on_display;
  primary->count = q->count;
  primary->capacity = q->capacity;
  primary->rows = q->rows;
  table->first_row_on_display = q->first_row_on_display;
  table->last_row_on_display = q->last_row_on_display;
  q->count = saved.count;
  q->capacity = saved.capacity;
  q->rows = saved.rows;
  q->first_row_on_display = first;
  q->last_row_on_display = last;
}

static bool add_sort_row(GFControl* control);

static GFQueryModeHook query_mode_hook;

void gfSetQueryModeHook(GFQueryModeHook hook) { query_mode_hook = hook; }
GFQueryModeHook gfGetQueryModeHook(void) { return query_mode_hook; }

int gfToggleQueryMode(GFControl* control, int redraw) {
  if (!gfQueryCanChange(control) || control->processing == GF_STYLE_LABEL ||
      control->processing == GF_STYLE_GRAPH)
    return 0;
  GFTable* table = control->table;
  bool entering = !query_mode(control);
  if (gfControlAlive(control)) {
    /* the text being typed goes to the rows it was typed in (the accept does nothing once
     * the switch has begun); then the editors' own upkeep */
    gfAcceptPendingEdit(control);
    if (query_mode_hook && gfControlAlive(control)) query_mode_hook(control, 0, entering, redraw);
    if (!gfControlAlive(control)) return 0;   /* destroyed by an event or a child's retrieve */
  }
  control->flags_a |= GF_FA_QUERY_SWITCHING;
  bool first_time = !table->query_state;
  if (first_time) {
    table->query_state = new_state(control);
    if (!table->query_state) {
      control->flags_a &= ~GF_FA_QUERY_SWITCHING;
      return 0;
    }
  }
  swap_sets(table, table->query_state);
  control->flags_a ^= GF_FA_QUERYMODE;
  if (first_time) {
    bool made = insert_empty_rows(control, 0, GF_QUERY_ROWS) &&
                (!query_sort(control) || add_sort_row(control));
    if (!made) {                          /* out of memory: the data rows come back */
      free_criteria_rows(control, table->buffers[GF_PRIMARY].rows, table->buffers[GF_PRIMARY].count);
      vm_mem_free(control->heap, table->buffers[GF_PRIMARY].rows);
      table->buffers[GF_PRIMARY] = GFRowBuffer{};
      swap_sets(table, table->query_state);
      vm_mem_free(control->heap, table->query_state);
      table->query_state = nullptr;
      control->flags_a ^= GF_FA_QUERYMODE;
      control->flags_a &= ~GF_FA_QUERY_SWITCHING;
      return 0;
    }
  }
  table->current_row = table->buffers[GF_PRIMARY].count > 0 ? 0 : -1;
  control->flags_a &= ~GF_FA_QUERY_SWITCHING;
  if (query_mode_hook && gfControlAlive(control)) query_mode_hook(control, 1, entering, redraw);
  return 1;
}

/* The sort row: row 0 of the criteria set, "(not sorted)" in every column; every column's
 * cells move one slot down and slot 0 becomes the sort cell. */
static bool add_sort_row(GFControl* control) {
  GFTable* table = control->table;
  GFQueryState* q = table->query_state;
  Text not_sorted = message_text(control, GF_MSG_NOT_SORTED);
  if (!insert_empty_rows(control, 0, 1)) return false;
  for (int c = 1; c < table->column_count; c++) {
    GFCriteriaCell** cells = column_cells(control, c);
    auto* cell = (GFCriteriaCell*)vm_mem_alloc(control->heap, sizeof(GFCriteriaCell), 0);
    if (!cells || !cell) {
      vm_mem_free(control->heap, cell);
      return false;
    }
    memset(cell, 0, sizeof *cell);
    if (!cell_add(control->heap, cell, GF_CT_VALUE, not_sorted, 0) ||
        store_cell_text(control, 0, c, not_sorted) != 0) {
      cell_free(control->heap, cell);
      return false;
    }
    cell_free(control->heap, cells[GF_QUERY_SLOTS - 1]);
    memmove(cells + 1, cells, sizeof(GFCriteriaCell*) * (GF_QUERY_SLOTS - 1));
    cells[0] = cell;
  }
  (void)q;
  return true;
}

static void remove_sort_row(GFControl* control) {
  GFTable* table = control->table;
  GFQueryState* q = table->query_state;
  GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  if (primary->count > 0) {
    free_criteria_rows(control, primary->rows, 1);
    memmove(primary->rows, primary->rows + 1, sizeof(GFRow*) * (size_t)(primary->count - 1));
    primary->rows[--primary->count] = nullptr;
  }
  for (int c = 1; c < q->columns; c++) {
    GFCriteriaCell** cells = q->cells[c];
    if (!cells) continue;
    cell_free(control->heap, cells[0]);
    memmove(cells, cells + 1, sizeof(GFCriteriaCell*) * (GF_QUERY_SLOTS - 1));
    cells[GF_QUERY_SLOTS - 1] = nullptr;
  }
}

int gfToggleQuerySort(GFControl* control) {
  if (!control->table || (control->table->flags & GF_TF_FETCHING)) return 0;
  control->flags_b ^= GF_FB_QUERYSORT;
  if (!control->table->query_state) {
    if (gfToggleQueryMode(control, 1)) return 1;
    control->flags_b ^= GF_FB_QUERYSORT;
    return 0;
  }
  if (!query_mode(control) && !gfToggleQueryMode(control, 1)) {
    control->flags_b ^= GF_FB_QUERYSORT;
    return 0;
  }
  control->flags_a |= GF_FA_QUERY_SWITCHING;
  bool done = true;
  if (query_sort(control)) done = add_sort_row(control);
  else remove_sort_row(control);
  if (!done) control->flags_b ^= GF_FB_QUERYSORT;
  control->table->current_column = -1;
  control->flags_a &= ~GF_FA_QUERY_SWITCHING;
  return done ? 1 : 0;
}

/* ---- Parsing a cell -------------------------------------------------------------------------- */

struct CellParse {
  VM_HEAP heap;                           /* the scanner's, where its tokens live */
  VmScanner* scanner;
  bool numeric;
  bool owner_values;                      /* a nested child: ":name" values name the owner's */
  std::vector<std::pair<int, Text>> tokens;   /* kind, text */
  std::vector<int> implicit;
  bool no_memory = false;                 /* a token could not be made: the parse says nothing */
};

static Text token_text(const VmToken* t) { return Text((const char16_t*)t->text, (size_t)t->length); }

/* Takes the next token of any kind (NULL at the end: the end token is put back). A take of
 * any kind answers NULL only when its token could not be made. */
static VmToken* take(CellParse* p) {
  VmScanner* s = p->scanner;
  VmToken* t = vm_scan_take(s, VM_TOK_ANY);
  if (!t) {
    p->no_memory = true;
    return nullptr;
  }
  if (t->kind == VM_TOK_END) {
    vm_scan_unget(s, t, VM_TOK_END);
    return nullptr;
  }
  return t;
}

/* The kind of the next token. A peek answers VM_TOK_ERROR both for a string without its
 * closing quote and when the token could not be made: taking it as an error token tells
 * them apart (the string is given back). */
static int peek(CellParse* p) {
  VmScanner* s = p->scanner;
  int kind = vm_scan_peek(s);
  if (kind != VM_TOK_ERROR) return kind;
  VmToken* t = vm_scan_take(s, VM_TOK_ERROR);
  if (!t) p->no_memory = true;
  else vm_scan_unget(s, t, VM_TOK_ERROR);
  return kind;
}

static bool at_end(CellParse* p) { return peek(p) == VM_TOK_END; }

static void add(CellParse* p, int kind, const Text& text, int implicit = 0) {
  p->tokens.emplace_back(kind, text);
  p->implicit.push_back(implicit);
}

/* The rest of the cell as one value text; empty when nothing is left (or no memory: a rest
 * that could not be taken has a token after it). */
static Text rest_text(CellParse* p) {
  VmToken* t = vm_scan_take_rest(p->scanner);
  if (!t) {
    if (peek(p) != VM_TOK_END) p->no_memory = true;
    return Text();
  }
  Text text = token_text(t);
  vm_token_release(p->heap, t);
  return text;
}

/* A string value for an IN list or a literal: inner quotes doubled. */
static Text quoted(const Text& text) {
  Text out = u"'";
  for (char16_t c : text) {
    if (c == u'\'') out += u'\'';
    out += c;
  }
  return out + u"'";
}

/* "(" elements ")" and the end; elements numbers for numeric columns (a sign allowed),
 * else names or strings, each quoted with inner quotes doubled. */
static bool parse_in_list(CellParse* p) {
  VmScanner* s = p->scanner;
  if (peek(p) != VM_TOK_LPAREN) return false;
  vm_scan_accept(s, VM_TOK_LPAREN);
  Text list = u"(";
  for (bool first = true;; first = false) {
    if (!first) list += u",";
    VmToken* t = take(p);
    if (!t) return false;
    Text element;
    if (p->numeric) {
      Text sign;
      if (t->kind == VM_TOK_PUNCT && (t->text[0] == u'-' || t->text[0] == u'+') && t->length == 1) {
        sign = token_text(t);
        vm_token_release(p->heap, t);
        t = take(p);
        if (!t) return false;
      }
      bool number = t->kind == VM_TOK_INT || t->kind == VM_TOK_NUMBER;
      element = sign + token_text(t);
      vm_token_release(p->heap, t);
      if (!number || !is_number_text(element)) return false;
    } else {
      bool ok = t->kind == VM_TOK_IDENT || t->kind == VM_TOK_STRING;
      element = quoted(token_text(t));
      vm_token_release(p->heap, t);
      if (!ok) return false;
    }
    list += element;
    int next = peek(p);
    if (next == VM_TOK_RPAREN) break;
    VmToken* comma = take(p);
    bool is_comma = comma && comma->kind == VM_TOK_PUNCT && comma->length == 1 && comma->text[0] == u',';
    if (comma) vm_token_release(p->heap, comma);
    if (!is_comma) return false;
  }
  vm_scan_accept(s, VM_TOK_RPAREN);
  if (!at_end(p)) return false;
  add(p, GF_CT_VALUE, list + u")");
  return true;
}

/* The value after an operator: a number for numeric columns (which must end the cell), a
 * string literal that ends the cell, or the rest of the text as typed (other columns
 * only: a numeric column takes nothing but a number). */
static bool parse_value(CellParse* p) {
  VmScanner* s = p->scanner;
  if (p->owner_values && peek(p) == VM_TOK_PUNCT) {
    VmToken* t = take(p);                 /* ":name": the owner's value, whatever the type */
    if (!t) return false;
    bool owner = t->length == 1 && t->text[0] == u':';
    vm_scan_unget(s, t, VM_TOK_PUNCT);
    if (owner) {
      Text value = rest_text(p);
      add(p, GF_CT_VALUE, value);
      return true;
    }
  }
  if (p->numeric) {
    Text sign;
    VmToken* t = take(p);
    if (!t) return false;
    if (t->kind == VM_TOK_PUNCT && t->length == 1 && (t->text[0] == u'-' || t->text[0] == u'+')) {
      sign = token_text(t);
      vm_token_release(p->heap, t);
      t = take(p);
      if (!t) return false;
    }
    bool number = t->kind == VM_TOK_INT || t->kind == VM_TOK_NUMBER;
    Text value = sign + token_text(t);
    vm_token_release(p->heap, t);
    if (!number || !at_end(p) || !is_number_text(value)) return false;
    add(p, GF_CT_VALUE, value);
    return true;
  }
  if (peek(p) == VM_TOK_STRING) {
    VmToken* t = take(p);
    if (!t) return false;
    if (at_end(p)) {
      add(p, GF_CT_VALUE, token_text(t));
      vm_token_release(p->heap, t);
      return true;
    }
    vm_scan_unget(s, t, VM_TOK_STRING);   /* more follows: the whole text is the value */
  }
  Text value = rest_text(p);
  if (value.empty()) return false;
  add(p, GF_CT_VALUE, value);
  return true;
}

static const char16_t* const comparison_operators[] = {u"<", u"<=", u"<>", u"=", u">", u">="};

/* Parses one cell; before: a criterion stands before it. false on a syntax error. */
static bool parse_cell(CellParse* p, bool before) {
  VmScanner* s = p->scanner;
  bool error = false;
  VmToken* t = take(p);
  if (!t) return true;                    /* blanks only */
  if (t->kind == VM_TOK_IDENT && (same_ci(t->text, u"and") || same_ci(t->text, u"or"))) {
    add(p, GF_CT_CONNECTOR, token_text(t));
    if (!before) error = true;
    vm_token_release(p->heap, t);
    t = take(p);
    if (!t) return false;
  }
  if (t->kind == VM_TOK_IDENT) {
    Text word = token_text(t);
    if (same_ci(t->text, u"like")) {
      vm_token_release(p->heap, t);
      add(p, GF_CT_OPERATOR, u"like");
      return !error && !p->numeric && parse_value(p);
    }
    if (same_ci(t->text, u"not")) {
      vm_token_release(p->heap, t);
      VmToken* next = take(p);
      if (next && next->kind == VM_TOK_IDENT && same_ci(next->text, u"like")) {
        vm_token_release(p->heap, next);
        add(p, GF_CT_OPERATOR, u"not like");
        return !error && !p->numeric && parse_value(p);
      }
      if (next) vm_scan_unget(s, next, next->kind);
      add(p, GF_CT_OPERATOR, u"=", 1);
      if (p->numeric) return false;
      Text rest = rest_text(p);
      if (rest.empty()) return false;
      add(p, GF_CT_VALUE, u"not " + rest);
      return !error;
    }
    if (same_ci(t->text, u"in")) {
      vm_token_release(p->heap, t);
      add(p, GF_CT_OPERATOR, u"in");
      return parse_in_list(p) && !error;
    }
    vm_scan_unget(s, t, VM_TOK_IDENT);    /* a word that is no operator begins the value */
    add(p, GF_CT_OPERATOR, u"=", 1);
    if (p->numeric) return false;
    Text rest = rest_text(p);
    add(p, GF_CT_VALUE, rest);
    (void)word;
    return !error && !rest.empty();
  }
  if (t->kind == VM_TOK_PUNCT) {
    Text op = token_text(t);
    if (op == u"-" || op == u"+" || (op == u":" && p->owner_values)) {
      vm_scan_unget(s, t, VM_TOK_PUNCT);
      add(p, GF_CT_OPERATOR, u"=", 1);
    } else {
      vm_token_release(p->heap, t);
      bool known = false;
      for (const char16_t* o : comparison_operators) known = known || op == o;
      if (!known) return false;
      add(p, GF_CT_OPERATOR, op);
    }
  } else {
    vm_scan_unget(s, t, t->kind);
    add(p, GF_CT_OPERATOR, u"=", 1);
  }
  return parse_value(p) && !error;
}

/* Whether a criterion stands before the cell at (column, slot). */
static bool criterion_before(const GFControl* control, int column, int slot) {
  const GFQueryState* q = control->table->query_state;
  for (int r = first_slot(control); r <= slot; r++)
    for (int c = 1; c < q->columns && (r < slot || c < column); c++) {
      const GFCriteriaCell* cell = cell_at(q, c, r);
      if (cell && cell->count > 0) return true;
    }
  return false;
}

/* The column object of a column, NULL none. */
static GFColumnObject* column_object(GFControl* control, int column) {
  GFObject* object = control->table->columns[column].object;
  return object && object->type == GF_OBJ_COLUMN ? (GFColumnObject*)object : nullptr;
}

/* The required rule over a column's cells from slot first on, one cell replaced by
 * replacement (at replaced_slot; NULL there: empty): -1 when it holds, else the slot where
 * it failed (first when the column has no cell). The search for a required value (strict)
 * also fails a first examined cell with an operator other than "=". */
static int required_failure(GFControl* control, int column, int first, bool strict,
                            int replaced_slot = -1, const GFCriteriaCell* replacement = nullptr) {
  const GFQueryState* q = control->table->query_state;
  bool any = false, equals = false, other = false, alternative = false;
  int values = 0, seen = first;
  for (int r = first; r < GF_QUERY_SLOTS; r++) {
    const GFCriteriaCell* cell = r == replaced_slot ? replacement : cell_at(q, column, r);
    if (!cell || cell->count == 0) continue;
    any = true;
    seen = r;
    bool connector = false;
    for (int i = 0; i < cell->count; i++) {
      const GFCriteriaToken& t = cell->tokens[i];
      if (t.kind == GF_CT_CONNECTOR) {
        connector = true;
        if (same_ci(t.text, u"or")) alternative = true;
      } else if (t.kind == GF_CT_OPERATOR) {
        if (lstrcmpW(t.text, u"=") == 0) {
          equals = true;
        } else {
          if (strict && r == first) return r;
          other = true;
        }
      } else {
        if (values > 0 && !connector) alternative = true;
        values++;
      }
    }
    if (other && alternative) return r;
  }
  if (!any) return first;
  return equals ? -1 : seen;
}

static int check_required(GFControl* control, int column, int replaced_slot,
                          const GFCriteriaCell* replacement) {
  return required_failure(control, column, first_slot(control), false, replaced_slot, replacement) >= 0;
}

int gfQueryCheckRequired(GFControl* control, int column) {
  if (!control->table || !control->table->query_state) return 1;
  return check_required(control, column, -1, nullptr);
}

int gfQueryFindRequired(GFControl* control, int32_t* row, int16_t* column, WCHAR* name,
                        int32_t start_row, int start_column) {
  *row = 0;
  *column = 0;
  if (name) name[0] = 0;
  GFTable* table = control->table;
  if (!table || !table->query_state) return 0;
  int first = start_row > 1 ? (int)(start_row - 1) : 0;
  if (first < first_slot(control)) first = first_slot(control);
  for (int c = start_column < 1 ? 1 : start_column; c < table->column_count; c++) {
    GFColumnObject* object = column_object(control, c);
    if (!object || !(object->column_flags & GF_CF_CRITERIA_REQUIRED)) continue;
    int failed = required_failure(control, c, first, true);
    if (failed < 0) continue;
    *row = failed + 1;
    *column = (int16_t)c;
    if (name) lstrcpynW(name, object->name ? object->name : u"", GF_FIND_REQUIRED_NAME_MAX + 1);
    return 1;
  }
  return 0;
}

int32_t gfQueryCriteriaRowCount(GFControl* control) {
  GFTable* table = control->table;
  const GFQueryState* q = table ? table->query_state : nullptr;
  if (!q) return 0;
  int32_t least = query_sort(control) ? 2 : 1;
  GFEvalContext ctx = gfEvalRow(control, table->current_row);
  int32_t last = -1;
  for (int c = 1; c < q->columns; c++) {
    GFObject* object = table->columns[c].object;
    if (object && object->visible && gfEvalIntAttr(&ctx, object->visible) == 0) continue;
    for (int r = GF_QUERY_SLOTS - 1; r > last; r--) {
      const GFCriteriaCell* cell = cell_at(q, c, r);
      if (cell && cell->count > 0) {
        last = r;
        break;
      }
    }
  }
  return last + 1 > least ? last + 1 : least;
}

/* ---- Values of the owner ---------------------------------------------------------------------
 * In a nested child a criteria value ":name" stands for the value the owner (the Gridform
 * holding the report) shows in column name of the parent row the child serves. */

/* The report a nested child serves, or NULL for any other control. */
static GFReportObject* owner_of(const GFControl* control) {
  if (!(control->flags_b & GF_FB_NESTED_CHILD) || !control->nested) return nullptr;
  return control->nested->report;
}

/* Whether a value is ":name"; the name (blanks after it dropped) in *name when asked. */
static bool owner_value_name(const Text& value, Text* name) {
  if (value.size() < 2 || value[0] != u':') return false;
  size_t end = value.size();
  while (end > 1 && (value[end - 1] == u' ' || value[end - 1] == u'\t')) end--;
  if (name) *name = value.substr(1, end - 1);
  return true;
}

/* Whether an owner value may stand in the child: where its report passes nest arguments, it
 * must name one of them (the argument's text, ignoring case); else any name may be given and
 * the owner's columns decide when the criteria are built. */
static bool names_nest_argument(GFControl* control, const Text& value) {
  GFReportObject* report = owner_of(control);
  const GFNestArguments* nest = report ? report->nest_arguments : nullptr;
  if (!nest || nest->count <= 0) return true;
  Text name;
  owner_value_name(value, &name);
  for (int i = 0; i < nest->count; i++) {
    const WCHAR* text = nest->items[i] ? gfAttrSourceKey(nest->items[i]) : nullptr;
    if (text && lstrcmpiW(text, (const WCHAR*)name.c_str()) == 0) return true;
  }
  return false;
}

int gfQuerySetCriteriaText(GFControl* control, const WCHAR* text, int column, int32_t row) {
  GFTable* table = control->table;
  if (!table || !table->query_state || !query_mode(control) || column < 1 ||
      column >= table->column_count || row < 0 || row >= table->buffers[GF_PRIMARY].count ||
      row >= GF_QUERY_SLOTS)
    return GF_FAILED;
  VM_HEAP heap = control->heap;
  GFCriteriaCell** cells = column_cells(control, column);
  if (!cells) return GF_CRITERIA_NO_MEMORY;
  Text typed = text ? (const char16_t*)text : u"";
  GFColumnObject* object = column_object(control, column);
  bool required = object && (object->column_flags & GF_CF_CRITERIA_REQUIRED);
  if (query_sort(control) && row == 0) {  /* the sort cell holds a direction text */
    GFCriteriaCell* cell = cells[0];
    if (!cell) {
      cell = (GFCriteriaCell*)vm_mem_alloc(heap, sizeof(GFCriteriaCell), 0);
      if (!cell) return GF_CRITERIA_NO_MEMORY;
      memset(cell, 0, sizeof *cell);
      cells[0] = cell;
    }
    cell_empty(heap, cell);
    if (!cell_add(heap, cell, GF_CT_VALUE, typed, 0)) return GF_CRITERIA_NO_MEMORY;
    return store_cell_text(control, row, column, typed) == 0 ? GF_CRITERIA_ACCEPTED : GF_CRITERIA_NO_MEMORY;
  }
  bool blank = true;
  for (char16_t c : typed) blank = blank && (c == u' ' || c == u'\t');
  if (blank) {
    if (required && check_required(control, column, row, nullptr)) return GF_CRITERIA_REQUIRED;
    if (store_cell_text(control, row, column, u"") != 0) return GF_CRITERIA_NO_MEMORY;
    if (cells[row]) cell_empty(heap, cells[row]);
    return GF_CRITERIA_ACCEPTED;
  }
  CellParse p{};
  p.numeric = numeric_type(table->columns[column].type);
  p.heap = heap;
  p.scanner = vm_scan_open(heap, 0, (const WCHAR*)typed.c_str());
  if (!p.scanner) return GF_CRITERIA_NO_MEMORY;
  p.owner_values = owner_of(control) != nullptr;
  bool parsed = false;
  try {
    parsed = parse_cell(&p, criterion_before(control, column, row));
  } catch (const std::bad_alloc&) {
    p.no_memory = true;
  }
  vm_scan_close(p.scanner);
  /* a parse that ran out of memory says nothing of the text: the cell stays as it was */
  if (p.no_memory) return GF_CRITERIA_NO_MEMORY;
  for (size_t i = 0; parsed && i < p.tokens.size(); i++)
    if (p.tokens[i].first == GF_CT_VALUE && owner_value_name(p.tokens[i].second, nullptr))
      parsed = names_nest_argument(control, p.tokens[i].second);
  if (!parsed) {
    if (cells[row]) cell_empty(heap, cells[row]);
    (void)store_cell_text(control, row, column, u"");   /* emptying a slot asks no memory */
    return GF_CRITERIA_NO_PARSE;
  }
  GFCriteriaCell fresh{};
  auto drop_fresh = [&] {
    cell_empty(heap, &fresh);
    vm_mem_free(heap, fresh.tokens);
  };
  for (size_t i = 0; i < p.tokens.size(); i++)
    if (!cell_add(heap, &fresh, p.tokens[i].first, p.tokens[i].second, p.implicit[i])) {
      drop_fresh();
      return GF_CRITERIA_NO_MEMORY;
    }
  if (required && check_required(control, column, row, &fresh)) {
    drop_fresh();
    return GF_CRITERIA_REQUIRED;
  }
  if (!cells[row]) {                      /* the record first: the text stored last cannot fail */
    cells[row] = (GFCriteriaCell*)vm_mem_alloc(heap, sizeof(GFCriteriaCell), 0);
    if (!cells[row]) {
      drop_fresh();
      return GF_CRITERIA_NO_MEMORY;
    }
    memset(cells[row], 0, sizeof(GFCriteriaCell));
  }
  if (store_cell_text(control, row, column, typed) != 0) {
    drop_fresh();
    return GF_CRITERIA_NO_MEMORY;
  }
  cell_empty(heap, cells[row]);
  vm_mem_free(heap, cells[row]->tokens);
  *cells[row] = fresh;
  return GF_CRITERIA_ACCEPTED;
}

/* ---- Clearing and freeing ---------------------------------------------------------------- */

static void free_cells(VM_HEAP heap, GFQueryState* q) {
  for (int c = 1; c < q->columns; c++) {
    if (!q->cells[c]) continue;
    for (int r = 0; r < GF_QUERY_SLOTS; r++) cell_free(heap, q->cells[c][r]);
    vm_mem_free(heap, q->cells[c]);
    q->cells[c] = nullptr;
  }
}

void gfQueryStateRelease(VM_HEAP heap, GFTable* table) {
  GFQueryState* q = table->query_state;
  if (!q) return;
  free_cells(heap, q);
  for (int32_t r = 0; r < q->count; r++) gfFreeRow(heap, table, q->rows[r]);
  vm_mem_free(heap, q->rows);
  vm_mem_free(heap, q);
  table->query_state = nullptr;
}

void gfQueryClear(GFControl* control) {
  GFTable* table = control->table;
  if (!table || !table->query_state) return;
  GFQueryState* q = table->query_state;
  bool entered = !query_mode(control);
  if (entered && !gfToggleQueryMode(control, 0)) return;
  if (query_sort(control)) remove_sort_row(control);
  control->flags_b &= ~GF_FB_QUERYSORT;
  free_cells(control->heap, q);
  GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  free_criteria_rows(control, primary->rows, primary->count);
  primary->count = 0;
  insert_empty_rows(control, 0, GF_QUERY_ROWS);
  if (entered) gfToggleQueryMode(control, 0);
}

void gfQueryStateFree(GFControl* control) {
  GFTable* table = control->table;
  if (!table || !table->query_state) return;
  if (query_mode(control)) {               /* the data rows come back on show */
    GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
    free_criteria_rows(control, primary->rows, primary->count);
    primary->count = 0;
    swap_sets(table, table->query_state);
    control->flags_a &= ~GF_FA_QUERYMODE;
  }
  gfQueryStateRelease(control->heap, table);
}

/* ---- Carrying criteria into another table ------------------------------------------------------ */

GFQueryState* gfQueryStateAlloc(GFControl* control) {
  return control && control->table ? new_state(control) : nullptr;
}

void gfQueryMoveColumnCriteria(GFQueryState* from_state, int from, GFQueryState* to_state, int to) {
  if (!from_state || !to_state || from < 1 || from >= from_state->columns || to < 1 || to >= to_state->columns)
    return;
  GFCriteriaCell** moved = from_state->cells[from];
  from_state->cells[from] = nullptr;
  if (to_state->cells[to]) return;        /* taken already: the first column there keeps it */
  to_state->cells[to] = moved;
}

/* A cell's text as typed: its tokens but those the engine supplied, each and a blank. */
static Text typed_text(const GFCriteriaCell* cell) {
  Text text;
  for (int i = 0; cell && i < cell->count; i++)
    if (!cell->tokens[i].implicit && cell->tokens[i].text) {
      text += (const char16_t*)cell->tokens[i].text;
      text += u' ';
    }
  return text;
}

int gfQueryRowsFromCriteria(GFControl* control) {
  GFTable* table = control ? control->table : nullptr;
  GFQueryState* q = table ? table->query_state : nullptr;
  if (!q || q->rows) return q ? 0 : 1;
  int32_t count = GF_QUERY_ROWS + (query_sort(control) ? 1 : 0);
  for (int c = 1; c < q->columns; c++)
    for (int32_t slot = count; q->cells[c] && slot < GF_QUERY_SLOTS; slot++)
      if (q->cells[c][slot]) count = slot + 1;
  auto* rows = (GFRow**)vm_mem_alloc(control->heap, sizeof(GFRow*) * (size_t)count, 0);
  if (!rows) return 1;
  memset(rows, 0, sizeof(GFRow*) * (size_t)count);
  for (int32_t r = 0; r < count; r++) {
    bool made = gfNewRowRecord(control, rows, r) != nullptr;
    for (int c = 1; made && c < q->columns; c++) {
      Text text = typed_text(cell_at(q, c, r));
      if (text.empty()) continue;
      WCHAR* copy = vm_mem_strdup(control->heap, (const WCHAR*)text.c_str(), 0);
      if (copy) rows[r]->slots[c].set_value(copy);
      made = copy != nullptr;
    }
    if (!made) {
      free_criteria_rows(control, rows, r + 1);
      vm_mem_free(control->heap, rows);
      return 1;
    }
  }
  q->rows = rows;
  q->count = q->capacity = count;
  return 0;
}

/* ---- Condition and order texts ------------------------------------------------------------ */

/* The pieces of the texts, as they are written. */
#define P_WHERE_OPEN u" WHERE(EXP1 = \""
#define P_WHERE_OP u" OP = \""
#define P_WHERE_EXP2 u" EXP2 = \""
#define P_WHERE_LOGIC u" LOGIC = \""
#define P_WHERE_CLOSE u")\""

struct QueryBuild {
  GFControl* control;
  VmTransaction* transaction;
  bool painter;
  Text sql;                               /* the statement as SQL, for column expressions */
  Text out;
  std::vector<GFArgValue> values;
  bool failed = false;
};

/* The column's expression in the statement (with or without a transaction, so that a
 * statement built for GetSQLSelect names it as the retrieve does, e.g. by a table alias),
 * else its reference: a compute text, or the database name with each of its parts quoted
 * for the database. */
static Text column_text(QueryBuild* b, int column) {
  GFTable* table = b->control->table;
  WCHAR* expr = nullptr;
  if (vm_sql_select_column_expr(b->control->heap, b->transaction, (const WCHAR*)b->sql.c_str(),
                                column, &expr) != 0) {
    b->failed = true;                     /* out of memory: never a guess at the column's name */
    return Text();
  }
  if (expr) {
    VM_HEAP heap = b->transaction ? b->transaction->heap : b->control->heap;
    Text t;
    try {
      t = (const char16_t*)expr;
    } catch (const std::bad_alloc&) {
      vm_mem_free(heap, expr);
      throw;
    }
    vm_mem_free(heap, expr);
    if (b->transaction) b->transaction->answer = 0;
    return t;
  }
  const GFColumn* c = &table->columns[column];
  if (c->compute) return (const char16_t*)c->compute;
  Text name = c->dbname ? (const char16_t*)c->dbname : (c->name ? (const char16_t*)c->name : u"");
  if (b->painter || !b->transaction) return name;
  Text out;
  size_t start = 0;
  for (int part = 0; part < 3; part++) {
    size_t dot = part < 2 ? name.find(u'.', start) : Text::npos;
    Text piece = name.substr(start, dot == Text::npos ? Text::npos : dot - start);
    WCHAR* q = gfQuoteIdentifier(b->control->heap, 0, b->transaction, (const WCHAR*)piece.c_str());
    if (!q) {
      b->failed = true;
      return name;
    }
    out += (const char16_t*)q;
    vm_mem_free(b->control->heap, q);
    if (dot == Text::npos) break;
    out += u".";
    start = dot + 1;
  }
  return out;
}

/* '~' before every double quote and tilde: a text inside a painter value. */
static Text painter_escape(const Text& text) {
  Text out;
  for (char16_t c : text) {
    if (c == u'"' || c == u'~') out += u'~';
    out += c;
  }
  return out;
}

/* Cuts the text just before its last double quote and appends the close piece: moves one
 * closing parenthesis inside the last EXP2 value. */
static void close_entry(Text& out) {
  size_t quote = out.rfind(u'"');
  if (quote != Text::npos) out.resize(quote);
  out += P_WHERE_CLOSE;
}

/* Adds a value of the column's type to the values beside the text and writes its mark. A
 * number column takes only a checked number; a date that parses travels as a date;
 * anything else as a text. */
static void add_value(QueryBuild* b, int column, const Text& text) {
  VM_HEAP heap = b->control->heap;
  int type = b->control->table->columns[column].type;
  b->values.reserve(b->values.size() + 1);   /* room first: a copy made is always kept */
  GFArgValue v{};
  v.elements = -1;
  if (numeric_type(type)) {
    if (!is_number_text(text)) {
      b->failed = true;
      return;
    }
    double* d = (double*)vm_mem_alloc(heap, sizeof(double), 0);
    if (!d) {
      b->failed = true;
      return;
    }
    *d = qx_wcstod((const WCHAR*)text.c_str(), nullptr);
    v.type = GF_ARG_NUMBER;
    v.single = d;
  } else {
    int kind = type == GF_TYPE_DATETIME ? VM_DT_DATETIME : type == GF_TYPE_DATE ? VM_DT_DATE
             : type == GF_TYPE_TIME ? VM_DT_TIME : 0;
    VmDateTime when;
    if (kind && vm_datetime_parse(&when, (const WCHAR*)text.c_str(), kind) == 0) {
      void* copy = vm_mem_alloc(heap, sizeof when, 0);
      if (!copy) {
        b->failed = true;
        return;
      }
      memcpy(copy, &when, sizeof when);
      v.type = (uint8_t)(kind == VM_DT_DATETIME ? GF_ARG_DATETIME : kind == VM_DT_DATE ? GF_ARG_DATE : GF_ARG_TIME);
      v.single = copy;
    } else {
      v.type = GF_ARG_STRING;
      v.single = vm_mem_strdup(heap, (const WCHAR*)text.c_str(), 0);
      if (!v.single) {
        b->failed = true;
        return;
      }
    }
  }
  b->values.push_back(v);
  b->out += (char16_t)GF_CRITERIA_MARK;
}

/* Splits an IN list value "(a,'b''c')" into its elements (quotes taken off). */
static std::vector<Text> list_elements(const Text& list) {
  std::vector<Text> out;
  size_t i = 1, end = list.size() > 0 ? list.size() - 1 : 0;
  while (i < end) {
    Text element;
    if (list[i] == u'\'') {
      for (i++; i < end; i++) {
        if (list[i] == u'\'') {
          if (i + 1 < end && list[i + 1] == u'\'') { element += u'\''; i++; continue; }
          i++;
          break;
        }
        element += list[i];
      }
    } else {
      while (i < end && list[i] != u',') element += list[i++];
    }
    out.push_back(element);
    if (i < end && list[i] == u',') i++;
  }
  return out;
}

/* Adds a null value beside the text and writes its mark: the statement reads NULL there. */
static void add_null_value(QueryBuild* b) {
  GFArgValue v{};
  v.elements = -1;
  v.type = GF_ARG_STRING;
  b->values.push_back(v);
  b->out += (char16_t)GF_CRITERIA_MARK;
}

/* What a value token of a nested child's cell stands for when it is ":name": the text of
 * the owner's column name in the parent row the child serves, or its null; unknown when the
 * owner has no such column or the row is gone. */
enum OwnerState { NOT_OWNER, OWNER_TEXT, OWNER_NULL, OWNER_UNKNOWN };
struct OwnerItem {
  OwnerState state = NOT_OWNER;
  Text text;
};
static OwnerItem owner_item(QueryBuild* b, const Text& value) {
  OwnerItem item;
  Text name;
  GFControl* control = b->control;
  if (!owner_of(control) || !owner_value_name(value, &name)) return item;
  item.state = OWNER_UNKNOWN;
  GFControl* owner = control->nested->parent;
  int32_t row = control->nested->bound_row;
  GFTable* t = owner && gfControlAlive(owner) ? owner->table : nullptr;
  if (!t || row < 0 || row >= t->buffers[GF_PRIMARY].count || !t->buffers[GF_PRIMARY].rows[row])
    return item;
  int column = 0;
  for (int j = 1; j < t->column_count && !column; j++)
    if (t->columns[j].name && !t->columns[j].compute &&
        lstrcmpiW(t->columns[j].name, (const WCHAR*)name.c_str()) == 0)
      column = j;
  if (!column) return item;
  if (t->buffers[GF_PRIMARY].rows[row]->slots[column].kind() == GF_SLOT_NULL) {
    item.state = OWNER_NULL;
    return item;
  }
  GFExprSymbols* symbols = owner->symbols ? owner->symbols : gfColumnSymbolTable(owner);
  if (!symbols) {
    b->failed = true;
    return item;
  }
  symbols->text = u"";
  GFAttrValue* root = gfColumnRefAttr(symbols, column);
  GFEvalContext at = gfEvalRow(owner, row);
  WCHAR* text = root ? gfEvalAttrText(&at, root) : nullptr;
  if (root) gfExprFree(owner, root);
  if (text) {
    item.state = OWNER_TEXT;
    item.text = (const char16_t*)text;
    vm_mem_free(owner->heap, text);
  }
  return item;
}

/* Writes a value token: a list as its marks in parentheses, any other value as one mark,
 * a null (an owner value) as the null mark. */
static void write_value(QueryBuild* b, int column, const Text& value, bool list, bool null = false) {
  bool number = numeric_type(b->control->table->columns[column].type);
  if (b->painter) b->out += P_WHERE_EXP2;
  else if (number && !list) b->out += u" ";
  if (null) {
    add_null_value(b);
  } else if (list) {
    b->out += u"(";
    std::vector<Text> elements = list_elements(value);
    for (size_t i = 0; i < elements.size() && !b->failed; i++) {
      if (i) b->out += u",";
      add_value(b, column, elements[i]);
    }
    b->out += u")";
  } else {
    add_value(b, column, value);
  }
  b->out += u")";
  if (b->painter) b->out += number ? u"\" " : u"\"";
}

/* Whether a column's criteria make part of the texts: it has a column object whose visible
 * attribute is not 0 for the control's current row. */
static bool takes_part(GFControl* control, int column) {
  GFTable* table = control->table;
  GFObject* object = table->columns[column].object;
  if (!object) return false;
  if (!object->visible) return true;
  GFEvalContext ctx = gfEvalRow(control, table->current_row);
  return gfEvalIntAttr(&ctx, object->visible) != 0;
}

/* The columns in the order the order text visits them: that of the grid column table when
 * the control has one (its column objects), else 1 to n. */
static std::vector<int> order_columns(GFControl* control) {
  GFTable* table = control->table;
  std::vector<int> columns;
  int n = gfGetViewSeam()->grid_column_objects(control, nullptr, 0);
  std::vector<GFObject*> objects(n > 0 ? (size_t)n : 0);
  if (n > 0) n = gfGetViewSeam()->grid_column_objects(control, objects.data(), n);
  if (n < 0) {
    for (int c = 1; c < table->column_count; c++) columns.push_back(c);
    return columns;
  }
  for (int i = 0; i < n; i++) {
    if (objects[(size_t)i]->type != GF_OBJ_COLUMN) continue;
    int c = ((const GFColumnObject*)objects[(size_t)i])->column_id;
    if (c > 0 && c < table->column_count) columns.push_back(c);
  }
  return columns;
}

static Text build_where(QueryBuild* b) {
  GFControl* control = b->control;
  GFQueryState* q = control->table->query_state;
  bool nothing = true, after_connector = true;
  int first = first_slot(control);
  for (int r = first; r < first + GF_QUERY_ROWS + 1 && r < GF_QUERY_SLOTS; r++) {
    bool first_in_row = true;
    for (int c = 1; c < q->columns && !b->failed; c++) {
      const GFCriteriaCell* cell = cell_at(q, c, r);
      if (!cell || !takes_part(control, c)) continue;
      bool list = false;
      OwnerItem owner;                    /* the value after the operator, when ":name" */
      for (int i = 0; i < cell->count; i++) {
        const GFCriteriaToken& t = cell->tokens[i];
        Text text = (const char16_t*)t.text;
        if (t.kind == GF_CT_CONNECTOR) {
          after_connector = true;
          if (b->painter) {
            if (!nothing && i == 0 && first_in_row) close_entry(b->out);
            b->out += P_WHERE_LOGIC + text + u"\")";
          } else {
            b->out += (nothing || !first_in_row ? u" " : u") ") + text + u" ";
          }
        } else if (t.kind == GF_CT_OPERATOR) {
          if (!after_connector) {
            if (first_in_row) {
              if (!nothing) {
                if (b->painter) close_entry(b->out);
                else b->out += u")";
              }
              b->out += b->painter ? u" LOGIC = \"or\") " : u" or ";
            } else {
              b->out += b->painter ? u" LOGIC = \"and\") " : u" and ";
            }
          }
          if (b->painter) b->out += P_WHERE_OPEN;
          if (nothing) b->out += u"(";
          if (first_in_row) b->out += u"(";
          b->out += u"(";
          Text column = column_text(b, c);
          b->out += b->painter ? painter_escape(column) + u"\" " : column;
          nothing = first_in_row = after_connector = false;
          owner = OwnerItem{};
          if (i + 1 < cell->count && cell->tokens[i + 1].kind == GF_CT_VALUE)
            owner = owner_item(b, (const char16_t*)cell->tokens[i + 1].text);
          if (owner.state == OWNER_NULL) text = u"is";   /* a null of the owner: "is NULL" */
          b->out += b->painter ? P_WHERE_OP + text + u"\" " : u" " + text + u" ";
          list = lstrcmpiW(t.text, u"in") == 0;
        } else if (owner.state == OWNER_TEXT &&
                   (!numeric_type(control->table->columns[c].type) || is_number_text(owner.text))) {
          write_value(b, c, owner.text, false);
        } else if (owner.state != NOT_OWNER) {
          write_value(b, c, Text(), false, true);   /* null, or a name the owner lacks */
        } else {
          write_value(b, c, text, list);
        }
      }
    }
  }
  if (nothing) return Text();
  if (b->painter) {
    close_entry(b->out);
    close_entry(b->out);
    b->out += u")";
  } else {
    b->out += u"))";
  }
  return b->out;
}

static Text build_order(QueryBuild* b) {
  GFControl* control = b->control;
  GFQueryState* q = control->table->query_state;
  Text not_sorted = message_text(control, GF_MSG_NOT_SORTED);
  Text ascending = message_text(control, GF_MSG_ASCENDING);
  bool by_name = (control->flags_b & GF_FB_QUERYSORT_BY_NAME) != 0;
  Text out;
  bool first = true;
  for (int c : order_columns(control)) {
    const GFCriteriaCell* cell = cell_at(q, c, 0);
    if (!cell || !takes_part(control, c)) continue;
    for (int i = 0; i < cell->count; i++) {
      const GFCriteriaToken& t = cell->tokens[i];
      if (t.kind != GF_CT_VALUE || not_sorted == (const char16_t*)t.text) continue;
      bool asc = ascending == (const char16_t*)t.text;
      WCHAR number[16];
      qx_snprintfW(number, 16, u"%d", c);
      if (b->painter) {
        Text name = by_name ? painter_escape(column_text(b, c)) : Text((const char16_t*)number);
        out += u" ORDER(NAME = \"" + name + u"\" ASC =  " + (asc ? u"yes) " : u"no) ");
      } else {
        if (!first) out += u",";
        if (by_name) out += column_text(b, c) + u" ";
        else out += u" " + Text((const char16_t*)number) + u" ";
        out += asc ? u"asc " : u"desc ";
      }
      first = false;
    }
  }
  return out;
}

void gfQueryTextFree(GFControl* control, GFQueryText* text) {
  vm_mem_free(control->heap, text->where);
  vm_mem_free(control->heap, text->order);
  for (int32_t i = 0; i < text->value_count; i++) vm_mem_free(control->heap, text->values[i].single);
  vm_mem_free(control->heap, text->values);
  *text = GFQueryText{};
}

int gfBuildQueryText(GFControl* control, VmTransaction* transaction, GFQueryText* out) {
  *out = GFQueryText{};
  GFTable* table = control->table;
  if (!table || !table->query_state || !table->retrieve) return 0;
  QueryBuild b{control, transaction, false, {}, {}, {}};
  Text retrieve = (const char16_t*)table->retrieve;
  size_t lead = 0;
  while (lead < retrieve.size() && (retrieve[lead] == u' ' || retrieve[lead] == u'\t')) lead++;
  b.painter = retrieve.size() - lead >= 8 &&
              qx_strncmpiW((const WCHAR*)retrieve.c_str() + lead, u"SXSELECT", 8) == 0;
  if (b.painter) {
    WCHAR* sql = nullptr;
    if (vm_sql_from_sxselect(table->retrieve, control->heap, 0, nullptr, &sql) == 0 && sql) {
      b.sql = (const char16_t*)sql;
      vm_mem_free(control->heap, sql);
    }
  } else {
    b.sql = retrieve;
  }
  for (char16_t& c : b.sql)
    if (c == u'\r' || c == u'\n') c = u' ';
  Text where, order;
  try {                                   /* the value copies made so far are released below */
    where = build_where(&b);
    if (!b.failed && query_sort(control)) order = build_order(&b);
  } catch (const std::bad_alloc&) {
    b.failed = true;
  }
  auto release_values = [&] {
    for (GFArgValue& v : b.values) vm_mem_free(control->heap, v.single);
  };
  if (b.failed) {
    release_values();
    return 1;
  }
  if (!where.empty()) out->where = vm_mem_strdup(control->heap, (const WCHAR*)where.c_str(), 0);
  if (!order.empty()) out->order = vm_mem_strdup(control->heap, (const WCHAR*)order.c_str(), 0);
  if (!b.values.empty()) {
    out->values = (GFArgValue*)vm_mem_alloc(control->heap, sizeof(GFArgValue) * b.values.size(), 0);
    if (out->values) {
      memcpy(out->values, b.values.data(), sizeof(GFArgValue) * b.values.size());
      out->value_count = (int32_t)b.values.size();
    }
  }
  if ((!where.empty() && !out->where) || (!order.empty() && !out->order) ||
      (!b.values.empty() && !out->values)) {
    if (!out->values) release_values();
    gfQueryTextFree(control, out);
    return 1;
  }
  return 0;
}
