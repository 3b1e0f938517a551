/* trans_catalog.cpp - what a syntax generator asks of a transaction beyond retrieve: the
 * key columns of a table, where each result column comes from, and the extended-attribute
 * catalog, tables of our own in the same database (docs/catalog.md), read when present. */
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "trans_record.h"

/* What vm_sql_describe_extended found, owned by the transaction (its catalog word). */
struct CatalogStore {
  // A deque never moves its elements when it grows at the end, so pointers handed out by keep()
  // hold. In a vector, growth would move the strings, and short ones, stored inside the string
  // object itself, would change address.
  std::deque<std::u16string> texts;                    /* stable addresses */
  // Descriptors and column records keep raw pointers to these records. Owning each through
  // unique_ptr lets the vectors grow without moving the records themselves.
  std::vector<std::unique_ptr<VmColumnCatalog>> columns;
  std::vector<std::unique_ptr<VmCatalogTable>> tables;
  const WCHAR* keep(const std::string& text) {
    texts.push_back(vm_trans_utf16(text));
    return (const WCHAR*)texts.back().c_str();
  }
};

// Frees the store together with all texts and records handed out from it, so the catalog pointers
// in the descriptors must not be read after this until a new description sets them. Deleting a
// null catalog does nothing.
void drop_catalog(VmTransaction* trans) {
  delete (CatalogStore*)trans->catalog;
  trans->catalog = nullptr;
}

using Rows = std::vector<std::vector<VmSqlValue>>;

/* Runs a query with "?" placeholders and text parameters straight on the driver, leaving
 * the handle's own statement alone. */
static int query(VmConnection* conn, const std::string& sql, const std::vector<std::string>& params, Rows& rows,
                 std::string& error) {
  const VmDriver* d = conn->driver;
  int32_t count = 0;
  // A driver that names no placeholder style gets the text with its question marks unchanged.
  std::string text = d->placeholder ? translate_placeholders(sql, d->placeholder, &count) : sql;
  void* stmt = nullptr;
  if (d->prepare(conn, text, &stmt, error) != 0) return -1;
  struct CloseOnExit {                    /* however the query ends, out of memory too */
    const VmDriver* driver;
    void* stmt;
    ~CloseOnExit() { driver->close(stmt); }
  } closing{d, stmt};
  std::vector<VmSqlParam> bound;
  for (const std::string& p : params) {
    VmSqlParam b;
    b.value.kind = VmSqlValue::Text;
    b.value.text = p;
    b.db_type = VM_DBT_TEXT;
    bound.push_back(b);
  }
  // A nonzero result of any step skips the steps after it. fetch answers 0 for each row, a
  // positive value after the last one and a negative value on error, so reading to the end counts
  // as success and only a negative result becomes -1.
  int rc = d->bind(stmt, bound, error);
  if (rc == 0) rc = d->execute(stmt, error);
  std::vector<VmSqlValue> row;
  while (rc == 0 && (rc = d->fetch(stmt, row, error)) == 0) rows.push_back(row);
  return rc < 0 ? -1 : 0;
}

/* 1 when the catalog table exists; the Record driver and a failed look-up have none. */
static bool catalog_table(VmConnection* conn, const char* name) {
  if (!conn->driver->table_exists_sql) return false;
  Rows rows;
  std::string error;
  return query(conn, conn->driver->table_exists_sql, {name}, rows, error) == 0 && !rows.empty();
}

// NULL and an empty text both come out as "". Callers that must tell them apart test the kind
// first, as heap_text does.
static std::string text_of(const VmSqlValue& v) {
  if (v.kind == VmSqlValue::Text) return v.text;
  if (v.kind == VmSqlValue::Null) return "";
  return number_text(v);
}
// Reals lose their fraction (2.9 gives 2). A text is read up to its first non-digit, so "12pt"
// gives 12 and "abc" gives 0. NULL gives 0 as well.
static long number_of(const VmSqlValue& v) {
  if (v.kind == VmSqlValue::Integer) return (long)v.i;
  if (v.kind == VmSqlValue::Real) return (long)v.d;
  return v.kind == VmSqlValue::Text ? std::strtol(v.text.c_str(), nullptr, 10) : 0;
}
/* 'left', 'right', 'center' as alignment codes 23, 24, 25; anything else 0. */
static int32_t alignment_code(const VmSqlValue& v) {
  std::string t = text_of(v);
  return vm_trans_same_name(t, "left") ? 23 : vm_trans_same_name(t, "right") ? 24
       : vm_trans_same_name(t, "center") ? 25 : 0;
}

