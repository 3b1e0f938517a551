/* modify.cpp - the Modify language: the statement loop over name.attribute = value
 * statements, the value readers every setter uses, the error text, the steps that run after
 * the statements (recalculation, label replicas, layout and redraw) and the exports gfModify
 * and the script object's assignment hook. What each target takes is in modify_objects.cpp,
 * modify_column.cpp and modify_gridform.cpp; the shared handlers in modify_shared.cpp. */
#include <new>
#include <string>
#include <vector>

#include "data/groups.h"
#include "data/reports.h"
#include "edit/edit.h"
#include "model/events.h"
#include "props/modify.h"
#include "view/grid.h"
#include "view/report_layout.h"
#include "view/view.h"

/* ---- Tokens ----------------------------------------------------------------------------------- */

int gfModifyAcceptPunct(GFModifyContext* m, const WCHAR* text) {
  VmToken* t = vm_scan_take(m->scanner, VM_TOK_PUNCT);
  if (!t) return 0;
  if (qx_strcmpW(t->text, text)) {
    vm_scan_unget(m->scanner, t, VM_TOK_PUNCT);
    return 0;
  }
  vm_token_release(m->heap, t);
  return 1;
}

int gfModifyExpectEquals(GFModifyContext* m) { return gfModifyAcceptPunct(m, u"=") ? 0 : 1; }

/* The text of the next token of kind, taken; false (nothing taken) when another comes. */
static bool take_text(GFModifyContext* m, int kind, std::u16string* out) {
  VmToken* t = vm_scan_take(m->scanner, kind);
  if (!t) return false;
  out->assign(t->text, (size_t)t->length);
  vm_token_release(m->heap, t);
  return true;
}

WCHAR* gfModifyReadWord(GFModifyContext* m) {
  std::u16string text;
  if (!take_text(m, VM_TOK_IDENT, &text) && !take_text(m, VM_TOK_STRING, &text)) return nullptr;
  return vm_mem_strdup(m->heap, text.c_str(), m->group);
}

WCHAR* gfModifyReadString(GFModifyContext* m) {
  std::u16string text;
  if (!take_text(m, VM_TOK_STRING, &text)) return nullptr;
  return vm_mem_strdup(m->heap, text.c_str(), 0);
}

/* Whether an identifier can begin a statement: an object or column name with its attribute
 * path (the scanner takes the dots into the word) or a verb. */
static bool begins_statement(const VmToken* word) {
  for (int32_t i = 0; i < word->length; i++)
    if (word->text[i] == u'.') return true;
  return gfKeywordLookup(word->text, gfKwModifyCommands, gfKwModifyCommandsCount) >= 0;
}

/* Takes a value that no reader took: a literal, a signed number or a word that cannot
 * begin a statement; anything else stays. */
static void skip_value(GFModifyContext* m) {
  if (VmToken* sign = vm_scan_take(m->scanner, VM_TOK_PUNCT)) {
    if (qx_strcmpW(sign->text, u"-") && qx_strcmpW(sign->text, u"+")) {
      vm_scan_unget(m->scanner, sign, VM_TOK_PUNCT);
      return;
    }
    vm_token_release(m->heap, sign);
  }
  switch (vm_scan_peek(m->scanner)) {
    case VM_TOK_INT: case VM_TOK_NUMBER: case VM_TOK_STRING:
    case VM_TOK_DATE: case VM_TOK_TIME: case VM_TOK_DATETIME:
      vm_token_release(m->heap, vm_scan_take(m->scanner, VM_TOK_ANY));
      return;
    case VM_TOK_IDENT: {
      VmToken* word = vm_scan_take(m->scanner, VM_TOK_IDENT);
      if (word && begins_statement(word)) vm_scan_unget(m->scanner, word, VM_TOK_IDENT);
      else vm_token_release(m->heap, word);
      return;
    }
    default: return;
  }
}

