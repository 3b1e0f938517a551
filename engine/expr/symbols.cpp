/* symbols.cpp - the column symbol table of the expression compiler: the columns by name,
 * named computed fields, retrieval arguments and registered script functions that the
 * parser resolves names against, and the group count that bounds aggregate ranges. */
#include <string.h>

#include <atomic>

#include "data/records.h"
#include "expr/expr.h"
#include "model/model.h"

static const WCHAR* column_key(const void* entry) { return ((const GFSymbolColumn*)entry)->name; }
static const WCHAR* compute_key(const void* entry) { return ((const GFSymbolCompute*)entry)->name; }

GFExprSymbols* gfSymbolsCreate(VM_HEAP heap, VM_GROUP group, int32_t column_hint) {
  GFExprSymbols* symbols = vm_mem_new<GFExprSymbols>(heap, group);
  if (!symbols) return nullptr;
  symbols->heap = heap;
  symbols->group = group;
  static std::atomic<uint32_t> serials{0};
  symbols->serial = ++serials;
  symbols->column_count = 1;  /* column 0, the row header */
  symbols->argument_count = -1;
  symbols->data_kind = 1;
  if (column_hint < 0) column_hint = 0;
  symbols->columns = vm_hash_create(gfHashSize(column_hint + column_hint / 4), column_key,
                                    VM_HASH_UNIQUE, 0, heap, group);
  if (!symbols->columns) {
    vm_mem_free(heap, symbols);
    return nullptr;
  }
  return symbols;
}

void gfSymbolsFree(GFExprSymbols* symbols) {
  if (!symbols) return;
  VM_HEAP heap = symbols->heap;
  for (int n = 1; n < symbols->column_count; n++) {
    vm_mem_free(heap, symbols->entries[n]->name);
    vm_mem_free(heap, symbols->entries[n]);
  }
  vm_mem_free(heap, symbols->entries);
  vm_hash_destroy(symbols->columns);
  if (symbols->computes) {
    for (void* e = vm_hash_first(symbols->computes); e; e = vm_hash_next(symbols->computes)) {
      vm_mem_free(heap, e);              /* its name lies in its block */
    }
    vm_hash_destroy(symbols->computes);
  }
  for (int i = 0; i < symbols->argument_count; i++) vm_mem_free(heap, symbols->arguments[i].name);
  vm_mem_free(heap, symbols->arguments);
  if (symbols->functions) {
    for (void* f = vm_list_first(symbols->functions); f; f = vm_list_next(symbols->functions))
      vm_mem_free(heap, ((GFSymbolFunction*)f)->name);
    vm_list_destroy_all(symbols->functions);
  }
  vm_mem_free(heap, symbols);
}

/* A lower-cased heap copy of a name: ASCII letters lowered in the copy, the whole text
 * through CharLowerW when a unit lies beyond ASCII. */
/* Lower-cases text in place: ASCII here, the rest (rare) by the system. */
static WCHAR* lower_in_place(WCHAR* text) {
  bool wide = false;
  for (WCHAR* c = text; *c; c++) {
    if (*c >= u'A' && *c <= u'Z') *c = (WCHAR)(*c + (u'a' - u'A'));
    else if (*c >= 0x80) wide = true;
  }
  return wide ? CharLowerW(text) : text;
}

static WCHAR* lower_copy(GFExprSymbols* symbols, const WCHAR* name) {
  WCHAR* copy = vm_mem_strdup(symbols->heap, name, symbols->group);
  return copy ? lower_in_place(copy) : nullptr;
}

/* A zeroed computed field whose lower-cased name follows it in the same block (one block
 * for each of the many computes of a definition; freed as one). */
