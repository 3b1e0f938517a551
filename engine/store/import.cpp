/* import.cpp - import of rows of text fields: the sources (clipboard text, a string, a UTF-16
 * text file), the text grammar that cuts a row into items, and gfImportRows, which converts
 * and validates each item as if it had been typed and appends the rows. */
#include "store/store.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "data/data.h"
#include "data/query.h"
#include "data/records.h"
#include "model/events.h"
#include "data/reports.h"
#include "edit/edit.h"
#include "props/props.h"
#include "qxce.h"
#include "view/graph.h"
#include "view/layout.h"
#include "view/view.h"

/* ---- The text grammar ------------------------------------------------------------------------
 * Every operation moves the cursor forward only, so a text is read in one pass however its
 * quotes stand. A line ends at CR, LF or CR LF. */

static bool at_line_end(WCHAR c) { return c == 0 || c == u'\r' || c == u'\n'; }

/* Passes one CR and then one LF at the cursor. */
static void pass_line_end(GFImportContext* c) {
  if (*c->cursor == u'\r') c->cursor++;
  if (*c->cursor == u'\n') c->cursor++;
}

/* 0 when a row remains at p, -1 at the end of the text (or when only a single CR or LF is
 * left). */
static int row_remains(const WCHAR* p) {
  if (!*p) return GF_IMPORT_END;
  if ((p[0] == u'\r' || p[0] == u'\n') && !p[1]) return GF_IMPORT_END;
  return 0;
}

/* Skips first row - 1 lines: 0 when text remains at the cursor, -1 at the end of the text
 * (or when only a single CR or LF is left). */
int gfImportSkipToFirstRow(GFImportContext* c) {
  for (int32_t n = 1; n < c->first_row && *c->cursor; n++) {
    while (!at_line_end(*c->cursor)) c->cursor++;
    pass_line_end(c);
  }
  return row_remains(c->cursor);
}

/* Moves to the start of the next line: 0 there, -1 when no text follows. */
int gfImportNextRow(GFImportContext* c) {
  while (!at_line_end(*c->cursor)) c->cursor++;
  if (!*c->cursor) return GF_IMPORT_END;
  pass_line_end(c);
  return *c->cursor ? 0 : GF_IMPORT_END;
}

/* Cuts the next item of the line: 0 with the item in c->item (a new text in the heap), -2 at
 * the end of the line. A quoted item runs to the quote that is not doubled (separators and
 * line ends inside belong to it; a quote that never closes runs to the end of the text);
 * what follows the closing quote up to the separator or the line end is dropped. */
int gfImportGetItem(GFImportContext* c) {
  const WCHAR* p = c->cursor;
  if (at_line_end(*p)) return GF_IMPORT_ROW_END;
  const WCHAR* start = p;
  size_t length = 0;
  bool quoted = *p == u'"';
  if (quoted) {
    for (p++; *p; p++) {                  /* the length first: quotes doubled count once */
      if (*p == u'"') {
        if (p[1] != u'"') break;
        p++;
      }
      length++;
    }
  } else {
    while (!at_line_end(*p) && *p != c->separator) p++;
    length = (size_t)(p - start);
  }
  WCHAR* item = (WCHAR*)vm_mem_alloc(c->heap, (length + 1) * sizeof(WCHAR), c->group);
  if (!item) return GF_IMPORT_NO_MEMORY;
  if (quoted) {
    WCHAR* out = item;
    for (p = start + 1; *p; p++) {
      if (*p == u'"') {
        if (p[1] != u'"') break;
        p++;
      }
      *out++ = *p;
    }
    *out = 0;
    if (*p == u'"') p++;
    while (!at_line_end(*p) && *p != c->separator) p++;   /* dropped after the quote */
  } else {
    for (size_t i = 0; i < length; i++) item[i] = start[i];
    item[length] = 0;
  }
  if (*p == c->separator) p++;
  c->cursor = p;
  if (c->item) vm_mem_free(c->heap, c->item);
  c->item = item;
  return 0;
}

static int nothing_to_end(GFImportContext*) { return 0; }

/* ---- Sources ---------------------------------------------------------------------------------- */

