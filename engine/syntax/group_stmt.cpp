/* group_stmt.cpp - the group statement: a group level with its BY list, its header and
 * trailer bands and its sort text, linked into the control's group list in level order;
 * and the BY-list reader. */
#include <float.h>
#include <string.h>

#include "data/data.h"
#include "expr/expr.h"
#include "syntax/syntax.h"

#define BY_GROW 5                        /* the BY array grows five entries at a time */

/* The symbol table for compiling group texts (built when the control has none). */
static GFExprSymbols* group_symbols(GFParseContext* context) {
  GFControl* control = context->control;
  if (!control->symbols) gfColumnSymbolTable(control);
  if (control->symbols) context->symbols = control->symbols;
  return control->symbols;
}

/* Compiles a quoted BY item as an expression of any kind; NULL when it does not compile. */
static GFAttrValue* compile_by_expression(GFParseContext* context, VmToken* token) {
  GFExprSymbols* symbols = group_symbols(context);
  if (!symbols) return nullptr;
  symbols->text = token->text;
  WCHAR message[GF_EXPR_ERROR_SIZE];
  GFAttrValue* root = gfCompileAttr(symbols, GF_ATTR_ANY, 0, message);
  symbols->text = nullptr;
  if (root && root->kind == GF_ATTR_NUMBER) root->number_constant = DBL_MAX;  /* no constant */
  return root;
}

/* Reads one BY item: an integer column number 1 .. n or a quoted expression. NULL when
 * neither is there or the item is bad. */
static GFAttrValue* read_by_item(GFParseContext* context) {
  if (VmToken* token = gfSyntaxTakeString(context)) {
    GFAttrValue* root = compile_by_expression(context, token);
    vm_token_release(context->heap, token);
    return root;
  }
  int32_t n;
  if (gfSyntaxReadInt(context, &n)) return nullptr;
  GFTable* table = context->control->table;
  if (!table || n < 1 || n >= table->column_count) return nullptr;
  GFExprSymbols* symbols = group_symbols(context);
  if (!symbols) return nullptr;
  return gfColumnRefAttr(symbols, n);
}

static void free_by_list(GFParseContext* context, GFAttrValue** items, int count) {
  for (int i = 0; i < count; i++) gfExprFreeIn(context->heap, items[i]);
  vm_mem_free(context->heap, items);
}

GFAttrValue** gfSyntaxReadByList(GFParseContext* context, int16_t* count) {
  if (!vm_scan_accept(context->scanner, VM_TOK_LPAREN)) return nullptr;
  GFAttrValue** items = nullptr;
  int n = 0, capacity = 0;
  while (!vm_scan_accept(context->scanner, VM_TOK_RPAREN)) {
    GFAttrValue* item = n < INT16_MAX ? read_by_item(context) : nullptr;
    if (item && n == capacity) {
      GFAttrValue** grown = (GFAttrValue**)vm_mem_alloc(
          context->heap, (capacity + BY_GROW) * sizeof(GFAttrValue*), 0);
      if (grown) {
        if (n) memcpy(grown, items, n * sizeof(GFAttrValue*));
        vm_mem_free(context->heap, items);
        items = grown;
        capacity += BY_GROW;
      } else {
        gfExprFreeIn(context->heap, item);
        item = nullptr;
      }
    }
    if (!item) {
      free_by_list(context, items, n);
      return nullptr;
    }
    items[n++] = item;
    gfSyntaxAcceptPunct(context, u",");  /* a missing comma is accepted */
  }
  *count = (int16_t)n;
  if (!items) items = (GFAttrValue**)vm_mem_alloc(context->heap, sizeof(GFAttrValue*), 0);
  return items;
}

/* What one group statement read. */
struct GroupValues {
  GFAttrValue** by;
  int16_t by_count;
  bool has_by;
  int32_t level;
  int32_t header_height, trailer_height;
  GFAttrValue *header_color, *trailer_color, *header_pointer, *trailer_pointer;
  int16_t newpage, resetpagecount;
  WCHAR* sort;
};

/* Reads an attribute compiled at once and shared when constant. */
static int read_shared_attr(GFParseContext* context, GFAttrValue** slot, int kind) {
  int error = 0;
  GFAttrValue* attr = gfSyntaxReadAttr(context, &error, kind);
  if (error) return 1;
  *slot = gfSyntaxShareAttr(context, attr);
  return 0;
}

static bool is_blank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

/* Cuts the blanks at both ends of a text in place (the writer puts one at each end of a
 * group's sort text). */
static void trim_blanks(WCHAR* text) {
  WCHAR* start = text;
  while (is_blank(*start)) start++;
  int32_t n = lstrlenW(start);
  while (n > 0 && is_blank(start[n - 1])) n--;
  memmove(text, start, n * sizeof(WCHAR));
  text[n] = 0;
}

/* Reads one group attribute value; 0 or 1 (error). A later pair replaces an earlier one
 * (the earlier roots stay in the heap; a shared one may be held elsewhere). */
