/* info_verify.cpp - the services a design tool's expression painter uses besides the
 * records: the names of the resources a library definition needs, and the verification of
 * an expression, a filter or a statement against a caller's columns, with the engine's own
 * error texts. */
#include "api/info.h"

/* ---- Resource names ------------------------------------------------------------------------ */

/* Appends a copy of the first length characters of text and suffix to the list. */
static void add_name(VmList* list, const WCHAR* text, int32_t length, const WCHAR* suffix) {
  int32_t extra = suffix ? lstrlenW(suffix) : 0;
  auto* name = (WCHAR*)vm_mem_alloc(list->heap, sizeof(WCHAR) * (size_t)(length + extra + 1), list->group);
  if (!name) return;
  memcpy(name, text, sizeof(WCHAR) * (size_t)length);
  if (extra) memcpy(name + length, suffix, sizeof(WCHAR) * (size_t)extra);
  name[length + extra] = 0;
  if (!vm_list_append(list, name)) vm_mem_free(list->heap, name);
}

static void add_object_names(VmList* list, GFObject* o) {
  switch (o->type) {
    case GF_OBJ_BITMAP:
      if (const WCHAR* file = gfInfoAttrText(o, u"filename")) {
        const WCHAR* tab = qx_strchrW(file, u'\t');    /* an initial value, TAB, an expression */
        add_name(list, file, tab ? (int32_t)(tab - file) : lstrlenW(file), nullptr);
      }
      break;
    case GF_OBJ_COLUMN: {
      auto* c = (GFColumnObject*)o;
      uint32_t kinds = GF_EDIT_EDIT | GF_EDIT_DDLB | GF_EDIT_CHECKBOX | GF_EDIT_RADIO;
      if ((c->edit_style & GF_EDIT_DDGF) && !(c->edit_style & kinds))
        if (const WCHAR* name = gfInfoAttrText(o, u"ddgf.name")) add_name(list, name, lstrlenW(name), u".gfo");
      break;
    }
    case GF_OBJ_REPORT:
      if (const WCHAR* name = ((GFReportObject*)o)->data_object) add_name(list, name, lstrlenW(name), u".gfo");
      break;
    case GF_OBJ_COMPUTE:
      gfExprCollectFunctions(list, ((GFComputeObject*)o)->expression);
      break;
  }
}

static void add_band_names(VmList* list, GFBand* band) {
  for (GFObject* o = band ? band->first : nullptr; o; o = o->next) add_object_names(list, o);
}

static void add_sort_functions(VmList* list, GFSortKeys* keys) {
  if (!keys) return;
  for (int16_t i = 0; i < keys->count; i++) gfExprCollectFunctions(list, gfSortKeyItems(keys)[i].root);
}

static void add_resource_names(VmList* list, GFControl* c) {
  add_band_names(list, c->background_band);
  for (GFBand* b = gfFirstHeaderBand(c); b; b = b->next) add_band_names(list, b);
  add_band_names(list, c->detail_band);
  add_band_names(list, c->footer_band);
  add_band_names(list, c->summary_band);
  add_band_names(list, c->foreground_band);
  for (GFGroup* g = c->groups; g; g = g->next) {
    add_band_names(list, &g->header);
    add_band_names(list, &g->trailer);
  }
  for (GFGroup* g = c->groups; g; g = g->next) {
    for (int16_t i = 0; i < g->by_count; i++) gfExprCollectFunctions(list, g->by[i]);
    add_sort_functions(list, g->sort);
  }
  if (GFTable* t = c->table) {
    for (int16_t j = 1; j < t->column_count; j++) {
      gfExprCollectFunctions(list, t->columns[j].validation);
      gfExprCollectFunctions(list, t->columns[j].validation_msg);
    }
    gfExprCollectFunctions(list, t->filter);
    add_sort_functions(list, t->sort_criteria);
  }
}

VmList* gfInfoResourceNames(VM_HEAP heap, VM_GROUP group, const WCHAR* library, const WCHAR* object) {
  VmList* list = vm_list_create(heap, group);
  if (!list || !library || !object) return list;
  const WCHAR* names[1] = {library};       /* only the library the tool names */
  GFControl* c = gfLoadLibrary(names, 1, object, nullptr);
  if (!c) return list;
  try {
    add_resource_names(list, c);
  } catch (...) {                         /* the names found so far stay */
  }
  gfFree(c);
  return list;
}

/* ---- Verification ----------------------------------------------------------------------------- */

/* The compiler's symbol table of the caller's columns, in heap and group; NULL on memory. */
static GFExprSymbols* symbol_table(GFInfoSymbols* in, VM_GROUP group) {
  int16_t columns = in->column_count > 0 ? in->column_count : 1;
  GFExprSymbols* s = gfSymbolsCreate(in->heap, group, columns);
  if (!s) return nullptr;
  for (int16_t i = 1; i < columns; i++) {
    const GFInfoSymbol* symbol = in->symbols ? &in->symbols[i - 1] : nullptr;
    if (gfSymbolsAddColumn(s, symbol ? symbol->name : nullptr, symbol ? symbol->type : (int16_t)GF_TYPE_CHAR,
                           symbol ? symbol->width : 0) < 0) {
      gfSymbolsFree(s);
      return nullptr;
    }
  }
  s->text = in->text;
  return s;
}