/* Clipboard: the Unicode text is copied into the heap and read as a string. */
static int clipboard_begin(GFImportContext* c) {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return GF_IMPORT_EMPTY;
  if (!OpenClipboard(c->window)) return GF_IMPORT_EMPTY;
  /* the clipboard's text is a fixed block: its handle is the pointer, and it ends in a zero */
  const WCHAR* text = (const WCHAR*)GetClipboardData(CF_UNICODETEXT);
  size_t units = text ? (size_t)lstrlenW(text) : 0;
  WCHAR* copy = (WCHAR*)vm_mem_alloc(c->heap, (units + 1) * sizeof(WCHAR), c->group);
  if (copy) {
    for (size_t n = 0; n < units; n++) copy[n] = text[n];
    copy[units] = 0;
  }
  CloseClipboard();
  if (!copy) return GF_IMPORT_NO_MEMORY;
  c->buffer = copy;
  c->cursor = copy;
  return gfImportSkipToFirstRow(c);
}
static int free_buffer(GFImportContext* c) {
  if (c->buffer) vm_mem_free(c->heap, c->buffer);
  c->buffer = nullptr;
  return 0;
}

/* ---- The text file, read in blocks ------------------------------------------------------------
 * The file is never held whole: the buffer holds the rows not yet read from the cursor on,
 * at least one whole row (a quoted item may hold line ends) and a few units past its line
 * end, so that the grammar above reads it as it would read the whole text. When the cursor
 * nears the end of what was read, the rest moves to the front and the next block follows;
 * a row longer than the buffer grows it. */

#define GF_IMPORT_BLOCK (1u << 20)         /* bytes read at a time */
#define GF_IMPORT_LOOKAHEAD 4              /* units a row needs after its line end */

struct GFTextBlocks {
  VmFile file;
  uint32_t left;                          /* bytes of the file not yet read */
  size_t capacity;                        /* units the text holds, its zero not counted */
  size_t filled;                          /* units read into text */
  WCHAR* text;                            /* filled units and a zero */
  bool quotes;                            /* whether the filled units hold a '"' */
  const WCHAR* last_line_end;             /* the last CR or LF with its lookahead after it
                                             in the filled units; NULL none */
};

static GFTextBlocks* blocks_of(GFImportContext* c) { return (GFTextBlocks*)c->buffer; }

/* Whether the count units at p hold unit: eight at a time where the machine compares
 * eight at once (each block read is looked through twice, so this is per character). */
static bool units_hold(const WCHAR* p, size_t count, WCHAR unit) {
  size_t i = 0;
  bool found = false;
#ifdef __SSE2__
  const __m128i wanted = _mm_set1_epi16((short)unit);
  __m128i any = _mm_setzero_si128();
  for (; i + 8 <= count; i += 8)
    any = _mm_or_si128(any, _mm_cmpeq_epi16(_mm_loadu_si128((const __m128i*)(p + i)), wanted));
  found = _mm_movemask_epi8(any) != 0;
#endif
  for (; i < count; i++) found |= p[i] == unit;
  return found;
}

/* Reads count bytes (even) of the file at to: false when it fell short. */
static bool read_units(GFTextBlocks* b, WCHAR* to, uint32_t count) {
  if (vm_file_read(&b->file, to, count) != count) return false;
  b->left -= count;
  return true;
}

/* Moves the units from the cursor to the front and reads the next block after them, growing
 * the text when the units already fill half of it: 0, -7 for a short read or a zero
 * character, GF_IMPORT_NO_MEMORY. */