static int read_group_value(GFParseContext* context, int id, GroupValues* v) {
  int error = 0;
  switch (id) {
    case GFKW_GROUP_BY: {
      if (v->has_by) free_by_list(context, v->by, v->by_count);
      v->by = gfSyntaxReadByList(context, &v->by_count);
      v->has_by = v->by != nullptr;
      return !v->has_by;
    }
    case GFKW_GROUP_LEVEL: return gfSyntaxReadInt(context, &v->level);
    case GFKW_GROUP_HEADER_HEIGHT: return gfSyntaxReadInt(context, &v->header_height);
    case GFKW_GROUP_TRAILER_HEIGHT: return gfSyntaxReadInt(context, &v->trailer_height);
    case GFKW_GROUP_HEADER_COLOR: return read_shared_attr(context, &v->header_color, GF_ATTR_INT);
    case GFKW_GROUP_TRAILER_COLOR:
      return read_shared_attr(context, &v->trailer_color, GF_ATTR_INT);
    case GFKW_GROUP_HEADER_POINTER:
      context->control->flags_a |= GF_FA_POINTER_HANDLING;
      return read_shared_attr(context, &v->header_pointer, GF_ATTR_POINTER);
    case GFKW_GROUP_TRAILER_POINTER:
      context->control->flags_a |= GF_FA_POINTER_HANDLING;
      return read_shared_attr(context, &v->trailer_pointer, GF_ATTR_POINTER);
    case GFKW_GROUP_NEWPAGE:
      v->newpage = gfSyntaxReadBool(context, &error);
      return error;
    case GFKW_GROUP_RESETPAGECOUNT:
      v->resetpagecount = gfSyntaxReadBool(context, &error);
      return error;
    case GFKW_GROUP_SORT: {
      WCHAR* text = gfSyntaxReadString(context);
      if (!text) return 1;
      trim_blanks(text);
      vm_mem_free(context->heap, v->sort);
      v->sort = text;
      return 0;
    }
  }
  return 1;
}

/* The sort list of a group before the resolution pass: one key whose root is an empty
 * string root, marked deferred, holding the text. NULL when out of memory. */
static GFSortKeys* unparsed_sort(GFParseContext* context, const WCHAR* text) {
  GFExprSymbols* symbols = group_symbols(context);
  if (!symbols) return nullptr;
  symbols->text = text;
  GFAttrValue* root = gfNewEmptyAttr(symbols, GF_ATTR_STRING);
  symbols->text = nullptr;
  if (!root) return nullptr;
  root->flags |= GF_ATTR_DEFERRED;
  GFSortKeys* keys =
      (GFSortKeys*)vm_mem_alloc(context->heap, sizeof(GFSortKeys) + sizeof(GFSortKey), 0);
  if (!keys) {
    gfExprFreeIn(context->heap, root);
    return nullptr;
  }
  keys->count = 1;
  gfSortKeyItems(keys)[0] = GFSortKey{root, 0};
  return keys;
}

/* Builds the group record from what was read; NULL when out of memory. */
static GFGroup* build_group(GFParseContext* context, GroupValues* v) {
  size_t size = sizeof(GFGroup) + (v->by_count > 1 ? v->by_count - 1 : 0) * sizeof(GFAttrValue*);
  GFGroup* g = (GFGroup*)vm_mem_alloc(context->heap, size, 0);
  if (!g) return nullptr;
  memset(g, 0, size);
  g->index = (int16_t)v->level;
  g->by_count = v->by_count;
  for (int i = 0; i < v->by_count; i++) g->by[i] = v->by[i];
  g->header.height = v->header_height;
  g->header.color = v->header_color;
  g->header.pointer = v->header_pointer;
  g->trailer.height = v->trailer_height;
  g->trailer.color = v->trailer_color;
  g->trailer.pointer = v->trailer_pointer;
  g->newpage = (uint8_t)v->newpage;
  g->resetpagecount = (uint8_t)v->resetpagecount;
  if (v->sort && !(g->sort = unparsed_sort(context, v->sort))) {
    vm_mem_free(context->heap, g);
    return nullptr;
  }
  return g;
}

/*
** group(by=(...) level=n ...): needs a table before it, a BY list and a nonzero LEVEL
** (16 bits). Nothing of a failing statement is linked in. 0, or 1 on an error.
*/
int gfParseGroup(GFParseContext* context) {
  GFControl* control = context->control;
  if (!control->table) return 1;
  GroupValues v;
  memset(&v, 0, sizeof v);
  int failed = 0;
  for (;;) {
    int id = gfSyntaxReadAttrName(context, gfKwGroup, gfKwGroupCount);
    if (id == -1) break;
    if (id < 0 || read_group_value(context, id, &v)) {
      failed = 1;
      break;
    }
  }
  if (!failed && (!v.has_by || v.level == 0 || v.level < INT16_MIN || v.level > INT16_MAX))
    failed = 1;
  GFGroup* group = failed ? nullptr : build_group(context, &v);
  vm_mem_free(context->heap, v.sort);
  if (!group) {
    if (v.has_by) free_by_list(context, v.by, v.by_count);
    return 1;
  }
  vm_mem_free(context->heap, v.by);
  /* before its level or higher */
  gfLinkAscending(&control->groups, group, &GFGroup::index, context->last_group);
  context->last_group = group;
  control->group_count++;
  if (control->symbols) control->symbols->group_count++;
  return 0;
}
