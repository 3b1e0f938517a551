/* crosstab_source.cpp - the source table of a crosstab retrieve: SOURCENAMES parsed into
 * a list, the table built from the result set's column descriptors with those names or
 * generated unique ones, the renaming of an existing source table, and the release of the
 * base data saved for it. */
#include <string.h>

#include <set>
#include <string>

#include "data/crosstab_source.h"
#include "model/objects.h"
#include "qxvm25_file.h"

// Builds or renames the table a crosstab retrieve reads its base rows into. The crosstab object's
// name text is split and checked as a whole, giving either a complete list or none. When
// describing a result set, a fresh table first takes copies of the current table's connection and
// retrieve texts, then one column per descriptor, named from that list if the counts agree and
// otherwise from the descriptors. The renaming path applies the same list to the control's
// existing table. Lists, names and tables are allocated in the control's heap, and the tables keep
// their own copies of the names, so the list is freed at the end of either path.
typedef std::u16string Text;

#define SOURCE_NAME_MAX 41                /* a letter and at most 40 more characters */

GFCrosstabObject* gfFindCrosstabObject(GFControl* control) {
  // The null check here also covers gfCrosstabSourceList, which calls this before it touches
  // control->heap.
  if (!control || control->processing != GF_STYLE_CROSSTAB || !control->foreground_band)
    return nullptr;
  for (GFObject* o = control->foreground_band->first; o; o = o->next)
    if (o->type == GF_OBJ_CROSSTAB) return (GFCrosstabObject*)o;
  return nullptr;
}

void gfDeleteCrosstabSourceList(GFControl* control, VmList* list) {
  if (!list) return;
  // The names go before the list, because they are separate heap blocks reached only through it.
  for (void* item = vm_list_first(list); item; item = vm_list_next(list))
    vm_mem_free(control->heap, item);
  vm_list_destroy(list);
}

// Only unaccented Latin letters count, whatever the locale.
static bool is_letter(WCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
static bool is_name_char(WCHAR c) {
  return is_letter(c) || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$';
}

static bool valid_name(const Text& name) {
  // The empty test must come first, since name[0] is read in the same condition.
  if (name.empty() || name.size() > SOURCE_NAME_MAX || !is_letter(name[0])) return false;
  for (char16_t c : name)
    if (!is_name_char(c)) return false;
  // Only the whole name is compared, in any case: "Data" is refused while "data1" passes.
  for (const char16_t* reserved : {u"column", u"gridform", u"data"})
    if (lstrcmpiW((const WCHAR*)name.c_str(), reserved) == 0) return false;
  return true;
}

// One bad name discards the entire list, so callers never see a partial one. The caller owns the
// result and frees it with gfDeleteCrosstabSourceList.
VmList* gfCrosstabSourceList(GFControl* control) {
  GFCrosstabObject* crosstab = gfFindCrosstabObject(control);
  if (!crosstab || !crosstab->source_names) return nullptr;
  Text text = (const char16_t*)crosstab->source_names;
  VmList* list = vm_list_create(control->heap, 0);
  if (!list) return nullptr;
  std::set<Text> seen;                    /* lower-cased: duplicates in any case */
  size_t i = 0;
  bool valid = true;
  while (valid && i < text.size()) {
    size_t comma = text.find(u',', i);
    Text name = text.substr(i, comma == Text::npos ? Text::npos : comma - i);
    // The lowered copy serves only the duplicate check; the list keeps the spelling as written.
    // "Sales,SALES" fails at the second name because "sales" is already in the set.
    Text lower = name;
    for (char16_t& c : lower) c = (char16_t)qx_tolowerW(c);
    valid = valid_name(name) && seen.insert(lower).second;
    if (valid) {
      WCHAR* copy = vm_mem_strdup(control->heap, (const WCHAR*)name.c_str(), 0);
      if (!copy || !vm_list_append(list, copy)) {
        // A copy that was not appended is not reachable through the list, so the cleanup below
        // would miss it.
        vm_mem_free(control->heap, copy);
        valid = false;
      }
    }
    if (comma == Text::npos) break;
    // Blanks are skipped only after a comma. For "a, b" the comma is at 1, i becomes 2 and then 3,
    // and the next name is "b"; "a ,b" yields "a " and is refused. After a trailing comma i equals
    // the size, so the loop ends without an empty name.
    i = comma + 1;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) i++;
  }
  if (!valid || vm_list_count(list) == 0) {
    gfDeleteCrosstabSourceList(control, list);
    return nullptr;
  }
  return list;
}

/* The column type of a described database type (a blob flag makes a blob of anything
 * but text). */
static uint8_t column_type_of(const VmColumnDescriptor* d, bool blob) {
  int code = d->db_type;
  if (blob && code != 1 && code != 2 && code != 14) return GF_TYPE_BLOB;
  switch (code) {
    case 1: case 2: case 14: return GF_TYPE_CHAR;
    case 3: case 16: return GF_TYPE_NUMBER;
    case 4: case 17: return GF_TYPE_DECIMAL;
    case 5: case 6: case 11: case 22: return GF_TYPE_LONG;
    case 7: return GF_TYPE_DATE;
    case 8: return GF_TYPE_TIME;
    case 9: return GF_TYPE_DATETIME;
    case 18: return GF_TYPE_TIMESTAMP;
    case 19: case 20: return GF_TYPE_ULONG;
    case 21: return GF_TYPE_REAL;
    // An unlisted code becomes a blob column instead of failing the whole table.
    default: return GF_TYPE_BLOB;
  }
}

// A null source counts as success and leaves *to null; false means only that the copy failed.
static bool copy_text(VM_HEAP heap, WCHAR** to, const WCHAR* from) {
  *to = from ? vm_mem_strdup(heap, from, 0) : nullptr;
  return !from || *to;
}