int gfModifyLetPass(GFModifyContext* m, int16_t id) {
  if (vm_scan_offset(m->scanner) == m->value_offset) skip_value(m);
  std::u16string note = u"gridform.";
  for (int16_t i = 0; i < gfKwGridformCount; i++)
    if (gfKwGridform[i].id == id) {
      note += gfKwGridform[i].keyword;
      break;
    }
  note += u": the value does not read or lies outside its range; the setting stays";
  CharLowerW(note.data());
  gfNote(m->definition, note.c_str());
  return 0;
}

void gfModifyTouchColumn(GFModifyContext* m, GFObject* object) {
  if (!object || object->type != GF_OBJ_COLUMN) return;
  for (GFObject* o : m->touched)
    if (o == object) return;
  m->touched.push_back(object);
}

/* ---- Value readers ---------------------------------------------------------------------------- */

/* TRUE, YES -> 1; FALSE, NO -> 0; -1 for any other word. */
static int boolean_word(const WCHAR* word) {
  return gfKeywordLookup(word, gfKwBooleans, gfKwBooleansCount);
}

GFAttrValue* gfModifyReadValue(GFModifyContext* m, int* failed, int kind, int unit) {
  std::u16string text;
  bool have = false;
  bool numeric = kind == GF_ATTR_NUMBER || kind == GF_ATTR_INT;
  if (numeric) {
    bool negative = gfModifyAcceptPunct(m, u"-");
    std::u16string digits;
    have = take_text(m, VM_TOK_INT, &digits) ||
           (kind == GF_ATTR_NUMBER && take_text(m, VM_TOK_NUMBER, &digits));
    if (negative && !have) {
      *failed = 1;
      return nullptr;
    }
    if (have) text = (negative ? u"-" : u"") + digits;
  }
  if (!have) have = take_text(m, VM_TOK_STRING, &text);
  if (!have && numeric) {
    std::u16string word;
    if (take_text(m, VM_TOK_IDENT, &word)) {
      int value = boolean_word(word.c_str());
      if (value >= 0) {
        text = value ? u"1" : u"0";
        have = true;
      }
    }
  }
  if (!have || !m->symbols) {
    *failed = 1;
    return nullptr;
  }
  if (kind == GF_ATTR_STRING && text.empty()) return nullptr;  /* '' clears it, as "" reads */
  if (kind == GF_ATTR_INT && !gfIntConstantFits(text.c_str())) {
    *failed = 1;
    return nullptr;
  }
  WCHAR message[GF_EXPR_ERROR_SIZE] = {0};
  m->symbols->text = text.c_str();
  GFAttrValue* value = gfCompileAttr(m->symbols, kind, kind != GF_ATTR_ANY, message);
  m->symbols->text = nullptr;
  if (!value) {
    *failed = 1;
    return nullptr;
  }
  if (kind == GF_ATTR_INT) value->unit = (int16_t)unit;
  if (kind != GF_ATTR_ANY && value->expression) m->definition->flags_a |= GF_FA_HAS_EXPRESSIONS;
  return value;
}

/* Decimal digits with an optional sign, the whole text; false for anything else (and for
 * more digits than 32 bits hold). */
static bool parse_int(const WCHAR* p, int32_t* out) {
  bool negative = *p == u'-';
  if (*p == u'-' || *p == u'+') p++;
  if (!*p) return false;
  int64_t n = 0;
  for (; *p; p++) {
    if (*p < u'0' || *p > u'9') return false;
    n = n * 10 + (*p - u'0');
    if (n > 2147483648LL) return false;
  }
  if (negative) n = -n;
  if (n > INT32_MAX) return false;
  *out = (int32_t)n;
  return true;
}

int gfModifyReadInt(GFModifyContext* m, int32_t* out) {
  bool negative = false;
  if (VmToken* sign = vm_scan_take(m->scanner, VM_TOK_PUNCT)) {
    negative = !qx_strcmpW(sign->text, u"-");
    if (!negative && qx_strcmpW(sign->text, u"+")) {
      vm_scan_unget(m->scanner, sign, VM_TOK_PUNCT);
      return 1;
    }
    vm_token_release(m->heap, sign);
  }
  std::u16string text;
  if (take_text(m, VM_TOK_INT, &text))
    return parse_int(((negative ? u"-" : u"") + text).c_str(), out) ? 0 : 1;
  int32_t n = 0;
  if (!take_text(m, VM_TOK_STRING, &text) || !parse_int(text.c_str(), &n)) return 1;
  if (negative && n == INT32_MIN) return 1;   /* its negation does not fit */
  *out = negative ? -n : n;
  return 0;
}