// Answers the key names as one block on the transaction's heap, each name ended by a zero and the
// list by one more. On success keys is never null: a table without keys, or a driver without a key
// look-up, gives an empty list.
int vm_sql_key_columns(VmTransaction* trans, const WCHAR* table, WCHAR** keys) {
  if (!keys) return -1;
  *keys = nullptr;
  return guarded(trans, [&] {
    if (!live(trans)) return -1;
    std::vector<std::string> names;
    std::string error;
    const VmDriver* d = trans->connection->driver;
    if (d->keys && d->keys(trans->connection, vm_trans_utf8(table), names, error) != 0) return fail(trans, error);
    std::u16string all;
    for (const std::string& n : names) {
      all += vm_trans_utf16(n);
      all += u'\0';
    }
    // For the keys "id" and "no", all holds 6 units (two letters and a zero, twice), and the block
    // gets 7 with the closing zero. With no names it is that single zero.
    auto* out = (WCHAR*)vm_mem_alloc(trans->heap, (all.size() + 1) * sizeof(WCHAR), trans->group);
    if (!out) return fail(trans, "Out of memory.");
    for (size_t i = 0; i < all.size(); i++) out[i] = all[i];
    out[all.size()] = 0;
    *keys = out;
    return succeed(trans);
  });
}

/* The catalog's record of table, made once per description; NULL when it has no fonts. */
static const VmCatalogTable* table_record(VmConnection* conn, CatalogStore* store, bool have_fonts,
                                          const std::string& table) {
  std::u16string name16 = vm_trans_utf16(table);
  // Several result columns often come from the same table, so a record already made is shared
  // between them instead of being queried again.
  for (const auto& t : store->tables)
    if (name16 == (const char16_t*)t->name) return t.get();
  if (!have_fonts) return nullptr;
  Rows rows;
  std::string error;
  // A failed query is treated like a table without font rows: the description goes on without
  // fonts and the error is not passed up.
  if (query(conn,
            "SELECT block, font_height, font_weight, font_italic, font_underline, font_strikeout, font_charset, "
            "font_pitch_family, font_face FROM qx_catalog_fonts WHERE tbl = ?",
            {table}, rows, error) != 0 || rows.empty())
    return nullptr;
  auto rec = std::make_unique<VmCatalogTable>();
  *rec = VmCatalogTable{};
  copy_utf16(rec->name, 64, name16);
  static const char* const blocks[3] = {"data", "heading", "label"};
  // The position in blocks is the index into fonts: 0 data, 1 heading, 2 label. Rows may come in
  // any order, a row with another block name is skipped, and when a block occurs twice the later
  // row wins.
  for (const auto& row : rows)
    for (int b = 0; b < 3; b++)
      if (vm_trans_same_name(text_of(row[0]), blocks[b])) {
        VmCatalogFont& f = rec->fonts[b];
        f.height = (int32_t)number_of(row[1]);
        f.weight = (int32_t)number_of(row[2]);
        f.italic = (uint8_t)number_of(row[3]);
        f.underline = (uint8_t)number_of(row[4]);
        f.strikeout = (uint8_t)number_of(row[5]);
        f.charset = (uint8_t)number_of(row[6]);
        f.pitch_family = (uint8_t)number_of(row[7]);
        copy_utf16(f.face, 32, vm_trans_utf16(text_of(row[8])));
      }
  store->tables.push_back(std::move(rec));
  return store->tables.back().get();
}

