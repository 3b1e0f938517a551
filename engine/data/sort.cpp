/* sort.cpp - sort criteria and Sort: the criteria text in its fast form (column names or
 * numbers with direction letters) or as expressions, and ordering the primary buffer by
 * them. Every key is computed once per row into a key array before any row moves, so
 * expressions that read other rows see the whole table; then a stable sort of that array
 * orders the rows, nulls first in either direction, texts in the locale collation. */
#include <string.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "data/data.h"
#include "data/query.h"
#include "expr/expr.h"

/* ---- Criteria text ------------------------------------------------------------------------ */

#define SORT_NUMBER_DIGITS 5              /* a column number has at most 5 digits */
#define SORT_NAME_MAX 49                  /* a column name in the fast form: 49 characters */

static bool is_letter(WCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
static bool is_digit(WCHAR c) { return c >= u'0' && c <= u'9'; }
static bool is_blank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

/* The column a fast-form item names, or 0: a number or a name of columns 1 .. n, the first
 * name that matches without regard to case. */
static int fast_column(const GFTable* table, const WCHAR* name, int32_t length, int number) {
  if (!name) return number >= 1 && number < table->column_count ? number : 0;
  WCHAR buffer[SORT_NAME_MAX + 1];
  memcpy(buffer, name, sizeof(WCHAR) * (size_t)length);
  buffer[length] = 0;
  for (int j = 1; j < table->column_count; j++)
    if (table->columns[j].name && lstrcmpiW(table->columns[j].name, buffer) == 0) return j;
  return 0;
}

/* Reads the fast form: every item a column with its direction letter, the columns neither
 * computed nor blobs. Fills keys and answers true when the whole text was read so; false
 * as soon as an item does not fit (the keys made so far are the caller's to free). */
static bool read_fast_form(GFControl* control, GFExprSymbols* symbols, const WCHAR* text,
                           std::vector<GFSortKey>* keys) {
  const GFTable* table = control->table;
  const WCHAR* p = text;
  for (;;) {
    while (is_blank(*p) || *p == u',') p++;
    if (!*p) return true;
    const WCHAR* name = nullptr;
    int32_t length = 0;
    int number = 0;
    if (is_digit(*p)) {
      while (is_digit(*p)) {
        if (++length > SORT_NUMBER_DIGITS) return false;
        number = number * 10 + (*p++ - u'0');
      }
    } else if (is_letter(*p)) {
      name = p;
      while (is_letter(*p) || is_digit(*p) || *p == u'$' || *p == u'_') {
        if (++length > SORT_NAME_MAX) return false;
        p++;
      }
      while (is_blank(*p)) p++;
    } else {
      return false;
    }
    WCHAR direction = *p;
    if (direction != u'a' && direction != u'A' && direction != u'd' && direction != u'D')
      return false;
    p++;
    int column = fast_column(table, name, length, number);
    if (!column) return false;
    const GFColumn* c = &table->columns[column];
    if (c->compute || gfIsBlobColumn(c)) return false;
    GFAttrValue* root = gfColumnRefAttr(symbols, column);
    if (!root) return false;
    keys->push_back({root, (uint8_t)(direction == u'd' || direction == u'D')});
  }
}

/* A key list in the symbols' heap holding keys, or NULL (also when keys is empty). */
static GFSortKeys* new_key_list(GFExprSymbols* symbols, const std::vector<GFSortKey>& keys) {
  if (keys.empty()) return nullptr;
  size_t bytes = sizeof(GFSortKeys) + keys.size() * sizeof(GFSortKey);
  GFSortKeys* list = (GFSortKeys*)vm_mem_alloc(symbols->heap, bytes, symbols->group);
  if (!list) return nullptr;
  list->count = (int16_t)keys.size();
  memcpy(gfSortKeyItems(list), keys.data(), keys.size() * sizeof(GFSortKey));
  return list;
}

static bool only_blanks(const WCHAR* text) {
  for (; *text; text++)
    if (!is_blank(*text) && *text != u',') return false;
  return true;
}

int gfParseSortCriteria(GFControl* control, GFExprSymbols* symbols, const WCHAR* text,
                        GFSortKeys** keys, int flags) {
  (void)flags;                            /* the expression form always keeps its keys */
  if (!control || !control->table || !symbols || !text || !keys) return GF_FAILED;
  GFSortKeys* list = nullptr;
  if (!only_blanks(text)) {
    std::vector<GFSortKey> fast;
    const WCHAR* saved = symbols->text;
    symbols->text = text;
    if (read_fast_form(control, symbols, text, &fast)) {
      list = new_key_list(symbols, fast);
      if (!list) fast.clear();            /* out of memory: the roots go below */
    }
    if (!list) {
      for (GFSortKey& key : fast) gfExprFreeIn(symbols->heap, key.root);
      list = gfCompileSortSpec(symbols, 1);
    }
    symbols->text = saved;
    if (!list) return GF_FAILED;
  }
  gfSortKeysFree(control->heap, *keys);
  *keys = list;
  control->state |= GF_ST_SYNTAX_MODIFIED;
  return 1;
}

/* ---- Key values ---------------------------------------------------------------------------- */

/* How the values of a key are compared. */
enum KeyClass : uint8_t {
  KEY_NUMBER,                             /* doubles; booleans as 0 and 1 */
  KEY_DECIMAL,                            /* the virtual machine's decimals */
  KEY_TEXT,                               /* collation keys, then code units */
  KEY_DATE                                /* GFDateTime: no date first, then by the rules */
};

/* Ranks of a value: lower ranks sort first in either direction. */
enum KeyRank : uint8_t {
  RANK_NULL = 0,                          /* null: first in either direction */
  RANK_LOW = 1,                           /* NaN; a time without a date */
  RANK_VALUE = 2
};

/* One key as this sort reads it. */
struct KeyPlan {
  const GFAttrValue* root;
  uint8_t cls;                            /* KeyClass */
  uint8_t descending;
  uint8_t root_kind;                      /* 34 .. 41 */
  int16_t column;                         /* > 0: read the row's stored item directly */
  int16_t column_type;
};

/* One key value of one row. */
struct KeyCell {
  uint8_t rank;                           /* KeyRank */
  union {
    double number;
    struct {
      uint32_t offset;                    /* collation key in the key arena */
      uint32_t length;
      const WCHAR* text;                  /* the text itself, for the code-unit tie-break */
    } text;
    GFDateTime datetime;
    VmDecimal decimal;
  };
};

/* Whether an expression reads one column of the current row as it is now. */
static const GFExprColumn* plain_column(const GFExprNode* node, const GFTable* table) {
  if (!node || node->kind < GF_EK_COL_NUMBER || node->kind > GF_EK_COL_DATETIME) return nullptr;
  const GFExprColumn* ref = static_cast<const GFExprColumn*>(node);
  if (ref->offset != 0 || ref->original || ref->column < 1 || ref->column >= table->column_count)
    return nullptr;
  return ref;
}

static bool is_date_type(int type) {
  return type == GF_TYPE_DATETIME || type == GF_TYPE_DATE || type == GF_TYPE_TIME;
}
static bool is_number_type(int type) {
  return type == GF_TYPE_NUMBER || type == GF_TYPE_LONG || type == GF_TYPE_ULONG ||
         type == GF_TYPE_REAL;
}

/* The plan of a key: its class by root kind, and whether it reads a column directly. */
static KeyPlan plan_key(const GFSortKey& key, const GFTable* table) {
  KeyPlan plan{};
  plan.root = key.root;
  plan.descending = key.descending;
  plan.root_kind = key.root ? (uint8_t)key.root->kind : 0;
  switch (plan.root_kind) {
    case GF_ATTR_STRING: case GF_ATTR_FORMAT: plan.cls = KEY_TEXT; break;
    case GF_ATTR_DATE: case GF_ATTR_TIME: case GF_ATTR_DATETIME: plan.cls = KEY_DATE; break;
    default: plan.cls = KEY_NUMBER; break;  /* 34 boolean, 35 number, 36 integer */
  }
  const GFExprColumn* ref = key.root ? plain_column(key.root->expression, table) : nullptr;
  if (!ref) return plan;
  int type = table->columns[ref->column].type;
  bool fast = (plan.cls == KEY_TEXT && type == GF_TYPE_CHAR && ref->kind == GF_EK_COL_STRING) ||
              (plan.cls == KEY_DATE && is_date_type(type)) ||
              (plan.root_kind == GF_ATTR_NUMBER && ref->kind == GF_EK_COL_NUMBER &&
               (is_number_type(type) || type == GF_TYPE_DECIMAL));
  if (!fast) return plan;
  plan.column = ref->column;
  plan.column_type = (int16_t)type;
  if (type == GF_TYPE_DECIMAL) plan.cls = KEY_DECIMAL;
  return plan;
}

/* Computes the key cells of rows, and keeps what text cells point into. */
struct KeyTable {
  GFControl* control;
  GFTable* table;
  std::vector<KeyPlan> plans;
  std::vector<std::vector<KeyCell>> cells;   /* cells[key][row] */
  std::vector<uint8_t> arena;                /* collation keys */
  std::deque<std::u16string> texts;          /* copies of texts that do not stay put */

  void text_cell(KeyCell* cell, const WCHAR* text, bool stays) {
    if (!text) {
      cell->rank = RANK_NULL;
      return;
    }
    if (!stays) {
      texts.emplace_back(text);
      text = texts.back().c_str();
    }
    size_t at = arena.size();
    int32_t room = 64;
    arena.resize(at + (size_t)room);
    int32_t length = qx_collation_key(text, arena.data() + at, room);
    if (length > room) {
      arena.resize(at + (size_t)length + 1);
      qx_collation_key(text, arena.data() + at, length + 1);
    }
    arena.resize(at + (size_t)length);
    cell->rank = RANK_VALUE;
    cell->text.offset = (uint32_t)at;
    cell->text.length = (uint32_t)length;
    cell->text.text = text;
  }

  static void number_cell(KeyCell* cell, double value) {
    if (value == GF_NULL_NUMBER) cell->rank = RANK_NULL;
    else if (value != value) cell->rank = RANK_LOW;   /* NaN orders as one value */
    else cell->rank = RANK_VALUE, cell->number = value + 0.0;   /* -0 as 0 */
  }

  /* Keeps the part of a date-time the key's kind compares, and ranks it. */
  static void date_cell(KeyCell* cell, GFDateTime value, int root_kind) {
    if (root_kind == GF_ATTR_TIME) value.year = GF_NO_DATE, value.month = value.day = 0;
    if (root_kind == GF_ATTR_DATE && value.year != GF_NO_DATE) {
      value.hour = GF_NO_TIME;
      value.minute = value.second = 0;
      value.microseconds = 0;
    }
    cell->datetime = value;
    if (value.year != GF_NO_DATE) cell->rank = RANK_VALUE;
    else cell->rank = value.hour == GF_NO_TIME ? RANK_NULL : RANK_LOW;
  }

  /* The stored item of a fast key's column. */
  void read_item(KeyCell* cell, const KeyPlan& plan, GFRow* row) {
    GFItemSlot* slot = &row->slots[plan.column];
    void* value = gfItemGet(control->heap, table, plan.column, slot);
    bool stays = gfSlotReadsInPlace(slot);
    if (!value) {
      cell->rank = RANK_NULL;
    } else {
      switch (plan.cls) {
        case KEY_TEXT: text_cell(cell, (const WCHAR*)value, stays); break;
        case KEY_DATE: date_cell(cell, *(const GFDateTime*)value, plan.root_kind); break;
        case KEY_DECIMAL:
          cell->rank = RANK_VALUE;
          memcpy(&cell->decimal, value, sizeof(VmDecimal));
          break;
        default: {
          double v;
          switch (plan.column_type) {
            case GF_TYPE_LONG: v = *(const int32_t*)value; break;
            case GF_TYPE_ULONG: v = *(const uint32_t*)value; break;
            case GF_TYPE_REAL: v = *(const float*)value; break;
            default: v = *(const double*)value; break;
          }
          number_cell(cell, v);
        }
      }
    }
    gfItemRelease(control->heap, table, plan.column, slot, value);
  }

  /* A key evaluated for primary row index (-1: a row outside the primary buffer, which no
   * expression can read: null). */
  void evaluate(KeyCell* cell, const KeyPlan& plan, int32_t index) {
    const GFExprNode* node = plan.root ? plan.root->expression : nullptr;
    if (!node || index < 0) {
      cell->rank = RANK_NULL;
      return;
    }
    GFEvalContext ctx{control, index, table};
    switch (plan.cls) {
      case KEY_TEXT: {
        GFRefString* s = gfEvalString(node, &ctx);
        text_cell(cell, s ? s->text : nullptr, false);
        gfRefStringRelease(control, s);
        break;
      }
      case KEY_DATE: {
        GFDateTime v;
        gfEvalDatetime(&v, node, &ctx);
        date_cell(cell, v, plan.root_kind);
        break;
      }
      default:
        if (plan.root_kind == GF_ATTR_BOOL) {
          int16_t b = gfEvalBool(node, &ctx);
          if (b == 0 || b == 1) cell->rank = RANK_VALUE, cell->number = b;
          else cell->rank = RANK_NULL;
        } else {
          number_cell(cell, gfEvalNumber(node, &ctx));
        }
    }
  }

  void fill(KeyCell* cell, size_t key, GFRow* row, int32_t index) {
    memset(cell, 0, sizeof *cell);
    const KeyPlan& plan = plans[key];
    if (plan.column > 0) read_item(cell, plan, row);
    else evaluate(cell, plan, index);
  }

  /* The order of two cells of a key, the direction applied except between ranks. */
  int compare(size_t key, const KeyCell& a, const KeyCell& b) const {
    if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
    if (a.rank == RANK_NULL) return 0;
    const KeyPlan& plan = plans[key];
    int c = 0;
    switch (plan.cls) {
      case KEY_NUMBER:
        if (a.rank == RANK_VALUE) c = a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
        break;
      case KEY_DECIMAL:
        c = vm_decimal_compare(&a.decimal, &b.decimal);
        break;
      case KEY_TEXT: {
        uint32_t n = std::min(a.text.length, b.text.length);
        c = memcmp(arena.data() + a.text.offset, arena.data() + b.text.offset, n);
        if (c == 0 && a.text.length != b.text.length) c = a.text.length < b.text.length ? -1 : 1;
        if (c == 0) c = qx_strcmpW(a.text.text, b.text.text);
        break;
      }
      case KEY_DATE:
        if (a.rank == RANK_LOW) c = gfCompareTime(&a.datetime, &b.datetime);
        else if (a.datetime.hour == GF_NO_TIME && b.datetime.hour == GF_NO_TIME)
          c = gfCompareDate(&a.datetime, &b.datetime);
        else
          c = gfCompareDatetime(&a.datetime, &b.datetime);
        break;
    }
    c = (c > 0) - (c < 0);
    return plan.descending ? -c : c;
  }
};

static void plan_keys(KeyTable* keys, GFSortKeys* list) {
  for (int k = 0; k < list->count; k++)
    keys->plans.push_back(plan_key(gfSortKeyItems(list)[k], keys->table));
  keys->cells.resize(keys->plans.size());
}

/* ---- Sorting ---------------------------------------------------------------------------------- */

/* One row in the sort: its first key folded into rank and an ordered 64-bit prefix (the
 * whole number, or the first eight bytes of a collation key), so most comparisons never
 * leave the entry. */
struct SortEntry {
  uint64_t prefix;
  uint32_t index;
  uint8_t rank;
};

/* A double as an unsigned integer of the same order. */
static uint64_t ordered_bits(double v) {
  uint64_t bits;
  memcpy(&bits, &v, sizeof bits);
  return (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
}

static uint64_t text_prefix(const KeyTable& keys, const KeyCell& cell) {
  uint64_t prefix = 0;
  uint32_t n = std::min<uint32_t>(cell.text.length, 8);
  const uint8_t* bytes = keys.arena.data() + cell.text.offset;
  for (uint32_t i = 0; i < 8; i++) prefix = (prefix << 8) | (i < n ? bytes[i] : 0);
  return prefix;
}

int gfSortPrimaryBy(GFControl* control, GFSortKeys* list) {
  GFTable* table = control ? control->table : nullptr;
  if (!table || !list || list->count <= 0) return 0;
  GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  int32_t count = primary->count;
  if (count <= 0) return 0;
  GFRowWalk walk(control);  /* script functions in the keys may not change or free the rows */
  try {
    KeyTable keys{control, table, {}, {}, {}, {}};
    plan_keys(&keys, list);
    /* a number first key lives wholly in the entries; every other key keeps its cells */
    bool first_in_entry = keys.plans[0].cls == KEY_NUMBER;
    for (size_t k = first_in_entry ? 1 : 0; k < keys.plans.size(); k++)
      keys.cells[k].resize((size_t)count);
    std::vector<SortEntry> entries((size_t)count);
    for (int32_t i = 0; i < count; i++) {
      GFRow* row = primary->rows[i];
      KeyCell first;
      KeyCell* cell = first_in_entry ? &first : &keys.cells[0][(size_t)i];
      keys.fill(cell, 0, row, i);
      for (size_t k = 1; k < keys.plans.size(); k++) keys.fill(&keys.cells[k][(size_t)i], k, row, i);
      SortEntry& e = entries[(size_t)i];
      e.index = (uint32_t)i;
      e.rank = cell->rank;
      e.prefix = 0;
      if (cell->rank == RANK_VALUE) {
        if (keys.plans[0].cls == KEY_NUMBER) e.prefix = ordered_bits(cell->number);
        else if (keys.plans[0].cls == KEY_TEXT) e.prefix = text_prefix(keys, *cell);
      }
      if (keys.plans[0].descending) e.prefix = ~e.prefix;
    }
    /* rows whose keys all compare equal keep their order (the sort is stable) */
    std::stable_sort(entries.begin(), entries.end(), [&keys, first_in_entry](const SortEntry& a,
                                                                              const SortEntry& b) {
      if (a.rank != b.rank) return a.rank < b.rank;
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      size_t k = 0;
      if (first_in_entry) k = 1;
      for (; k < keys.plans.size(); k++) {
        int c = keys.compare(k, keys.cells[k][a.index], keys.cells[k][b.index]);
        if (c) return c < 0;
      }
      return false;
    });
    std::vector<GFRow*> order((size_t)count);
    for (int32_t i = 0; i < count; i++) order[(size_t)i] = primary->rows[entries[(size_t)i].index];
    memcpy(primary->rows, order.data(), sizeof(GFRow*) * (size_t)count);
  } catch (const std::bad_alloc&) {
    return GF_FAILED;
  }
  return 1;
}

int gfSortRowsQuiet(GFControl* control, int relayout) {
  GFTable* table = control ? control->table : nullptr;
  if (!table) return 0;
  int sorted = gfSortPrimaryBy(control, table->sort_criteria);
  if (sorted == 1 && relayout) gfRowsChanged(control, GF_ROWS_SORTED);
  return sorted;
}

int gfSortRows(GFControl* control) {
  GFControl* primary = gfSharePrimary(control);
  if (!primary || !primary->table) return 0;
  GFTable* table = primary->table;
  GFQueryModeOut data_rows(primary);      /* the data rows are sorted, not the criteria */
  if (!table->sort_criteria || table->buffers[GF_PRIMARY].count == 0) return 0;
  gfControlState(primary)->change_stamp++;
  if (!gfAcceptPendingEdit(primary)) return GF_FAILED;   /* the rows stay as they were */
  int sorted = gfSortPrimaryBy(primary, table->sort_criteria);
  if (sorted != 1) return sorted;
  table->current_row = 0;
  gfRowsChanged(primary, GF_ROWS_SORTED);
  gfShareRefreshAll(primary);
  return 1;
}

/* ---- The exported comparator --------------------------------------------------------------------- */

static int32_t primary_index(const GFTable* table, const GFRow* row) {
  const GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  for (int32_t i = 0; i < primary->count; i++)
    if (primary->rows[i] == row) return i;
  return -1;
}

/* Compares two rows by the table's criteria with the rules of the sort. Column keys read
 * the rows themselves; expression keys are evaluated at the rows' places in the primary
 * buffer, never by pointing the buffer at other rows, so the table stays whole. */
int gfTableSortCmp(const void* context, const void* a, const void* b) {
  try {
    const GFEvalContext* ctx = (const GFEvalContext*)context;
    GFControl* control = ctx ? ctx->control : nullptr;
    GFTable* table = ctx && ctx->table ? ctx->table : control ? control->table : nullptr;
    if (!control || !table || !table->sort_criteria || !a || !b) return 0;
    KeyTable keys{control, table, {}, {}, {}, {}};
    plan_keys(&keys, table->sort_criteria);
    GFRow* rows[2] = {(GFRow*)a, (GFRow*)b};
    KeyCell cells[2];
    for (size_t k = 0; k < keys.plans.size(); k++) {
      for (int i = 0; i < 2; i++) {
        int32_t index = keys.plans[k].column > 0 ? -1 : primary_index(table, rows[i]);
        keys.fill(&cells[i], k, rows[i], index);
      }
      int c = keys.compare(k, cells[0], cells[1]);
      if (c) return c;
    }
    return 0;
  } catch (...) {
    return 0;
  }
}
