/* describe.cpp - the Describe language: the item loop that splits a request and finds the
 * target of each item, the evaluate item, the answer forms every reader uses and the
 * exports gfDescribe, gfStgFree and gfSyntaxFree. What each target answers is in
 * describe_objects.cpp, describe_column.cpp and describe_gridform.cpp. */
#include <float.h>

#include "model/events.h"
#include "data/groups.h"
#include "props/describe_internal.h"
#include "syntax/attr_tables.h"
#include "syntax/syntax.h"

/* The aggregates of an evaluate item go into the control's lists (an equal one already
 * there is shared) and the results are brought up to date before the item is evaluated. */
static GFExprNode* bind_for_evaluate(GFControl* control, GFExprNode* tree) {
  tree = gfExprBindAggregates(control, tree);
  if (tree) gfRecalcAfterModify(control);
  return tree;
}
GFDescribeAggregateFn gfDescribeAggregates = bind_for_evaluate;

/* DESCRIBE() in expressions reaches gfDescribeRun through the expression layer's seam. */
void gfInstallDescribeSeam(void) { gfExprDescribe = gfDescribeRun; }

/* ---- Answer forms ------------------------------------------------------------------- */

static void put(GFDescribeContext* d, const WCHAR* text) {
  gfTextAppend(d->out_heap, d->out_group, &d->text, &d->capacity, &d->length, text);
}

static void put_char(GFDescribeContext* d, WCHAR c) {
  gfTextAppendChar(d->out_heap, d->out_group, &d->text, &d->capacity, &d->length, c);
}

/* Something was appended before in this run (an empty text included): an LF first. */
void gfAnswerSeparator(GFDescribeContext* d) {
  if (d->capacity != 0) put_char(d, u'\n');
}

/* The first append of a run leaves a mark even for an empty text (an empty append makes
 * the text), so that the next answer is separated from it. */
static void start_text(GFDescribeContext* d) {
  if (d->capacity == 0) put(d, u"");
}

void gfAnswerRaw(GFDescribeContext* d, const WCHAR* text) {
  if (text && *text) put(d, text);
  else start_text(d);
}

void gfAnswerText(GFDescribeContext* d, const WCHAR* text) {
  gfAnswerSeparator(d);
  gfAnswerRaw(d, text);
}

void gfAnswerNumber(GFDescribeContext* d, int32_t value) {
  WCHAR digits[16];
  qx_snprintfW(digits, 16, u"%ld", value);
  gfAnswerText(d, digits);
}

void gfAnswerYesNo(GFDescribeContext* d, int value) { gfAnswerText(d, value ? u"yes" : u"no"); }

void gfAnswerFlag(GFDescribeContext* d, int value) { gfAnswerText(d, value ? u"1" : u"0"); }

/* Whether an attribute's text must be quoted to read back as one answer. */
static bool needs_quotes(const WCHAR* text) {
  if (*text == u'"') return true;
  for (const WCHAR* p = text; *p; p++)
    if (*p == u'?' || *p == u'!' || *p == u'\t' || *p == u'\n') return true;
  return false;
}

void gfAnswerAttr(GFDescribeContext* d, const GFAttrValue* root) {
  const WCHAR* text = root ? root->source : nullptr;
  if (!text) {
    gfAnswerText(d, u"?");
    return;
  }
  if (!needs_quotes(text)) {
    gfAnswerText(d, text);
    return;
  }
  gfAnswerSeparator(d);
  put_char(d, u'"');
  for (const WCHAR* p = text; *p; p++) {
    if (*p == u'"') put_char(d, u'~');
    put_char(d, *p);
  }
  put_char(d, u'"');
}

void gfAnswerEscaped(GFDescribeContext* d, const WCHAR* text) {
  WCHAR* escaped = gfSyntaxEscape(d, text);
  if (!escaped) {
    d->capacity = GF_TEXT_FAILED;
    return;
  }
  gfAnswerText(d, escaped);
  vm_mem_free(d->scratch_heap, escaped);
}