// Adds origins and catalog attributes to the descriptors of the statement already described. It
// needs an open statement handle and a descriptor list, and walks the list in step with the
// driver's origins, matching them by position.
int vm_sql_describe_extended(VmTransaction* trans) {
  return guarded(trans, [&] {
    if (!live(trans)) return -1;
    VmStatement* st = trans->statement;
    if (!st || !st->handle || !trans->descriptors) return fail(trans, "No statement is described.");
    VmConnection* conn = trans->connection;
    std::vector<VmSqlOrigin> origins;
    std::string error;
    // The origins are fetched before the old catalog is dropped, so when the driver fails here the
    // previous description stays usable.
    if (conn->driver->origins && conn->driver->origins(conn, st->handle, origins, error) != 0) return fail(trans, error);
    drop_catalog(trans);
    // The store is attached to the transaction at once, before it is filled. If memory runs out
    // further down, drop_catalog can still find and free it.
    auto* store = new CatalogStore;
    trans->catalog = store;
    // Asked once per description, not per column; without the table the per-column query is
    // skipped.
    bool have_columns = catalog_table(conn, "qx_catalog_columns");
    bool have_fonts = catalog_table(conn, "qx_catalog_fonts");
    int32_t i = 0;
    for (auto* d = (VmColumnDescriptor*)vm_list_first(trans->descriptors); d;
         d = (VmColumnDescriptor*)vm_list_next(trans->descriptors), i++) {
      auto rec = std::make_unique<VmColumnCatalog>();
      *rec = VmColumnCatalog{};
      // A column past the end of the origins, or any column when the driver has no origins
      // function, gets an empty origin. Its base names are then empty texts and no catalog row is
      // looked up.
      VmSqlOrigin o = i < (int32_t)origins.size() ? origins[i] : VmSqlOrigin{};
      rec->base_table = store->keep(o.table);
      rec->base_column = store->keep(o.column);
      rec->identity = o.identity ? 1 : 0;
      // Only an empty table name is filled in; one already in the descriptor is kept.
      if (!d->table_name[0] && !o.table.empty()) copy_utf16(d->table_name, 64, vm_trans_utf16(o.table));
      if (!o.table.empty()) rec->table = table_record(conn, store, have_fonts, o.table);
      Rows rows;
      // A query that fails here is treated as no row: the column keeps its zeroed attributes and
      // the description still succeeds.
      if (have_columns && !o.table.empty() &&
          query(conn,
                "SELECT label, label_alignment, heading, heading_alignment, alignment, format, case_code, "
                "display_height, display_width, validation, initial_value, bitmap, edit_style, tag "
                "FROM qx_catalog_columns WHERE tbl = ? AND col = ?",
                {o.table, o.column}, rows, error) == 0 && !rows.empty()) {
        const auto& r = rows[0];
        // Keeps NULL as a null pointer, distinct from an empty text. The index follows the SELECT
        // list above, so adding or moving a column there means renumbering every use of r and text
        // below.
        auto text = [&](int k) { return r[k].kind == VmSqlValue::Null ? nullptr : store->keep(text_of(r[k])); };
        rec->label = text(0);
        rec->label_alignment = alignment_code(r[1]);
        rec->heading = text(2);
        rec->heading_alignment = alignment_code(r[3]);
        rec->alignment = alignment_code(r[4]);
        rec->format = text(5);
        std::string c = text_of(r[6]);
        rec->case_code = vm_trans_same_name(c, "upper") ? 27 : vm_trans_same_name(c, "lower") ? 28 : 0;
        rec->display_height = (int32_t)number_of(r[7]);
        rec->display_width = (int32_t)number_of(r[8]);
        rec->validation = text(9);
        rec->initial = text(10);
        rec->bitmap = number_of(r[11]) != 0;
        rec->edit_style = text(12);
        rec->tag = text(13);
      }
      // The pointer must be taken before the move, which leaves rec empty. The record itself stays
      // where it is, now owned by the store.
      d->catalog = rec.get();
      store->columns.push_back(std::move(rec));
    }
    return succeed(trans);
  });
}