GFTable* gfCrosstabNewSourceTable(GFControl* control, int n) {
  if (n < 1 || n >= GF_MAX_COLUMNS) return nullptr;
  VM_HEAP heap = control->heap;
  // One entry more than n, because entry 0 is the row header and the columns start at 1.
  GFTable* table = gfNewTable(heap, n + 1);
  GFTable* current = control->table;
  // Without a current table there is nothing to copy, so the bare new table is a valid result.
  if (!table || !current) return table;
  GFTransInfo* from = &current->connection;
  GFTransInfo* to = &table->connection;
  bool ok = copy_text(heap, &to->dbms, from->dbms) && copy_text(heap, &to->log_id, from->log_id) &&
            copy_text(heap, &to->log_pass, from->log_pass) &&
            copy_text(heap, &to->server_name, from->server_name) &&
            copy_text(heap, &to->database, from->database) &&
            copy_text(heap, &to->user_id, from->user_id) && copy_text(heap, &to->db_pass, from->db_pass) &&
            copy_text(heap, &to->db_parm, from->db_parm) &&
            copy_text(heap, &table->retrieve, current->retrieve);
  table->data_source = current->data_source;
  // The chain stops at the first failed copy. The later texts are still null from the zero-filled
  // record, so the table can be freed half filled.
  if (!ok) {
    gfFreeTable(heap, table);
    return nullptr;
  }
  return table;
}

GFTable* gfCrosstabResultColumns(GFControl* control, VmTransaction* statement, int32_t table_count) {
  // A missing statement or descriptor list gives n = 0, which gfCrosstabNewSourceTable refuses.
  // That return is what keeps the loop below from dereferencing a null statement.
  int n = statement && statement->descriptors ? vm_list_count(statement->descriptors) : 0;
  VM_HEAP heap = control->heap;
  GFTable* table = gfCrosstabNewSourceTable(control, n);
  if (!table) return nullptr;
  VmList* names = gfCrosstabSourceList(control);
  // Names are matched by position, so with 3 names for 4 columns none is used and every column
  // gets a generated name.
  if (names && vm_list_count(names) != n) {
    gfDeleteCrosstabSourceList(control, names);
    names = nullptr;
  }
  std::set<Text> generated;
  int counter = 1;
  bool ok = true;
  const WCHAR* source_name = names ? (const WCHAR*)vm_list_first(names) : nullptr;
  int i = 1;
  for (void* item = vm_list_first(statement->descriptors); item && ok;
       item = vm_list_next(statement->descriptors), i++) {
    const VmColumnDescriptor* d = (const VmColumnDescriptor*)item;
    GFColumn* c = &table->columns[i];
    c->id = i;
    ok = copy_text(heap, &c->dbname, d->name);
    if (names) {
      ok = ok && copy_text(heap, &c->name, source_name);
    } else if (ok) {
      WCHAR* name = gfGenTableName(heap, 0, 0, -1, 1, d, table_count, 0, i);
      Text unique = name ? (const char16_t*)name : u"";
      vm_mem_free(heap, name);
      if (!unique.empty() && !generated.insert(unique).second) {
        WCHAR suffix[16];
        qx_snprintfW(suffix, 16, u"_%d", counter++);
        unique += (const char16_t*)suffix;
        generated.insert(unique);
      }
      c->name = unique.empty() ? nullptr : vm_mem_strdup(heap, (const WCHAR*)unique.c_str(), 0);
      // A column for which no name could be generated stays nameless and is not an error; only a
      // failed copy is.
      ok = unique.empty() || c->name;
    }
    // Must advance once per descriptor to keep names and columns in step.
    if (names) source_name = (const WCHAR*)vm_list_next(names);
    c->length = d->length - 1;
    c->flags &= ~GF_COL_UPDATE;
    c->type = column_type_of(d, false);
    // A negative scale is stored as 0, since the value is narrowed to an unsigned byte.
    if (c->type == GF_TYPE_DECIMAL) c->decimals = (uint8_t)(d->decimals < 0 ? 0 : d->decimals);
    if (gfIsBlobColumn(c)) table->blob_count++;
  }
  gfDeleteCrosstabSourceList(control, names);
  // The transaction pointer is shared with the control's table, not copied;
  // gfCrosstabNewSourceTable carries over only the texts and the data source.
  if (control->table) table->connection.transaction = control->table->connection.transaction;
  if (!ok) {
    gfFreeTable(heap, table);
    return nullptr;
  }
  return table;
}

// An answer of 0 does not prove that anything was renamed: it is also given when there is no
// table, no valid list or a different number of names.
int gfCrosstabApplySourceNames(GFControl* control) {
  GFTable* table = control->table;
  VmList* names = gfCrosstabSourceList(control);
  int failed = 0;
  // column_count includes the row header entry, hence the minus one: 4 names fit a count of 5.
  if (table && names && vm_list_count(names) == table->column_count - 1) {
    int i = 1;
    for (void* item = vm_list_first(names); item; item = vm_list_next(names), i++) {
      // Copied before the old name is freed, so a column whose copy fails still has its name.
      WCHAR* copy = vm_mem_strdup(control->heap, (const WCHAR*)item, 0);
      if (!copy) {
        failed = 1;
        break;
      }
      vm_mem_free(control->heap, table->columns[i].name);
      table->columns[i].name = copy;
    }
  }
  gfDeleteCrosstabSourceList(control, names);
  return failed;
}

void gfReleaseSavedStore(GFControl* control, const WCHAR* name) {
  (void)control;
  if (name) vm_op6017(name, name);
}
