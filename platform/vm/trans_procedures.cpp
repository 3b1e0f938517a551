/* trans_procedures.cpp - identity values, timestamps, stored procedures with output
 * parameters, and table lists on a transaction. */
#include <algorithm>
#include <cstring>

#include "trans_record.h"

/* ---- Identity, timestamps, procedures, tables ----------------------------------- */

/* "name", [name] or `name` without its quotes (doubled quotes made single). */
static std::string unquote(const std::string& name) {
  // Fewer than two characters cannot hold an opening and a closing quote.
  if (name.size() < 2) return name;
  char open = name.front(), close = open == '[' ? ']' : open;
  if ((open != '"' && open != '[' && open != '`') || name.back() != close) return name;
  std::string out;
  // The bounds leave out the outer quotes. In "a""b" the loop adds a, then one quote while
  // skipping its twin, then b, which gives a"b; for [name] the doubled character is the closing
  // bracket.
  for (size_t i = 1; i + 1 < name.size(); i++) {
    out += name[i];
    if (name[i] == close && name[i + 1] == close) i++;
  }
  return out;
}

int vm_sql_identity_value(VmTransaction* trans, void* buffer, int32_t size, int db_type, const WCHAR* table,
                          const WCHAR* column, int decimals, int32_t* got) {
  return guarded(trans, [&] {
    if (!live(trans) || !got || !buffer) return -1;
    *got = 0;
    VmSqlValue v;
    std::string error;
    // Only the column loses its quotes here; the table name goes to the driver as the caller wrote
    // it.
    if (trans->connection->driver->identity(trans->connection, vm_trans_utf8(table), unquote(vm_trans_utf8(column)), v, error) != 0)
      return fail(trans, error);
    // A NULL identity is a success with *got still 0 and the caller's buffer untouched.
    if (v.kind == VmSqlValue::Null) return succeed(trans);
    /* The value goes through a descriptor of its own over the caller's buffer. */
    std::vector<char> tmp((size_t)std::max(size, 0) + 8);
    VmColumnDescriptor d{};
    d.db_type = db_type;
    d.decimals = decimals;
    // Length counts UTF-16 units, so a 40-byte buffer takes 20, the zero included.
    d.length = std::max(1, size / 2);
    d.buffer = tmp.data();
    d.value = tmp.data() + 4;
    if (!store_value(&d, v, 1, error)) return fail(trans, error);
    size_t bytes = db_type == VM_DBT_CHAR || db_type == VM_DBT_TEXT ? (size_t)size
                 : db_type == VM_DBT_DOUBLE ? 8 : db_type == VM_DBT_DECIMAL ? 16
                 : db_type == VM_DBT_TIMESTAMP ? 64 : (db_type >= VM_DBT_DATE && db_type <= VM_DBT_DATETIME) ? 12 : 4;
    // Checked before the copy: a VM_DBT_DOUBLE needs 8 bytes, so with a size of 4 the call fails
    // and buffer is not written.
    if (bytes > (size_t)size) return fail(trans, "The identity buffer is too small.");
    std::memcpy(buffer, d.value, bytes);
    *got = 1;
    return succeed(trans);
  });
}

/* No driver here makes timestamps itself: the caller re-selects the column. */
int vm_sql_new_timestamp(VmTransaction* trans, const WCHAR** text) {
  if (!trans || !text) return -1;
  *text = nullptr;
  trans->answer = 0;
  return succeed(trans);
}

/* The value of a procedure parameter record. */
static VmSqlProcArg proc_arg_of(const VmProcParam* p) {
  VmSqlProcArg a;
  // The record is recast as a bind parameter so that param_of converts procedure arguments just as
  // it does bound values, including indicator -1 as NULL.
  VmBindParam b{};
  b.value = p->value;
  b.indicator = p->indicator;
  b.db_type = p->db_type;
  // param_of reads these two types by length, in characters, so it is measured up to the zero;
  // p->length will not do, being the capacity in bytes that store_output compares and updates.
  if (p->db_type == VM_DBT_TEXT || p->db_type == VM_DBT_CHAR) {
    b.length = p->value ? lstrlenW((const WCHAR*)p->value) : 0;
  }
  a.value = param_of(&b).value;
  a.db_type = p->db_type;
  a.output = p->output != 0;
  return a;
}

/* Writes an output value back into its record: data replaced on the record's heap to
 * fit, indicator -1 for NULL. */