/* A message of the engine's table into the record's error buffer. */
static void set_message(GFInfoSymbols* in, int number) {
  in->error[0] = 0;
  gfLoadString(number, in->error, GF_EXPR_ERROR_SIZE);
  in->error[GF_EXPR_ERROR_SIZE - 1] = 0;
}

/* Compiles the record's text as kind in a temporary group named after the entry (freed
 * before the entry returns); check looks at the root in it. The error buffer holds the
 * compiler's text, or message 14008 when it left none. */
template <class Check>
static auto verify(GFInfoSymbols* in, const WCHAR* name, int kind, Check check) -> decltype(check(nullptr)) {
  using Result = decltype(check(nullptr));
  if (!in) return Result{};
  in->error[0] = 0;
  VM_GROUP work = in->heap ? vm_memgroup_new(in->heap) : 0;
  if (!work) {
    set_message(in, GF_MSG_OUT_OF_MEMORY);
    return Result{};
  }
  vm_memgroup_set_name(in->heap, work, name);
  Result result{};
  GFExprSymbols* s = nullptr;
  try {
    if ((s = symbol_table(in, work))) {
      WCHAR error[GF_EXPR_ERROR_SIZE];
      GFAttrValue* root = gfCompileAttr(s, kind, 0, error);
      if (root) result = check(root);
      else if (error[0]) lstrcpynW(in->error, error, GF_EXPR_ERROR_SIZE);
      else set_message(in, GF_MSG_INVALID);
    } else {
      set_message(in, GF_MSG_OUT_OF_MEMORY);
    }
  } catch (...) {                         /* an unwind of the compile: no exception leaves */
    result = Result{};
    set_message(in, GF_MSG_OUT_OF_MEMORY);
  }
  if (s) gfSymbolsFree(s);
  vm_memgroup_free(in->heap, work);      /* the root and every node with it */
  return result;
}

int gfInfoVerifyCompute(GFInfoSymbols* symbols) {
  return verify(symbols, u"gfInfoVerifyCompute", GF_ATTR_ANY, [](GFAttrValue*) { return 1; });
}

int gfInfoVerifyFilter(GFInfoSymbols* symbols) {
  return verify(symbols, u"gfInfoVerifyFilter", GF_ATTR_ANY, [&](GFAttrValue* root) {
    if (gfExprResultClass(root) != 3) return set_message(symbols, GF_MSG_NOT_BOOLEAN), 0;
    if (gfExprNeedsAllRows(root)) return set_message(symbols, GF_MSG_AGGREGATE_NOT_ALLOWED), 0;
    return 1;
  });
}

VmList* gfInfoVerifyStmt(GFInfoSymbols* symbols) {
  return verify(symbols, u"gfInfoVerifyStmt", GF_EK_STATEMENT_LIST, [&](GFAttrValue* root) -> VmList* {
    VmList* parts = vm_list_create(symbols->heap, symbols->group);
    if (!parts) return set_message(symbols, GF_MSG_OUT_OF_MEMORY), nullptr;
    for (int16_t i = 0; i < root->item_count; i++) {
      const WCHAR* text = root->items[i] ? root->items[i]->source : nullptr;
      WCHAR* copy = vm_mem_strdup(symbols->heap, text ? text : u"", symbols->group);
      if (!copy || !vm_list_append(parts, copy)) {
        vm_mem_free(symbols->heap, copy);
        vm_list_destroy_all(parts);
        return set_message(symbols, GF_MSG_OUT_OF_MEMORY), nullptr;
      }
    }
    return parts;
  });
}

GFAttrValue* gfInfoParseStmt(GFInfoSymbols* symbols) {
  if (!symbols) return nullptr;
  symbols->error[0] = 0;
  GFExprSymbols* s = symbols->heap ? symbol_table(symbols, symbols->group) : nullptr;
  if (!s) return set_message(symbols, GF_MSG_OUT_OF_MEMORY), nullptr;
  WCHAR error[GF_EXPR_ERROR_SIZE] = {0};
  GFAttrValue* root = nullptr;
  try {
    root = gfCompileAttr(s, GF_EK_STATEMENT_LIST, 0, error);
  } catch (...) {                         /* an unwind of the compile: no exception leaves */
    root = nullptr;
  }
  if (!root) {
    if (error[0]) lstrcpynW(symbols->error, error, GF_EXPR_ERROR_SIZE);
    else set_message(symbols, GF_MSG_INVALID);
  }
  gfSymbolsFree(s);                       /* the statement stays in the record's group */
  return root;
}
