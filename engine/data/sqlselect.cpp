/* sqlselect.cpp - the retrieve statement read and replaced at run time: reading gives it
 * with the query criteria merged and the argument references written back; replacing
 * checks the new statement's columns against the table's through the database first. */
#include <string.h>

#include <new>
#include <string>

#include "data/query.h"

typedef std::u16string Text;

static bool is_painter(const WCHAR* text) {
  while (text && (*text == u' ' || *text == u'\t' || *text == u'\r' || *text == u'\n')) text++;
  return text && lstrlenW(text) >= 8 && qx_strncmpiW(text, u"SXSELECT", 8) == 0;
}

int gfMsgNotSupported(void) { return GF_FAILED; }

WCHAR* gfRetrieveTextReferences(VM_HEAP heap, const GFTable* table) {
  if (!table || !table->retrieve) return nullptr;
  const GFArgRefList* refs = table->arg_refs && table->arg_refs->count > 0 ? table->arg_refs : nullptr;
  Text out;
  int k = 0;
  const WCHAR* text = table->retrieve;
  for (size_t i = 0; text[i]; i++) {
    size_t end = gfSqlPassOver(text, i);
    if (end != i) {                       /* quoted text and comments hold no mark */
      out.append((const char16_t*)text + i, end - i);
      i = end - 1;
      continue;
    }
    if (text[i] != (WCHAR)GF_ARG_MARK || !refs) {
      out += text[i];
      continue;
    }
    if (k >= refs->count || !refs->items[k].name) return nullptr;
    out += (const char16_t*)refs->items[k++].name;
  }
  return vm_mem_strdup(heap, (const WCHAR*)out.c_str(), 0);
}

/* The retrieve text with its references written back and, when query mode has left a
 * state, the criteria and query sort merged in (values as literals of the attached
 * database); painter syntax stays painter syntax. False when there is none, a mark has no
 * reference or the merge failed. */
static bool merged_retrieve_text(GFControl* control, Text* merged_text) {
  GFTable* table = control->table;
  VmTransaction* attached = table->connection.transaction;
  struct Held {                           /* freed however the merge ends */
    VM_HEAP heap;
    WCHAR* text;
    ~Held() { vm_mem_free(heap, text); }
  } written{control->heap, gfRetrieveTextReferences(control->heap, table)};
  if (!written.text) return false;        /* never a statement that is not the table's */
  Text text = (const char16_t*)written.text;
  if (table->query_state && table->data_source == GF_SOURCE_RETRIEVE) {
    /* criteria values as literals of the attached database (a text quoted with its quotes
     * doubled, a checked number), the references left as they are */
    GFQueryText query{};
    if (gfBuildQueryText(control, attached, &query) != 0) return false;
    GFSqlTarget target;
    gfSqlTargetFromTransaction(attached, &target);
    target.from_sxselect = nullptr;       /* painter syntax stays painter syntax here */
    WCHAR* saved = table->retrieve;
    GFArgRefList* refs = table->arg_refs;
    WCHAR* merged = nullptr;
    table->retrieve = (WCHAR*)text.c_str();
    table->arg_refs = nullptr;
    int built = 0;
    WCHAR *a = nullptr, *b = nullptr;
    try {
      if (is_painter(table->retrieve)) {
        /* the painter text merges criteria as painter entries; literals go in after */
        a = gfAddQueryCriteria(control->heap, table->retrieve, query.where);
        b = a ? gfAddQuerySort(control->heap, a, query.order) : nullptr;
        GFQueryText values = query;
        values.where = values.order = nullptr;
        built = b ? gfBuildQuerySelectText(control, b, nullptr, &target, 0, &values, &merged, nullptr) : 1;
      } else {
        built = gfBuildQuerySelectText(control, table->retrieve, nullptr, &target, 0, &query,
                                       &merged, nullptr);
      }
    } catch (const std::bad_alloc&) {
      built = -1;                         /* the table gets its own text back all the same */
    }
    vm_mem_free(control->heap, a);
    vm_mem_free(control->heap, b);
    table->retrieve = saved;
    table->arg_refs = refs;
    gfQueryTextFree(control, &query);
    Held made{control->heap, merged};
    if (built != 0 || !made.text) return false;
    text = (const char16_t*)made.text;
  }
  *merged_text = std::move(text);
  return true;
}