void gfDescribeAttrNames(GFDescribeContext* d, const GFKeywordEntry* table, int16_t count,
                         int first) {
  if (first) gfAnswerSeparator(d);
  start_text(d);
  for (int16_t i = 0; i < count; i++) {
    if (!table[i].listed) continue;
    if (i != 0 || !first) put_char(d, u'\t');
    WCHAR word[GF_DESCRIBE_NAME_MAX + 1];
    lstrcpynW(word, table[i].keyword, GF_DESCRIBE_NAME_MAX + 1);
    put(d, CharLowerW(word));
  }
}

/* ---- Descriptor rows by name ---------------------------------------------------------- */

/* The edit-style settings groups of a column belong to one style each: a group is
 * searched only when the column has that style. */
static bool group_applies(const GFAttrDesc* row, const void* record) {
  if (row->hook != GF_AH_EDIT_STYLE) return true;
  const GFEditStyleDesc* style = gfEditStyleOf(((const GFColumnObject*)record)->edit_style);
  return style && style->settings && row->rows == style->settings->rows;
}

const GFAttrDesc* gfDescribeFindRow(const GFAttrTable* table, const void* record,
                                    const WCHAR* name, const void** at) {
  for (int16_t i = 0; i < table->count; i++) {
    const GFAttrDesc* row = &table->rows[i];
    if (row->rows && (row->store == GF_AS_INLINE || row->store == GF_AS_RECORD)) {
      const GFAttrTable group = {row->rows, row->row_count};
      const void* inner = record && group_applies(row, record) ? gfAttrGroupOf(row, record)
                                                                : nullptr;
      const void* found_at = nullptr;
      /* the group's rows are searched even without its record, so that a missing record
         answers "?" instead of failing */
      if (const GFAttrDesc* found = gfDescribeFindRow(&group, inner, name, &found_at)) {
        *at = inner ? found_at : nullptr;
        return found;
      }
      continue;
    }
    /* the first letters first (keywords are ASCII): most rows differ there */
    if (row->name && (row->name[0] | 0x20) == (name[0] | 0x20) && !lstrcmpiW(row->name, name)) {
      *at = record;
      return row;
    }
  }
  return nullptr;
}

/* ---- Target lookup ---------------------------------------------------------------------- */

static GFObject* find_object(GFControl* c, const WCHAR* name) {
  if (c->processing == GF_STYLE_RICHTEXT) return gfRteFindObject(c, name);
  if (!c->object_index) gfRebuildObjectIndex(c);
  return c->object_index ? (GFObject*)vm_hash_find(c->object_index, name) : nullptr;
}

/* The number of the data-model column of that name (lower case), or 0. */
static int find_column(GFControl* c, const WCHAR* name) {
  if (!c->table) return 0;
  GFExprSymbols* symbols = c->symbols ? c->symbols : gfColumnSymbolTable(c);
  if (!symbols || !symbols->columns) return 0;
  GFSymbolColumn* column = (GFSymbolColumn*)vm_hash_find(symbols->columns, name);
  return column && column->index > 0 && column->index < c->table->column_count ? column->index
                                                                                 : 0;
}

/* Answers an object found by name by its type's reader. */
static int describe_found(GFDescribeContext* d, GFObject* o, const WCHAR* attribute) {
  d->object = o;
  d->column = 0;
  if (o->type == GF_OBJ_COLUMN) {
    d->column = ((GFColumnObject*)o)->column_id;
    return gfDescribeColumn(d, o, attribute, d->column);
  }
  return gfDescribeObject(d, o, attribute);  /* refuses the types it answers none of */
}

/* A target.attribute item (the identifier already lower-cased). */
static int describe_dotted(GFDescribeContext* d, WCHAR* item) {
  WCHAR* dot = item;
  while (*dot && *dot != u'.') dot++;
  *dot = 0;
  const WCHAR* attribute = dot + 1;
  if (!qx_strcmpW(item, u"gridform")) {
    d->object = nullptr;
    d->column = 0;
    return gfDescribeGridform(d, attribute);
  }
  if (GFObject* o = find_object(d->control, item)) return describe_found(d, o, attribute);
  int n = find_column(d->control, item);
  if (!n) return 1;
  d->object = d->control->table->columns[n].object;
  d->column = (int16_t)n;
  return gfDescribeColumn(d, nullptr, attribute, n);
}