static int read_block(GFImportContext* c) {
  GFTextBlocks* b = blocks_of(c);
  size_t keep = b->filled - (size_t)(c->cursor - b->text);
  memmove(b->text, c->cursor, keep * sizeof(WCHAR));
  if (keep > b->capacity / 2) {
    size_t grown = b->capacity * 2;
    auto* text = (WCHAR*)vm_mem_realloc(c->heap, b->text, (grown + 1) * sizeof(WCHAR), c->group);
    if (!text) return GF_IMPORT_NO_MEMORY;
    b->text = text;
    b->capacity = grown;
  }
  size_t room = (b->capacity - keep) * sizeof(WCHAR);
  uint32_t count = b->left < room ? b->left & ~1u : (uint32_t)room;
  if (!read_units(b, b->text + keep, count)) return GF_IMPORT_SHORT_READ;
  size_t units = count / sizeof(WCHAR);
  /* the text is read up to its first zero character: one inside the file would end the
     import there, the rows after it unread, so such a file is refused */
  if (units_hold(b->text + keep, units, 0)) return GF_IMPORT_SHORT_READ;
  b->filled = keep + units;
  b->text[b->filled] = 0;
  if (b->left == 1) b->left = 0;          /* an odd last byte is no character */
  c->cursor = b->text;
  /* what lets a row without quotes be known whole without reading it twice */
  b->quotes = units_hold(b->text, b->filled, u'"');
  b->last_line_end = nullptr;
  for (size_t i = b->filled; i-- > 0;)
    if (b->filled - i > GF_IMPORT_LOOKAHEAD && at_line_end(b->text[i])) {
      b->last_line_end = b->text + i;
      break;
    }
  return 0;
}

/* The end of the row at p when it lies before end with its lookahead, else NULL. quoted:
 * items that begin with a quote run to their closing quote, as gfImportGetItem reads them;
 * otherwise the row is the line, as gfImportSkipToFirstRow skips it. */
static const WCHAR* row_end(const WCHAR* p, const WCHAR* end, WCHAR separator, bool quoted) {
  while (p < end) {
    if (quoted && *p == u'"') {           /* to the quote that is not doubled */
      for (p++; p < end; p++)
        if (*p == u'"') {
          if (p + 1 >= end) return nullptr;
          if (p[1] != u'"') break;
          p++;
        }
      if (p >= end) return nullptr;
      p++;
    }
    while (p < end && !at_line_end(*p) && *p != separator) p++;
    if (p >= end) return nullptr;
    if (*p != separator) return end - p > GF_IMPORT_LOOKAHEAD ? p : nullptr;
    p++;
  }
  return nullptr;
}

/* Whether a whole row lies in the text from the cursor on. In a text without quotes a row
 * is its line, whole when a line end with its lookahead follows: the block's last one
 * tells without reading the row. */
static bool row_held(GFImportContext* c, bool quoted) {
  GFTextBlocks* b = blocks_of(c);
  if (!b->quotes && b->last_line_end && c->cursor <= b->last_line_end) return true;
  return row_end(c->cursor, b->text + b->filled, c->separator, quoted) != nullptr;
}

/* Makes sure a whole row lies in the text from the cursor on (everything, at the end of the
 * file): 0, or what reading a block answered. */
static int hold_row(GFImportContext* c, bool quoted) {
  GFTextBlocks* b = blocks_of(c);
  while (b->left > 0 && !row_held(c, quoted))
    if (int read = read_block(c)) return read;
  return 0;
}

/* Opens the file and reads its byte-order mark: 0, -5 when it cannot be opened, -2 when it
 * is empty, -7 when it is short or has no mark FF FE (UTF-16LE). */
static int open_text_file(GFImportContext* c) {
  GFTextBlocks* b = blocks_of(c);
  if (!vm_file_open(c->heap, 0, &b->file, c->source, 0)) return GF_IMPORT_NOT_OPENED;
  uint32_t size = vm_file_size(&b->file);
  if (size == 0) return GF_IMPORT_EMPTY;
  uint8_t mark[2];
  b->left = size;
  if (size < 2 || !read_units(b, (WCHAR*)mark, 2) || mark[0] != 0xFF || mark[1] != 0xFE) return GF_IMPORT_SHORT_READ;
  return 0;
}

/* A file holding a zero character is refused before any row is read from it, as a text
 * would end at the zero: the file is read through once, a block at a time, and opened
 * again. 0, or what reading and opening answered. */
static int refuse_zero_characters(GFImportContext* c) {
  GFTextBlocks* b = blocks_of(c);
  while (b->left > 0) {
    c->cursor = b->text + b->filled;      /* nothing kept: every block read over the last */
    if (int read = read_block(c)) return read;
  }
  vm_file_close(&b->file, 0);
  b->filled = 0;
  b->text[0] = 0;
  b->last_line_end = nullptr;
  c->cursor = b->text;
  return open_text_file(c);
}