/* A heap copy of a value's text, NULL for a NULL. */
static WCHAR* heap_text(VM_HEAP heap, VM_GROUP group, const VmSqlValue& v) {
  if (v.kind == VmSqlValue::Null) return nullptr;
  std::u16string t = vm_trans_utf16(text_of(v));
  auto* out = (WCHAR*)vm_mem_alloc(heap, (t.size() + 1) * sizeof(WCHAR), group);
  // Null therefore means either a NULL value or no room on the heap.
  if (!out) return nullptr;
  for (size_t i = 0; i < t.size(); i++) out[i] = t[i];
  out[t.size()] = 0;
  return out;
}

// Both results start as null and stay so when the catalog table or the named rule does not exist,
// which still counts as success. A caller has to test the pointers as well as the return value.
// The texts lie on the transaction's heap.
int vm_catalog_validation(VmTransaction* trans, const WCHAR* name, WCHAR** expression, WCHAR** message) {
  if (!expression || !message) return -1;
  *expression = *message = nullptr;
  return guarded(trans, [&] {
    if (!live(trans)) return -1;
    Rows rows;
    std::string error;
    if (!catalog_table(trans->connection, "qx_catalog_validation")) return succeed(trans);
    // Unlike in the description of columns, a failing query is reported here.
    if (query(trans->connection, "SELECT expression, message FROM qx_catalog_validation WHERE name = ?",
              {vm_trans_utf8(name)}, rows, error) != 0)
      return fail(trans, error);
    if (rows.empty()) return succeed(trans);
    *expression = heap_text(trans->heap, trans->group, rows[0][0]);
    *message = heap_text(trans->heap, trans->group, rows[0][1]);
    return succeed(trans);
  });
}

// Builds the record and its texts on the heap and group the caller passes, not on the
// transaction's own. out is set only once every field is filled; an unknown style or a missing
// catalog table leaves it null with success.
int vm_catalog_edit_style(VmTransaction* trans, VM_HEAP heap, VM_GROUP group, const WCHAR* name,
                          VmCatalogEditStyle** out) {
  if (!out) return -1;
  *out = nullptr;
  return guarded(trans, [&] {
    if (!live(trans)) return -1;
    if (!catalog_table(trans->connection, "qx_catalog_edit_styles")) return succeed(trans);
    Rows rows;
    std::string error;
    if (query(trans->connection,
              "SELECT flags, code_values, gridform, display_column, data_column, format, focus_rectangle, "
              "input_panel, percent_width, limit_value, accelerator, lines FROM qx_catalog_edit_styles WHERE name = ?",
              {vm_trans_utf8(name)}, rows, error) != 0)
      return fail(trans, error);
    if (rows.empty()) return succeed(trans);
    auto* rec = vm_mem_new<VmCatalogEditStyle>(heap, group);
    if (!rec) return fail(trans, "Out of memory.");
    const auto& r = rows[0];
    // Base 0 lets the flags be written in decimal, hexadecimal or octal: "16", "0x10" and "020"
    // all give 16.
    rec->flags = (uint32_t)std::strtoul(text_of(r[0]).c_str(), nullptr, 0);
    rec->values = heap_text(heap, group, r[1]);
    rec->gridform = heap_text(heap, group, r[2]);
    rec->display_column = heap_text(heap, group, r[3]);
    rec->data_column = heap_text(heap, group, r[4]);
    rec->format = heap_text(heap, group, r[5]);
    rec->focus_rectangle = (int32_t)number_of(r[6]);
    rec->input_panel = (int32_t)number_of(r[7]);
    rec->percent_width = (int16_t)number_of(r[8]);
    rec->limit = (int16_t)number_of(r[9]);
    std::u16string acc = vm_trans_utf16(text_of(r[10]));
    // Only the first UTF-16 unit counts, so "Save" gives S; NULL or an empty text gives 0.
    rec->accelerator = acc.empty() ? 0 : (WCHAR)acc[0];
    rec->lines = (int16_t)number_of(r[11]);
    *out = rec;
    return succeed(trans);
  });
}