int gfModifyReadBool(GFModifyContext* m, int* failed) {
  std::u16string word;
  if (!take_text(m, VM_TOK_IDENT, &word) && !take_text(m, VM_TOK_STRING, &word)) {
    *failed = 1;
    return 0;
  }
  int value = boolean_word(word.c_str());
  if (value < 0) {
    *failed = 1;
    return 0;
  }
  return value;
}

/* ---- Targets ---------------------------------------------------------------------------------- */

static GFObject* find_object(GFControl* c, const WCHAR* name) {
  if (c->processing == GF_STYLE_RICHTEXT) return gfRteFindObject(c, name);
  if (!c->object_index) gfRebuildObjectIndex(c);
  return c->object_index ? (GFObject*)vm_hash_find(c->object_index, name) : nullptr;
}

/* The number of the table column of that name (lower case), or 0. */
static int find_column(GFModifyContext* m, const WCHAR* name) {
  GFTable* t = m->definition->table;
  if (!t || !m->symbols || !m->symbols->columns) return 0;
  GFSymbolColumn* column = (GFSymbolColumn*)vm_hash_find(m->symbols->columns, name);
  return column && column->index > 0 && column->index < t->column_count ? column->index : 0;
}

/* ---- The statement loop ------------------------------------------------------------------------ */

static WCHAR* run(GFControl* control, const WCHAR* text, bool* out_of_memory);

/* *.rest: the rest of the text is run once for every named object, name.rest; errors of
 * those runs are dropped. 1 when the statement starts here (the rest is then consumed). */
static int all_objects(GFModifyContext* m) {
  VmToken* star = vm_scan_take(m->scanner, VM_TOK_PUNCT);
  if (!star) return 0;
  if (qx_strcmpW(star->text, u"*") || vm_scan_peek(m->scanner) != VM_TOK_DOT) {
    vm_scan_unget(m->scanner, star, VM_TOK_PUNCT);
    return 0;
  }
  vm_token_release(m->heap, star);
  vm_scan_accept(m->scanner, VM_TOK_DOT);
  VmToken* rest = vm_scan_take_rest(m->scanner);
  if (!rest) return 0;
  std::u16string tail(rest->text, (size_t)rest->length);
  vm_token_release(m->heap, rest);
  /* the names first: a statement of the rest may change the objects */
  std::vector<std::u16string> names;
  gfForEachObject(m->definition, &names, [](GFControl*, GFObject* o, void* data) {
    if (o->name && !(o->flags & GF_OF_GENERATED))
      ((std::vector<std::u16string>*)data)->push_back(o->name);
    return 0;
  }, 0);
  for (const std::u16string& name : names) {
    std::u16string statement = name + u"." + tail;
    bool out_of_memory = false;
    WCHAR* error = run(m->definition, statement.c_str(), &out_of_memory);
    vm_mem_free(m->definition->heap, error);
    if (out_of_memory) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};  /* not a refusal: the run fails */
  }
  return 1;                               /* the caller ends the loop: the rest is consumed */
}