/* Opens the file, refuses one with a zero character and passes the lines before the first
 * row: 0 or a failure (txt_import_begin then frees what was taken). */
static int begin_text_file(GFImportContext* c) {
  auto* b = (GFTextBlocks*)vm_mem_alloc(c->heap, sizeof(GFTextBlocks), c->group);
  if (!b) return GF_IMPORT_NO_MEMORY;
  *b = GFTextBlocks{};
  c->buffer = b;
  if (int opened = open_text_file(c)) return opened;
  b->capacity = GF_IMPORT_BLOCK / sizeof(WCHAR);
  b->text = (WCHAR*)vm_mem_alloc(c->heap, (b->capacity + 1) * sizeof(WCHAR), c->group);
  if (!b->text) return GF_IMPORT_NO_MEMORY;
  b->text[0] = 0;
  c->cursor = b->text;
  if (int zero = refuse_zero_characters(c)) return zero;
  for (int32_t n = 1; n < c->first_row; n++) {   /* the lines before the first row */
    if (int held = hold_row(c, false)) return held;
    if (!*c->cursor) break;               /* as gfImportSkipToFirstRow passes them */
    while (!at_line_end(*c->cursor)) c->cursor++;
    pass_line_end(c);
  }
  if (int held = hold_row(c, true)) return held;
  return row_remains(c->cursor);
}

int txt_import_begin(GFImportContext* c) {
  c->next_row = txt_import_next_row;
  c->get_item = gfImportGetItem;
  int begun = begin_text_file(c);
  if (begun) txt_import_end(c);           /* an import that does not begin is not ended */
  return begun;
}

int txt_import_next_row(GFImportContext* c) {
  while (!at_line_end(*c->cursor)) c->cursor++;
  if (!*c->cursor) return GF_IMPORT_END;
  pass_line_end(c);
  if (int held = hold_row(c, true)) return held;
  return *c->cursor ? 0 : GF_IMPORT_END;
}

int txt_import_get_item(GFImportContext* c) { return gfImportGetItem(c); }

int txt_import_end(GFImportContext* c) {
  if (GFTextBlocks* b = blocks_of(c)) {
    if (b->file.handle) vm_file_close(&b->file, 0);
    vm_mem_free(c->heap, b->text);
    vm_mem_free(c->heap, b);
  }
  c->buffer = nullptr;
  return 0;
}

/* ---- The context --------------------------------------------------------------------------- */

/* Lower-cased text after the last "." of a file name's last part (a dot in a folder's name
 * is not an extension); false when it has none. */
static bool extension_is_csv(const WCHAR* name, bool* csv) {
  const WCHAR* dot = nullptr;
  for (const WCHAR* p = name; p && *p; p++)
    if (*p == u'.') dot = p;
    else if (*p == u'/' || *p == u'\\') dot = nullptr;
  if (!dot) return false;
  *csv = lstrcmpiW(dot + 1, u"csv") == 0;
  return true;
}