WCHAR* gfRetrieveTextMerged(GFControl* control) {
  Text text;
  try {
    if (!control || !control->table || !merged_retrieve_text(control, &text)) return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return vm_mem_strdup(control->heap, (const WCHAR*)text.c_str(), 0);
}

int gfGetSQLSelect(GFControl* control, WCHAR** out) {
  if (!out) return GF_FAILED;
  *out = nullptr;
  GFTable* table = control->table;
  if (!table || table->data_source != GF_SOURCE_RETRIEVE) return GF_FAILED;
  VmTransaction* attached = table->connection.transaction;
  Text text;
  try {
    if (!merged_retrieve_text(control, &text)) return GF_FAILED;
  } catch (const std::bad_alloc&) {
    return GF_FAILED;                            /* the statement could not be made */
  }
  if (is_painter((const WCHAR*)text.c_str()) && attached) {
    WCHAR* sql = nullptr;
    if (vm_sql_from_sxselect((const WCHAR*)text.c_str(), control->heap, 0, attached, &sql) != 0 || !sql)
      return GF_FAILED;                          /* painter syntax the database cannot take */
    *out = sql;
    return 0;
  }
  *out = vm_mem_strdup(control->heap, (const WCHAR*)text.c_str(), 0);
  return *out ? 0 : -1;
}

/* Whether a described database type suits a column type. */
static bool type_suits(int db_type, int column_type) {
  switch (db_type) {
    case 1: case 2: case 14:
      return column_type == GF_TYPE_CHAR;
    case 3: case 4: case 5: case 6: case 11: case 16: case 17: case 19: case 20: case 21: case 22:
      return column_type == GF_TYPE_NUMBER || column_type == GF_TYPE_DECIMAL ||
             column_type == GF_TYPE_REAL || column_type == GF_TYPE_LONG ||
             column_type == GF_TYPE_ULONG;
    case 9: return column_type == GF_TYPE_DATETIME;
    case 7: return column_type == GF_TYPE_DATE;
    case 8: return column_type == GF_TYPE_TIME;
    case 18: return column_type == GF_TYPE_TIMESTAMP;
    default: return false;
  }
}

/* Describes the statement and checks its columns; the update table it leads to in
 * *update (NULL: none; heap text). 1 accepted, -1 after the error was reported. */
static int check_statement(GFControl* control, GFTransHandle* h, const WCHAR* select,
                           WCHAR** update) {
  GFTable* table = control->table;
  VmTransaction* t = h->transaction;
  int error = 0;
  if (vm_sql_prepare(t, select, 1) != 0 || t->status != 0 ||
      vm_sql_describe(t, 1, &error) != 0 || t->status != 0)
    return gfRetrieveDbError(h, GF_MSG_SELECT_ERROR), -1;
  int data_columns = 0;
  for (int c = 1; c < table->column_count; c++)
    if (gfIsDataColumn(&table->columns[c])) data_columns++;
  int described = t->descriptors ? vm_list_count(t->descriptors) : 0;
  if (described != data_columns) return gfRetrieveDbError(h, GF_MSG_COLUMNS_MISMATCH), -1;

  VmList* tables = nullptr;
  *update = nullptr;
  if (vm_sql_tables(t, select, &tables, 0) != 0) return gfRetrieveDbError(h, GF_MSG_SELECT_ERROR), -1;
  if (tables && vm_list_count(tables) == 1) {
    const WCHAR* name = (const WCHAR*)vm_list_first(tables);
    *update = vm_mem_strdup(control->heap, table->update_table && lstrcmpiW(name, table->update_table) == 0
                                               ? table->update_table : name, 0);
  }
  vm_sql_free_tables(t, tables);

  int c = 1;
  for (void* item = t->descriptors ? vm_list_first(t->descriptors) : nullptr; item;
       item = vm_list_next(t->descriptors)) {
    while (c < table->column_count && table->columns[c].compute) c++;
    if (c >= table->column_count) break;
    if (!type_suits(((VmColumnDescriptor*)item)->db_type, table->columns[c].type)) {
      vm_mem_free(control->heap, *update);
      *update = nullptr;
      return gfRetrieveDbError(h, GF_MSG_COLUMNS_MISMATCH), -1;
    }
    c++;
  }
  return 1;
}

int gfSetSQLSelect(GFControl* control, const WCHAR* select) {
  GFTable* table = control->table;
  if (!table || table->data_source != GF_SOURCE_RETRIEVE || !select ||
      (table->arg_refs && table->arg_refs->count > 0))
    return GF_FAILED;
  WCHAR* copy = vm_mem_strdup(control->heap, select, 0);
  if (!copy) return GF_FAILED;
  if (!table->update_table) {             /* nothing to keep consistent: taken as it is */
    vm_mem_free(control->heap, table->retrieve);
    table->retrieve = copy;
    return 1;
  }
  GFTransHandle handle;
  if (!gfTransConnect(control, &handle)) {
    vm_mem_free(control->heap, copy);
    return GF_FAILED;
  }
  WCHAR* update = nullptr;
  int result = check_statement(control, &handle, copy, &update);
  if (handle.transaction) vm_sql_close(handle.transaction);
  gfTransRelease(&handle);
  if (result != 1) {
    vm_mem_free(control->heap, copy);
    return GF_FAILED;
  }
  vm_mem_free(control->heap, table->update_table);
  table->update_table = update;           /* NULL for a join: the rows cannot be updated */
  vm_mem_free(control->heap, table->retrieve);
  table->retrieve = copy;
  return 1;
}