/* One statement: 0 success, 1 failure. */
static int statement(GFModifyContext* m) {
  VmToken* word = vm_scan_take(m->scanner, VM_TOK_IDENT);
  if (!word) {
    int result = 1;
    if (gfModifyColumnByNumber(m, &result)) return result;
    if (all_objects(m)) {
      m->stop = 1;
      return 0;
    }
    return 1;
  }
  WCHAR item[GF_MODIFY_NAME_MAX + 1];
  lstrcpynW(item, word->text, GF_MODIFY_NAME_MAX + 1);
  vm_token_release(m->heap, word);
  CharLowerW(item);
  WCHAR* dot = item;
  while (*dot && *dot != u'.') dot++;
  if (!*dot) {
    switch (gfKeywordLookup(item, gfKwModifyCommands, gfKwModifyCommandsCount)) {
      case GFKW_MODIFY_CREATE: return gfModifyCreate(m);
      case GFKW_MODIFY_DESTROY: return gfModifyDestroy(m);
      case GFKW_MODIFY_TABLE: return gfModifyTable(m);
      default: return 1;
    }
  }
  *dot = 0;
  const WCHAR* path = dot + 1;
  if (!qx_strcmpW(item, u"gridform")) return gfModifyGridform(m, path);
  GFControl* c = m->definition;
  GFObject* o = find_object(c, item);
  if (!o) {
    int n = find_column(m, item);
    if (!n || gfModifyExpectEquals(m)) return 1;
    return gfModifyColumn(m, nullptr, path, n);
  }
  if (gfModifyExpectEquals(m)) return 1;
  if (c->processing == GF_STYLE_LABEL) m->label_rebuild = 1;
  if (o->type == GF_OBJ_COLUMN) return gfModifyColumn(m, o, path, ((GFColumnObject*)o)->column_id);
  return gfModifyObject(m, o, path);       /* refuses the types Modify takes none of */
}

/* Builds the error text at the scanner's position, in the answer control's heap. The line
 * and column are written as 32-bit numbers: a long one-line text has columns past 32,767. */
static void error_text(GFModifyContext* m) {
  int32_t line = vm_scan_line(m->scanner);
  int32_t column = vm_scan_column(m->scanner);
  WCHAR format[GF_MESSAGE_MAX + 1];
  std::u16string wide;
  if (gfLoadString(GF_MSG_SYNTAX, format, GF_MESSAGE_MAX + 1) == 0) {
    m->error = gfLoadMessage(m->answer->heap, 0, GF_MSG_SYNTAX, line, column);
    return;
  }
  for (const WCHAR* p = format; *p; p++) {   /* each %d of the message becomes a %ld */
    wide.push_back(*p);
    if (*p == u'%' && p[1] == u'd') wide.push_back(u'l');
  }
  WCHAR text[GF_MESSAGE_MAX + 32];
  qx_snprintfW(text, GF_MESSAGE_MAX + 32, wide.c_str(), line, column);
  m->error = vm_mem_strdup(m->answer->heap, text, 0);
}

int gfModifyParse(GFModifyContext* m) {
  while (!m->stop && !vm_scan_accept(m->scanner, VM_TOK_END)) {
    if (statement(m)) {
      error_text(m);
      (void)gfModifyCompleteDropDowns(m);   /* the run fails anyway: how many went back is no matter */
      return 1;
    }
  }
  if (gfModifyCompleteDropDowns(m)) {     /* a drop-down Gridform left without its names */
    error_text(m);
    return 1;
  }
  return 0;
}

/* ---- The current cell under statements that change the tab order -------------------------------- */

/* Every Modify run started, of any control: an accept whose events started one knows that
 * the objects and the table its statement holds may be gone. */
static uint32_t runs_started;

GFObject* gfModifyCurrentItem(GFControl* c) {
  GFTable* t = c->table;
  return t && t->current_row >= 0 && t->current_column >= 0 ? gfTabItemAt(c, t->current_column) : nullptr;
}

int gfModifyAcceptTyped(GFModifyContext* m, GFObject* object) {
  GFControl* c = m->definition;
  GFTable* table = c->table;
  if (!object || !(c->state & GF_ST_EDIT_CHANGED) || gfModifyCurrentItem(c) != object) return 0;
  uint32_t runs = runs_started;
  int accepted = gfAcceptItemText(c, nullptr);
  if (!gfControlAlive(c)) throw GFUnwind{GF_UNWIND_DESTROYED};
  if (runs != runs_started || c->table != table) return 1;   /* its events changed the definition */
  if (!accepted) c->state &= ~GF_ST_EDIT_CHANGED;   /* refused: dropped with the cell */
  return 0;
}