/* Fills the context and picks the source's operations; 0, or -3, -4, -5, -8. */
static int fill_context(GFImportContext* c, VM_HEAP heap, HWND window, VM_GROUP group,
                        const GFImportRequest* request, GFTable* table) {
  *c = GFImportContext{};
  c->heap = heap;
  c->group = group;
  c->window = window;
  c->source = request->text;
  c->flags = request->flags;
  c->first_row = request->first_row < 1 ? 1 : request->first_row;
  c->last_row = request->last_row < 1 ? INT32_MAX : request->last_row;
  c->first_target = request->first_target < 1 ? 1 : request->first_target;
  c->first_source = request->first_source < 1 ? 1 : request->first_source;
  c->last_source = request->last_source;
  c->separator = (c->flags & GF_IMPORT_COMMA) ? u',' : u'\t';
  if (c->flags & GF_IMPORT_FILE_BY_NAME) {
    bool csv = false;
    if (!extension_is_csv(c->source, &csv)) return GF_IMPORT_NO_EXTENSION;
    if (csv) c->separator = u',';
  }
  /* the column count counts the row-header column */
  int32_t most = c->first_source + table->column_count - c->first_target;
  if (c->last_source < 1 || c->last_source >= most) c->last_source = most - 1;
  if (c->last_source < c->first_source) return GF_IMPORT_BAD_COLUMNS;
  c->text_next_row = gfImportNextRow;
  c->text_get_item = gfImportGetItem;
  c->text_skip = gfImportSkipToFirstRow;
  c->text_end = nothing_to_end;
  c->next_row = gfImportNextRow;
  c->get_item = gfImportGetItem;
  if (c->flags & GF_IMPORT_CLIPBOARD) {
    c->begin = clipboard_begin;
    c->end = free_buffer;
  } else if (c->flags & GF_IMPORT_STRING) {
    if (!c->source) return GF_IMPORT_REFUSED;
    c->cursor = c->source;
    c->begin = gfImportSkipToFirstRow;
    c->end = nothing_to_end;
  } else if (c->flags & (GF_IMPORT_FILE_BY_NAME | GF_IMPORT_FILE)) {
    if (!c->source) return GF_IMPORT_NOT_OPENED;
    c->begin = txt_import_begin;
    c->next_row = txt_import_next_row;
    c->get_item = txt_import_get_item;
    c->end = txt_import_end;
  } else {
    return GF_IMPORT_REFUSED;
  }
  return 0;
}

int gfImportInit(GFImportContext* c, VM_HEAP heap, HWND window, VM_GROUP group,
                 const GFImportRequest* request, GFTable* table) {
  int filled = fill_context(c, heap, window, group, request, table);
  return filled ? filled : c->begin(c);
}

const GFImportSource gfDbaseImport = {dbf_import_begin, dbf_import_next_row, dbf_import_get_item,
                                      dbf_import_end};

/* ---- Rows ---------------------------------------------------------------------------------- */

/* A column import fills: not computed, no blob, bound. */
static bool importable(const GFColumn* column) {
  return !column->compute && column->type != GF_TYPE_BLOB && !(column->flags & GF_COL_UNBOUND);
}

/* Asks whether the import goes on past a refused value: true for Yes. */
#define SKIP_ROW 2                        /* a value refused: the row is left out */

static bool continue_after_refusal(GFControl* control) {
  if (gfControlQuiet(control)) return false;
  WCHAR* text = gfLoadMessage(control->heap, 0, GF_MSG_IMPORT_VALIDATION);
  WCHAR* title = control->message_title && *control->message_title
                     ? nullptr : gfLoadMessage(control->heap, 0, GF_MSG_GRIDFORM_ERROR);
  int answer = MessageBoxW(nullptr, text ? text : u"", title ? title : control->message_title,
                           MB_YESNO | MB_ICONQUESTION);
  if (text) vm_mem_free(control->heap, text);
  if (title) vm_mem_free(control->heap, title);
  return answer == IDYES;
}

/* Takes the item (c->item, handed over) into column of row: 0; 1 when the value was
 * refused and the import ends; SKIP_ROW when it was refused and the import goes on without
 * the row; or a negative failure. */