static GFSymbolCompute* new_compute(GFExprSymbols* symbols, const WCHAR* name) {
  size_t length = 0;
  while (name[length]) length++;
  size_t bytes = sizeof(GFSymbolCompute) + (length + 1) * sizeof(WCHAR);
  auto* compute = (GFSymbolCompute*)vm_mem_alloc(symbols->heap, bytes, symbols->group);
  if (!compute) return nullptr;
  memset((void*)compute, 0, sizeof *compute);
  WCHAR* key = (WCHAR*)(compute + 1);
  memcpy(key, name, (length + 1) * sizeof(WCHAR));
  compute->name = lower_in_place(key);
  return compute;
}

int gfSymbolsAddColumn(GFExprSymbols* symbols, const WCHAR* name, int type, int width) {
  if (symbols->column_count >= INT16_MAX) return GF_FAILED;
  int n = symbols->column_count;
  if (n >= symbols->entry_capacity) {
    int capacity = symbols->entry_capacity ? symbols->entry_capacity * 2 : 16;
    if (capacity > INT16_MAX) capacity = INT16_MAX;
    void* grown = vm_mem_realloc(symbols->heap, symbols->entries,
                                 capacity * sizeof(GFSymbolColumn*), symbols->group);
    if (!grown) return GF_FAILED;
    symbols->entries = (GFSymbolColumn**)grown;
    symbols->entries[0] = nullptr;  /* column 0 has no entry */
    symbols->entry_capacity = (int16_t)capacity;
  }
  GFSymbolColumn* column = vm_mem_new<GFSymbolColumn>(symbols->heap, symbols->group);
  if (!column) return GF_FAILED;
  column->type = (uint8_t)type;
  column->index = (int16_t)n;
  column->width = (int16_t)width;
  /* A column without a name, or whose name an earlier column has, is reached by number only. */
  if (name && (!(column->name = lower_copy(symbols, name)) ||
               vm_hash_insert(symbols->columns, column) == 0)) {
    vm_mem_free(symbols->heap, column->name);
    vm_mem_free(symbols->heap, column);
    return GF_FAILED;
  }
  symbols->entries[n] = column;
  symbols->column_count = (int16_t)(n + 1);
  return n;
}

GFSymbolColumn* gfSymbolsColumn(GFExprSymbols* symbols, int n) {
  return symbols && n >= 1 && n < symbols->column_count ? symbols->entries[n] : nullptr;
}

int gfSymbolsAddCompute(GFExprSymbols* symbols, const WCHAR* name, GFAttrValue* root,
                        int data_type) {
  if (!name) return GF_FAILED;
  if (!symbols->computes &&
      !(symbols->computes = vm_hash_create(gfHashSize(50), compute_key, VM_HASH_UNIQUE, 0,
                                           symbols->heap, symbols->group)))
    return GF_FAILED;
  GFSymbolCompute* compute = new_compute(symbols, name);
  if (!compute) return GF_FAILED;
  /* one probe for a new name; a name declared before is found and its entry reused (a table
     statement that replaces an earlier table redeclares its computed columns) */
  int inserted = vm_hash_insert(symbols->computes, compute);
  if (inserted != 1) {
    GFSymbolCompute* earlier =
        inserted == 2 ? (GFSymbolCompute*)vm_hash_find(symbols->computes, compute->name) : nullptr;
    vm_mem_free(symbols->heap, compute);
    if (!earlier) return GF_FAILED;
    compute = earlier;
  }
  compute->root = root;
  compute->item_kind = 2;
  compute->data_type = (int16_t)data_type;
  return 0;
}

int gfSymbolsAddArgument(GFExprSymbols* symbols, const WCHAR* name, int type, int is_array) {
  int n = symbols->argument_count < 0 ? 0 : symbols->argument_count;
  if (!name || n >= INT16_MAX) return GF_FAILED;
  void* grown = vm_mem_realloc(symbols->heap, symbols->arguments,
                               (n + 1) * sizeof(GFSymbolArgument), symbols->group);
  if (!grown) return GF_FAILED;
  symbols->arguments = (GFSymbolArgument*)grown;
  GFSymbolArgument* argument = &symbols->arguments[n];
  argument->name = vm_mem_strdup(symbols->heap, name, symbols->group);
  argument->type = (int16_t)type;
  argument->is_array = (int16_t)is_array;
  if (!argument->name) {
    symbols->argument_count = (int16_t)n;
    return GF_FAILED;
  }
  symbols->argument_count = (int16_t)(n + 1);
  return n;
}