static bool store_output(VmTransaction* trans, VmProcParam* p, const VmSqlValue& v, int index, std::string& error) {
  if (v.kind == VmSqlValue::Null) {
    p->indicator = -1;
    return true;
  }
  bool text = p->db_type == VM_DBT_TEXT || p->db_type == VM_DBT_CHAR || p->db_type == VM_DBT_TIMESTAMP;
  std::u16string s = text ? vm_trans_utf16(v.kind == VmSqlValue::Text ? v.text : number_text(v)) : std::u16string();
  // Bytes, not characters: "abc" needs (3 + 1) * 2 = 8. A timestamp gets at least 64 because
  // store_value assumes 32 units for that type whatever d.length says.
  size_t need = text ? std::max<size_t>((s.size() + 1) * 2, p->db_type == VM_DBT_TIMESTAMP ? 64 : 0) : 44;
  if (p->db_type == VM_DBT_DECIMAL && p->decimal_as_text) need = 88;
  if (!p->value || (size_t)p->length < need) {
    // The value must belong to trans->heap, as it is resized there. The record's pointer and
    // length change only once the new block exists.
    void* block = vm_mem_realloc(trans->heap, p->value, need, trans->group);
    if (!block) {
      error = "Out of memory.";
      return false;
    }
    p->value = block;
    p->length = (int32_t)need;
  }
  // store_value writes a 4-byte indicator ahead of the data, while the record keeps its indicator
  // in a field of its own; the value is built here and only the data part is copied over.
  std::vector<char> tmp(need + 8);
  VmColumnDescriptor d{};
  // With decimal_as_text the digits are stored as UTF-16 text instead of a VmDecimal.
  d.db_type = p->decimal_as_text ? VM_DBT_TEXT : p->db_type;
  d.length = (int32_t)(need / 2);
  d.buffer = tmp.data();
  d.value = tmp.data() + 4;
  if (!store_value(&d, v, index, error)) return false;
  std::memcpy(p->value, d.value, need);
  p->indicator = 0;
  return true;
}

int vm_sql_exec_procedure(VmTransaction* trans, const WCHAR* name, VmList* params, int, int, int) {
  return guarded(trans, [&] {
    if (!live(trans)) return -1;
    drop_statement(trans);
    if (open_transaction(trans) != 0) return -1;
    std::vector<VmSqlProcArg> args;
    // args keeps the order of the list, which the second walk below relies on to pair args[i] with
    // its record.
    for (VmListNode* n = params ? params->head : nullptr; n; n = n->next) args.push_back(proc_arg_of((const VmProcParam*)n->item));
    int64_t rows = 1;
    std::string error;
    if (trans->connection->driver->exec_procedure(trans->connection, vm_trans_utf8(name), args, &rows, error) != 0)
      return fail(trans, error);
    size_t i = 0;
    for (VmListNode* n = params ? params->head : nullptr; n; n = n->next, i++) {
      auto* p = (VmProcParam*)n->item;
      // A failure here comes after the procedure has run, and outputs stored earlier in the loop
      // keep their new values.
      if (p->output && !store_output(trans, p, args[i].result, (int)i + 1, error)) return fail(trans, error);
    }
    // A statement without a driver handle marks a finished call: vm_sql_execute succeeds without
    // running anything, vm_sql_fetch answers no rows, and vm_sql_rows_affected reports
    // procedure_rows.
    auto* st = new VmStatement;
    st->procedure_rows = rows;
    trans->statement = st;
    return succeed(trans);
  });
}

int vm_sql_tables(VmTransaction* trans, const WCHAR* text, VmList** tables, int) {
  if (!tables) return -1;
  *tables = nullptr;
  return guarded(trans, [&] {
    if (!live(trans)) return -1;
    std::vector<std::string> names;
    std::string error;
    if (trans->connection->driver->tables(trans->connection, vm_trans_utf8(text), names, error) != 0) return fail(trans, error);
    // The list stays local until it is filled, so *tables remains NULL on every failure.
    VmList* list = vm_list_create(trans->heap, trans->group);
    if (!list) return fail(trans, "Out of memory.");
    for (const std::string& name : names) {
      WCHAR* copy = vm_mem_strdup(trans->heap, (const WCHAR*)vm_trans_utf16(name).c_str(), trans->group);
      if (copy) vm_list_append(list, copy);
    }
    *tables = list;
    return succeed(trans);
  });
}

void vm_sql_free_tables(VmTransaction*, VmList* tables) {
  // NULL is accepted because a failed vm_sql_tables leaves it.
  if (tables) vm_list_destroy_all(tables);
}