static int take_item(GFControl* control, GFImportContext* c, int32_t row, int column, bool query) {
  GFTable* table = control->table;
  GFColumn* col = &table->columns[column];
  WCHAR* text = c->item;
  c->item = nullptr;
  if (!*text) {                           /* empty: the column keeps its initial value */
    vm_mem_free(control->heap, text);
    return 0;
  }
  if (c->item_date[0] && (col->type == GF_TYPE_DATE || col->type == GF_TYPE_DATETIME)) {
    vm_mem_free(control->heap, text);     /* a dBASE date: the form the date reader takes */
    text = vm_mem_strdup(control->heap, c->item_date, 0);
    if (!text) return GF_IMPORT_NO_MEMORY;
  }
  int32_t saved_row = table->current_row;
  table->current_row = row;
  bool null_code = false;
  if (col->code_table) {
    try {
      text = gfCodeTableDataValue(control, text, col);
    } catch (const GFUnwind& unwind) {    /* out of memory: the import ends with its code */
      if (unwind.code != GF_MSG_OUT_OF_MEMORY) throw;
      table->current_row = saved_row;
      return GF_IMPORT_NO_MEMORY;
    }
    null_code = !text;
  }
  int result = 0;
  if (query) {
    try {                                 /* a cell out of memory: the criteria are not whole */
      if (text) (void)gfAcceptCriteriaText(control, text, column, row);   /* takes a refused text as typed */
    } catch (const GFUnwind& unwind) {
      if (unwind.code != GF_MSG_OUT_OF_MEMORY) throw;
      result = GF_IMPORT_NO_MEMORY;
    }
  } else if (null_code) {
    result = gfRowChangeValue(control, row, column, nullptr) ? GF_IMPORT_NO_MEMORY : 0;
  } else {
    int valid = 1;
    void* value = gfValidateItemText(control, text, row, column, -1, &valid);
    if (valid < 0) result = GF_IMPORT_NO_MEMORY;
    else if (!valid) result = continue_after_refusal(control) ? (query ? 0 : SKIP_ROW) : 1;
    else if (value && gfRowChangeValue(control, row, column, value)) result = GF_IMPORT_NO_MEMORY;
  }
  table->current_row = saved_row;
  return result;
}

/* Reads one source row into row: 0 done, 1 refused (import ends with -4), SKIP_ROW refused
 * and left out (the rest of the source row is read past), or a failure. */
static int import_row(GFControl* control, GFImportContext* c, int32_t row, bool query) {
  GFTable* table = control->table;
  for (int k = 1; k < c->first_source; k++) {
    int got = c->get_item(c);
    if (got == GF_IMPORT_ROW_END) break;
    if (got != 0) return got;
  }
  int target = c->first_target;
  for (int k = c->first_source; k <= c->last_source; k++) {
    while (target < table->column_count && !importable(&table->columns[target])) target++;
    if (target >= table->column_count) break;
    int got = c->get_item(c);
    if (got == GF_IMPORT_ROW_END) break;
    if (got != 0) return got;
    int taken = take_item(control, c, row, target++, query);
    if (taken == SKIP_ROW) {
      for (int rest = c->get_item(c); rest == 0; rest = c->get_item(c)) {   /* the row's other items */
        vm_mem_free(c->heap, c->item);
        c->item = nullptr;
      }
      return SKIP_ROW;
    }
    if (taken) return taken;
  }
  return 0;
}

/* Takes out the new row a failure left part filled and frees it; the rows are held while
 * an import runs, so it is still the last row. Shared rows belong to the group's primary. */
static void drop_row(GFControl* control, int32_t row) {
  GFControl* owner = gfSharePrimary(control);
  if (!owner) owner = control;
  GFTable* table = owner->table;
  GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  gfFreeRowRange(owner, primary->rows, row, row);
  memmove(primary->rows + row, primary->rows + row + 1, sizeof(GFRow*) * (size_t)(primary->count - row - 1));
  primary->rows[--primary->count] = nullptr;
  gfShareSync(table);
}

int gfImportRows(GFControl* control, const GFImportRequest* request) {
  return gfImportRowsFrom(control, request, nullptr);
}