int gfSymbolsAddFunction(GFExprSymbols* symbols, const WCHAR* name, int return_type, int status,
                         int arg_count, const int16_t* arg_types) {
  if (!name || arg_count > 8) return GF_FAILED;
  if (!symbols->functions && !(symbols->functions = vm_list_create(symbols->heap, symbols->group)))
    return GF_FAILED;
  GFSymbolFunction* function = vm_mem_new<GFSymbolFunction>(symbols->heap, symbols->group);
  if (!function) return GF_FAILED;
  function->name = lower_copy(symbols, name);
  function->return_type = (int16_t)return_type;
  function->status = (int16_t)status;
  function->arg_count = (int16_t)arg_count;
  for (int i = 0; i < arg_count; i++) function->arg_types[i] = arg_types[i];
  if (!function->name || !vm_list_append(symbols->functions, function)) {
    vm_mem_free(symbols->heap, function->name);
    vm_mem_free(symbols->heap, function);
    return GF_FAILED;
  }
  return 0;
}

/* The display width of a column: its characters for strings, else its byte length. */
static int column_width(const GFColumn* column) {
  if (column->type == 1) return column->length > 0 ? column->length - 1 : 0;
  return column->length;
}

/*
** Declares the table's columns and retrieval arguments; false on memory. A computed column
** is declared by number only: expressions name it as a computed field (the resolution pass
** declares it so), since it leaves the table when it becomes a compute object. "#n" stops
** before the computed and blob columns that end the table.
*/
static bool declare_table(GFExprSymbols* symbols, const GFTable* table) {
  for (int n = 1; n < table->column_count; n++) {
    const GFColumn* column = &table->columns[n];
    const WCHAR* name = column->compute ? nullptr : column->name;
    if (gfSymbolsAddColumn(symbols, name, column->type, column_width(column)) != n) return false;
  }
  int limit = table->column_count;
  while (limit > 1 && !gfIsDataColumn(&table->columns[limit - 1])) limit--;
  symbols->number_limit = (int16_t)limit;
  if (const GFArgDeclList* args = table->arg_decls) {
    symbols->argument_count = 0;
    for (int i = 0; i < args->count; i++)
      if (gfSymbolsAddArgument(symbols, args->items[i].name, args->items[i].type,
                               args->items[i].list) != i)
        return false;
  }
  return true;
}

/*
** Builds the control's symbol table afresh (the old one is freed first) in the control's
** heap and group: the columns and retrieval arguments of its table, its application
** context and its group count. NULL on memory.
*/
GFExprSymbols* gfColumnSymbolTable(GFControl* control) {
  if (!control) return nullptr;
  const GFTable* table = control->table;
  GFExprSymbols* symbols =
      gfSymbolsCreate(control->heap, control->group, table ? table->column_count : 0);
  if (!symbols) return nullptr;
  symbols->app = control->app;
  int16_t groups = 0;
  for (GFGroup* g = control->groups; g; g = g->next) groups++;
  symbols->group_count = groups;
  if (table && !declare_table(symbols, table)) {
    gfSymbolsFree(symbols);
    return nullptr;
  }
  /* the named computed fields and registered functions do not depend on the table: they
     move over, so a table statement after a compute statement keeps the compute known */
  if (GFExprSymbols* old = control->symbols) {
    symbols->computes = old->computes;
    symbols->functions = old->functions;
    old->computes = nullptr;
    old->functions = nullptr;
    gfSymbolsFree(old);
  }
  control->symbols = symbols;
  return symbols;
}