/* A #n.attribute item: true when the next token is a column number (*result then holds
 * the reader's answer, 1 when the item is malformed or n is outside the columns). */
static bool describe_column_number(GFDescribeContext* d, int* result) {
  VM_HEAP heap = d->scratch_heap;
  VmToken* number = vm_scan_take(d->scanner, VM_TOK_COLNUM);
  if (!number) return false;
  *result = 1;
  /* digits beyond the range of a column give a number that no table reaches */
  int32_t n = number->length > 6 ? -1 : (int32_t)qx_wtol(number->text);
  vm_token_release(heap, number);
  GFTable* t = d->control->table;
  if (!vm_scan_accept(d->scanner, VM_TOK_DOT) || !t || n < 1 || n >= t->column_count) return true;
  VmToken* word = vm_scan_take(d->scanner, VM_TOK_IDENT);
  if (!word) return true;
  WCHAR attribute[GF_DESCRIBE_NAME_MAX + 1];
  lstrcpynW(attribute, word->text, GF_DESCRIBE_NAME_MAX + 1);
  vm_token_release(heap, word);
  CharLowerW(attribute);
  d->object = t->columns[n].object;
  d->column = (int16_t)n;
  *result = gfDescribeColumn(d, d->object, attribute, n);
  return true;
}

/* ---- The evaluate item ---------------------------------------------------------------- */

static bool take_punct(GFDescribeContext* d, const WCHAR* text) {
  VmToken* t = vm_scan_take(d->scanner, VM_TOK_PUNCT);
  if (!t) return false;
  bool ok = !qx_strcmpW(t->text, text);
  if (ok) vm_token_release(d->scratch_heap, t);
  else vm_scan_unget(d->scanner, t, VM_TOK_PUNCT);
  return ok;
}

/* An integer token, with an optional sign before it; false when there is none. */
static bool take_integer(GFDescribeContext* d, int32_t* out) {
  bool negative = take_punct(d, u"-");
  VmToken* t = vm_scan_take(d->scanner, VM_TOK_INT);
  if (!t) return false;
  /* more digits than a row number has: as far beyond the last row as it goes */
  int32_t n = t->length > 9 ? 999999999 : (int32_t)qx_wtol(t->text);
  vm_token_release(d->scratch_heap, t);
  *out = negative ? -n : n;
  return true;
}

/*
** evaluate('expression', row): compiles the expression for the control, evaluates it for
** the row (clamped to the rows of the primary buffer, counted from 1) and answers its text.
** Fails when the item is malformed, the expression does not compile, the Gridform has no
** rows (no row 0 is read then) or the value is null.
*/
static int describe_evaluate(GFDescribeContext* d) {
  VM_HEAP heap = d->scratch_heap;
  if (!vm_scan_accept(d->scanner, VM_TOK_LPAREN)) return 1;
  VmToken* text = vm_scan_take(d->scanner, VM_TOK_STRING);
  if (!text) return 1;
  int32_t row = 0;
  bool ok = take_punct(d, u",") && take_integer(d, &row) && vm_scan_accept(d->scanner, VM_TOK_RPAREN);
  GFControl* c = d->crosstab ? d->crosstab : d->control;
  GFTable* t = c->table;
  if (!ok || !t || t->buffers[GF_PRIMARY].count < 1) {
    vm_token_release(heap, text);
    return 1;
  }
  GFAttrValue* root = gfCompileExpr(c, text->text, GF_ATTR_ANY);
  vm_token_release(heap, text);
  if (!root) return 1;
  if (root->kind == GF_ATTR_NUMBER) root->number_constant = DBL_MAX;
  GFExprNode* tree = root;
  if (gfExprNeedsAllRows(root) && gfDescribeAggregates) {
    tree = gfDescribeAggregates(c, root);
    if (!tree) {
      gfExprFree(c, root);
      return 1;
    }
  }
  int32_t count = t->buffers[GF_PRIMARY].count;
  if (row > count) row = count;
  int32_t index = row - 1 < 0 ? 0 : row - 1;
  GFEvalContext ctx = gfEvalRow(c, index);
  WCHAR* value = gfEvalAttrText(&ctx, (GFAttrValue*)tree);
  gfExprFree(c, tree);
  if (!value) return 1;
  gfAnswerText(d, value);
  vm_mem_free(c->heap, value);
  return 0;
}