int gfImportRowsFrom(GFControl* control, const GFImportRequest* request, const GFImportSource* source) {
  if (!control || !control->table) return GF_IMPORT_REFUSED;
  GFImportRequest* asked = nullptr;       /* a request the dialog made, freed at the end */
  if (!request && !(request = asked = gfImportFileDialog(control))) return 0;
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  ShowCursor(TRUE);
  gfAcceptItemText(control, nullptr);
  GFRowsHold hold(control);               /* the validation events may call back */
  GFNumberSeparatorsHold separators;      /* every number text read under one setting */
  GFTable* table = control->table;
  GFControlState* state = gfControlState(control);
  HWND window = state ? state->window : nullptr;
  GFImportContext c;
  int answer = fill_context(&c, control->heap, window, 0, request, table);
  if (answer == 0 && source) {
    c.begin = source->begin;
    c.next_row = source->next_row;
    c.get_item = source->get_item;
    c.end = source->end;
  }
  if (answer == 0) answer = c.begin(&c);
  if (answer == 0) {
    bool query = (control->flags_a & GF_FA_QUERYMODE) != 0;
    bool was_empty = table->buffers[GF_PRIMARY].count == 0;
    int32_t count = 0, skipped = 0;
    for (int32_t r = c.first_row; answer == 0 && r <= c.last_row; r++) {
      int32_t row = query ? count : gfRowInitialValues(control, true);
      if (row < 0 || row >= table->buffers[GF_PRIMARY].count) {
        if (!query) answer = GF_IMPORT_NO_MEMORY;
        break;
      }
      int got = import_row(control, &c, row, query);
      if ((got < 0 || got == SKIP_ROW) && !query) {
        drop_row(control, row);           /* a row is imported whole or not at all */
      } else if (!query) {
        table->buffers[GF_PRIMARY].rows[row]->header.status |= GF_ROW_NEW | GF_ROW_MODIFIED;
        gfPackRow(control, row);          /* its values into one block, as fetched rows */
      }
      if (got == 1) answer = GF_IMPORT_REFUSED;
      else if (got == SKIP_ROW) skipped++;
      else if (got != 0) answer = got;
      else count++;
      if (answer == 0 && r < c.last_row) {
        int next = c.next_row(&c);
        if (next == GF_IMPORT_END) break;
        if (next != 0) answer = next;
      }
    }
    c.end(&c);
    if (c.item) vm_mem_free(c.heap, c.item);
    table->import_skipped = skipped;
    if (!query) {
      gfShareSync(table);
      gfRowsChanged(control, GF_ROWS_LOADED);
      if (control->flags_a & GF_FA_HAS_GRAPH) gfDestroyAllGraphs(control);
    }
    if (window && gfWindowState(control)) {
      gfLayoutRows(control, nullptr);      /* the new rows get their places (and pages) */
      gfComputeVisibleRows(control);
      gfUpdateScrollBars(control);
      gfInvalidate(control, nullptr, TRUE);
      if (was_empty && table->buffers[GF_PRIMARY].count > 0) gfEditorPlace(control, 0, 0, 0);
      UpdateWindow(window);
    }
    if (answer == 0) answer = count;
  }
  gfImportRequestFree(control, asked);
  ShowCursor(FALSE);
  SetCursor(previous);
  return answer;
}

/* ---- A report's criteria ---------------------------------------------------------------- */

/* Runs one Modify statement on the control: 0 done, 1 refused (its error text freed). */
static int modify(GFControl* control, const WCHAR* statement) {
  WCHAR* error = nullptr;
  int refused = gfModifyScriptStatement(control, statement, &error);
  if (error) vm_mem_free(control->heap, error);
  return refused;
}

/* The criteria a report gives its child (GFNestedCriteriaFn): the text's lines become the
 * criteria rows, its TAB-separated items the cells from the first column on, each parsed as
 * if typed; a cell that does not parse stays empty. Criteria refused leave the child none:
 * applied in part, it would retrieve rows the criteria leave out. */
static int apply_report_criteria(GFControl* child, const WCHAR* criteria) {
  if (modify(child, u"gridform.querymode=yes")) return 1;
  GFImportRequest request{};
  request.text = criteria;
  request.flags = GF_IMPORT_STRING;
  request.last_row = GF_QUERY_ROWS;       /* no more lines than there are criteria rows */
  int imported = gfImportRows(child, &request);
  int refused = modify(child, u"gridform.querymode=no");
  if (imported == GF_IMPORT_NO_MEMORY) refused = 1;   /* not read whole */
  if (refused && gfControlAlive(child)) gfQueryStateFree(child);
  return refused;
}

/* ---- Seam ------------------------------------------------------------------------------- */

static intptr_t import_message(GFControl* control, const void* request) {
  return gfImportRows(control, (const GFImportRequest*)request);
}

void gfInstallImportSeam(void) {
  GFWindowSeam seam = *gfGetWindowSeam();
  seam.import_rows = import_message;
  gfSetWindowSeam(&seam);
  gfSetNestedCriteriaHook(apply_report_criteria);
}