void gfModifyFollowCurrentCell(GFModifyContext* m, GFObject* current) {
  GFControl* c = m->definition;
  GFTable* t = c->table;
  if (!current || !t || t->current_row < 0) return;
  int index = gfTabIndexOf(c, current);
  if (index >= 0) {                       /* still in the order: the same cell, its new index */
    t->current_column = (int16_t)index;
    return;
  }
  c->state &= ~GF_ST_EDIT_CHANGED;        /* what was typed for it is not another cell's */
  c->state |= GF_ST_EDITOR_HIDDEN;        /* its editor goes off; the new cell's is placed */
  gfEditorHide(c);
  int first = gfTabItemAt(c, 0) ? 0 : -1;
  t->current_column = (int16_t)first;     /* the old index may name another item now */
  gfEditorPlace(c, t->current_row, first, 0);
}

/* ---- After the statements ------------------------------------------------------------------------ */

static bool has_window(GFControl* c) {
  GFWindowState* state = gfWindowState(c);
  return state && state->window;
}

/* Recalculation, label replicas, the layout the statements asked for and the redraw. */
static void post_steps(GFModifyContext* m) {
  GFControl* c = m->definition;
  /* the cell editors of the columns whose edit style or look changed, made again (the text
     being typed stays); a drop-down Gridform's child is read again */
  for (GFObject* o : m->touched) {
    GFColumnObject* column = (GFColumnObject*)o;
    gfEditorCreate(c, column, 1);
    if (gfEditCode(column->edit_style) == GF_EDIT_DDGF) gfDdgfRetrieveChildren(c, column);
  }
  if (m->recalculate && c->table) gfRecalcAfterModify(c);
  if (m->label_rebuild && c->processing == GF_STYLE_LABEL) {
    if (!gfLabelSheetFits(c)) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};   /* the old sheet stays */
    gfLabelFreeReplicas(c);
    gfLabelReplicate(c);
    m->full_relayout = 1;
  }
  if (m->grid_rebuild && c->grid_columns) gfSpreadSheetRebuild(c);
  if (!has_window(c)) return;
  GFWindowState* state = gfWindowState(c);
  if (m->relayout_now) {
    gfLayoutBands(c, state->client_width, state->client_height);
    m->full_relayout = 1;
  }
  if (m->full_relayout) {
    gfLayoutRows(c, nullptr);
    gfNestedLayoutRows(c, nullptr);       /* the instances the new pages show */
    gfUpdateScrollBars(c);
    m->scroll_bars = 0;
    gfComputeVisibleRows(c);
    gfInvalidate(c, nullptr, TRUE);
  }
  if (m->scroll_bars) gfUpdateScrollBars(c);
}

/* ---- Runs ---------------------------------------------------------------------------------------- */

/* The answer of a run that memory failed: the text of message 14001 (which gfLoadMessage
 * leaves unmade while memory is short) in the control's heap; NULL only when even that
 * block cannot be had. */
static WCHAR* out_of_memory_text(GFControl* control) {
  WCHAR text[GF_MESSAGE_MAX + 1];
  if (gfLoadString(GF_MSG_OUT_OF_MEMORY, text, GF_MESSAGE_MAX + 1) == 0) lstrcpyW(text, u"Out of Memory!");
  return vm_mem_strdup(control->heap, text, 0);
}

/* A run: its answer, *out_of_memory set when memory failed it (the answer is then the
 * out-of-memory text). */