/* ---- The item loop ------------------------------------------------------------------------ */

/* Answers every item of the request; 0, or 1 after the first failing item (its "!" is
 * appended directly, without an LF). */
static int describe_dispatch(GFDescribeContext* d) {
  VM_HEAP heap = d->scratch_heap;
  int failed = 0;
  while (!failed && !vm_scan_accept(d->scanner, VM_TOK_END)) {
    if (gfTextFailed(d->capacity)) return 1;
    VmToken* word = vm_scan_take(d->scanner, VM_TOK_IDENT);
    if (word) {
      WCHAR item[GF_DESCRIBE_NAME_MAX + 1];
      lstrcpynW(item, word->text, GF_DESCRIBE_NAME_MAX + 1);
      vm_token_release(heap, word);
      CharLowerW(item);
      bool dotted = false;
      for (const WCHAR* p = item; *p; p++) dotted = dotted || *p == u'.';
      if (dotted) failed = describe_dotted(d, item);
      else if (!qx_strcmpW(item, u"evaluate")) failed = describe_evaluate(d);
      else failed = 1;
      continue;
    }
    int result = 1;
    if (describe_column_number(d, &result)) failed = result;
    else failed = 1;
  }
  if (failed) put_char(d, u'!');
  return failed;
}

/* One run over the request for control: the answer text (the caller's), or NULL when
 * memory ran out. */
static WCHAR* run(GFControl* control, const WCHAR* request, VM_GROUP scratch, int* result,
                  GFObject** object, int16_t* column) {
  GFDescribeContext d{};
  d.scratch_heap = d.out_heap = control->heap;
  d.scratch_group = scratch;
  d.out_group = 0;
  d.control = control;
  d.scanner = vm_scan_open(control->heap, scratch, request ? request : u"");
  *result = 1;
  if (!d.scanner) return nullptr;
  *result = describe_dispatch(&d);
  vm_scan_close(d.scanner);
  if (object) *object = d.object;
  if (column) *column = d.column;
  if (gfTextFailed(d.capacity)) {
    vm_mem_free(control->heap, d.text);
    return nullptr;
  }
  if (!d.text) return vm_mem_strdup(control->heap, u"", 0);
  return d.text;
}

WCHAR* gfDescribeRun(GFControl* control, const WCHAR* request) {
  if (!control) return nullptr;
  VM_GROUP group = vm_memgroup_new(control->heap);
  if (!group) return nullptr;
  vm_memgroup_set_name(control->heap, group, u"Get_Describe");
  int result = 0;
  WCHAR* answer = run(control, request, group, &result, nullptr, nullptr);
  vm_memgroup_free(control->heap, group);
  return answer;
}

WCHAR* gfDescribeResolve(GFControl* control, const WCHAR* request, int* result,
                         GFObject** object, int16_t* column) {
  *result = 1;
  if (object) *object = nullptr;
  if (column) *column = 0;
  if (!control) return nullptr;
  return run(control, request, 0, result, object, column);
}

/* ---- Exports ------------------------------------------------------------------------------- */

extern "C" {

/* The answer to a request for the Gridform of a window, in the control's heap (the caller
 * frees it with gfStgFree); NULL for a window without a Gridform. */
WCHAR* gfDescribe(HWND window, const WCHAR* request) {
  GFControl* control = window ? gfControlFromWindow(window) : nullptr;
  if (!control) return nullptr;
  try {
    return gfDescribeRun(control, request);
  } catch (const GFUnwind&) {
    return nullptr;
  }
}

/* Frees a text the engine handed out in a control's heap (a Describe answer). */
void gfStgFree(HWND window, WCHAR* text) {
  GFControl* control = window ? gfControlFromWindow(window) : nullptr;
  if (control && text) vm_mem_free(control->heap, text);
}

/* Frees a text of the syntax generators in the heap given. */
void gfSyntaxFree(VM_HEAP heap, WCHAR* text) {
  if (heap && text) vm_mem_free(heap, text);
}

}