static WCHAR* run(GFControl* control, const WCHAR* text, bool* out_of_memory) {
  *out_of_memory = true;                  /* until the run gets under way */
  runs_started++;
  size_t failures = vm_failed_allocations();
  GFModifyContext m{};
  m.heap = control->heap;
  m.definition = m.answer = control;
  control->state |= GF_ST_SYNTAX_MODIFIED;
  m.group = vm_memgroup_new(m.heap);
  if (!m.group) return out_of_memory_text(control);
  vm_memgroup_set_name(m.heap, m.group, u"gfModify");
  if (control->table && !control->symbols) gfColumnSymbolTable(control);
  m.symbols = control->symbols;
  m.scanner = vm_scan_open(m.heap, m.group, text ? text : u"");
  m.parse.heap = m.heap;
  m.parse.group = m.group;
  m.parse.scanner = m.scanner;
  m.parse.control = control;
  m.parse.symbols = m.symbols;
  if (!m.scanner) {
    vm_memgroup_free(m.heap, m.group);
    return out_of_memory_text(control);
  }
  /* a failure deep in the statements or in the steps after them (memory for the label
     replicas or the layout) ends the run with its answer; only a control whose window
     died meanwhile goes on unwinding */
  *out_of_memory = false;
  try {
    (void)gfModifyParse(&m);              /* a failure leaves its text in m.error, answered below */
    vm_scan_close(m.scanner);
    m.scanner = nullptr;
    post_steps(&m);
  } catch (const GFUnwind& unwind) {
    if (unwind.code == GF_UNWIND_DESTROYED) {
      if (m.scanner) vm_scan_close(m.scanner);
      vm_memgroup_free(m.heap, m.group);
      throw;
    }
    *out_of_memory = true;
  } catch (const std::bad_alloc&) {
    *out_of_memory = true;
  }
  if (m.scanner) vm_scan_close(m.scanner);
  vm_memgroup_free(m.heap, m.group);
  /* a statement that failed where memory ran out was not refused: memory failed it */
  if (m.error && vm_failed_allocations() != failures) *out_of_memory = true;
  if (*out_of_memory) {
    vm_mem_free(m.answer->heap, m.error);
    return out_of_memory_text(control);
  }
  return m.error;
}

WCHAR* gfModifyRun(GFControl* control, const WCHAR* text) {
  bool out_of_memory;
  return run(control, text, &out_of_memory);
}

/* Whether a Modify run on control works on a nested child's rows: a nested child, unless
 * its parent prints it (printing binds it itself). */
static bool runs_nested(GFControl* control) {
  GFNestedContext* ctx = control->nested;
  return (control->flags_b & GF_FB_NESTED_CHILD) && ctx && ctx->parent && !(ctx->flags & GF_NC_PRINTING);
}

/* Runs text on a nested child bound to the parent row it was last bound for (and every
 * nested control above it to theirs); its parent shows the outcome afterwards. The error
 * text as gfModifyRun answers it; *ran false (NULL answered) when the rows could not be
 * bound, an unwind ended the run, or the child died in it. */
static WCHAR* run_nested(GFControl* control, const WCHAR* text, bool* ran) {
  *ran = false;
  if (gfBindNestedSelf(control) != 0) return nullptr;
  GFControl* parent = control->nested->parent;
  WCHAR* error = nullptr;
  try {
    error = gfModifyRun(control, text);
  } catch (const GFUnwind&) {
    gfNestedUnbindChain(gfControlAlive(control) ? control : parent);
    return nullptr;
  }
  bool alive = gfControlAlive(control);
  if (alive) gfNestedSyncDefinitionToParent(control);
  gfNestedUnbindChain(alive ? control : parent);
  *ran = alive;
  return alive ? error : nullptr;
}

int gfModifyScriptStatement(GFControl* control, const WCHAR* statement, WCHAR** error) {
  if (!runs_nested(control)) {
    *error = gfModifyRun(control, statement);
    return *error ? 1 : 0;
  }
  bool ran;
  *error = run_nested(control, statement, &ran);
  return !ran || *error ? 1 : 0;
}

extern "C" {

/* Runs a Modify text against the Gridform of a window: NULL on success or for a window
 * without a Gridform, else the error text in the control's heap (free it with gfStgFree). */
WCHAR* gfModify(HWND window, const WCHAR* text) {
  GFControl* control = window ? gfControlFromWindow(window) : nullptr;
  if (!control) return nullptr;
  if (runs_nested(control)) {
    bool ran;
    return run_nested(control, text, &ran);
  }
  WCHAR* error = nullptr;
  try {
    error = gfModifyRun(control, text);
  } catch (const GFUnwind&) {
    return nullptr;
  }
  if (gfStillBound(control, window) && !(control->flags_b & GF_FB_DEFER_REPAINT)) UpdateWindow(window);
  return error;
}

}
