/* rows.h - a table's primary rows as one text, for tests that compare rows read from a
 * database or a stream: each value as text ("null" for none), rows ended by "|"; one value
 * as text, statements run through a transaction, and a PostgreSQL connection in a schema
 * made anew, for the allocation-failure walks. */
#ifndef QX_TEST_SUPPORT_ROWS_H
#define QX_TEST_SUPPORT_ROWS_H

#include <string>
#include <vector>

#include "data/data.h"
#include "expr/expr.h"
#include "support/pg.h"
#include "support/text.h"

/* Texts, decimals, longs and dates (year-month-day) are shown; other types as "?". */
inline std::string rows_text(GFControl* control, GFTable* table) {
  std::string out;
  for (int32_t r = 0; r < table->buffers[GF_PRIMARY].count; r++) {
    for (int c = 1; c < table->column_count; c++) {
      GFItemSlot* slot = &table->buffers[GF_PRIMARY].rows[r]->slots[c];
      void* v = gfItemGet(control->heap, table, c, slot);
      WCHAR text[64] = u"null";
      int type = table->columns[c].type;
      if (!v) {
        /* a null stays "null" */
      } else if (type == GF_TYPE_CHAR) {
        lstrcpynW(text, (const WCHAR*)v, 64);
      } else if (type == GF_TYPE_DECIMAL) {
        vm_decimal_to_string(text, 64, (const VmDecimal*)v);
      } else if (type == GF_TYPE_LONG) {
        qx_snprintfW(text, 64, u"%d", *(int32_t*)v);
      } else if (type == GF_TYPE_DATE) {
        auto* d = (const GFDateTime*)v;
        qx_snprintfW(text, 64, u"%d-%d-%d", d->year + 1900, d->month + 1, d->day);
      } else {
        lstrcpynW(text, u"?", 64);
      }
      gfItemRelease(control->heap, table, c, slot, v);
      out += narrow(text) + " ";
    }
    out += "| ";
  }
  return out;
}

/* One value as text for comparing rounds of a walk: "null" for null, longs and decimals as
 * numbers, texts whole, dates as the year, month and day held; other types "?". */
inline std::string item_text(GFControl* control, GFRow* row, int column) {
  GFTable* table = control->table;
  GFItemSlot* slot = &row->slots[column];
  void* v = gfItemGet(control->heap, table, column, slot);
  std::string out = "null";
  if (v) {
    WCHAR text[64] = {0};
    switch (table->columns[column].type) {
      case GF_TYPE_LONG: out = std::to_string(*(int32_t*)v); break;
      case GF_TYPE_CHAR: out = narrow((const WCHAR*)v); break;
      case GF_TYPE_DATE: {
        auto* d = (VmDateTime*)v;
        out = std::to_string(d->year) + "-" + std::to_string(d->month) + "-" + std::to_string(d->day);
        break;
      }
      case GF_TYPE_DECIMAL: vm_decimal_to_string(text, 64, (const VmDecimal*)v); out = narrow(text); break;
      default: out = "?";
    }
  }
  gfItemRelease(control->heap, table, column, slot, v);
  return out;
}

/* Runs statements through a transaction and commits; false when any fails. */
inline bool transaction_script(VmTransaction* t, const std::vector<std::u16string>& statements) {
  bool ok = true;
  for (const std::u16string& sql : statements) {
    ok = vm_sql_prepare(t, sql.c_str(), 1) == 0 && vm_sql_execute(t, 0, sql.c_str()) == 0;
    vm_sql_close(t);
    if (!ok) break;
  }
  return vm_trans_commit(t) == 0 && ok;
}

/* Table emp of 150 rows for the PostgreSQL walks: id, dept (1 or 2), a name with the
 * characters COPY escapes (tab, backslash, line feed) and 300 more, hired, salary; nulls in
 * every column but id and dept. */
inline std::vector<std::u16string> pg_emp_table() {
  return {u"create table emp (id integer, dept integer, name varchar(400), hired date, salary numeric(10,2))",
          u"insert into emp select x, 1 + x % 2, case when x % 7 = 0 then null else 'n' || x || E'\\t\\\\\\n' || "
          u"repeat('ab', 150) end, case when x % 5 = 0 then null else date '2020-01-01' + x end, "
          u"case when x % 3 = 0 then null else x * 1.25 end from generate_series(1, 150) x"};
}

/* A connection to the tests' PostgreSQL server (support/pg.h) working in the schema named,
 * made anew (dropped with all it holds) and given the tables of statements. nullptr when
 * the server refuses, with why in *error. */
inline VmTransaction* pg_connect_in_new_schema(const std::u16string& schema,
                                               const std::vector<std::u16string>& statements,
                                               std::string* error) {
  const std::u16string host = pg_env16("QX_PG_HOST"), user = pg_env16("QX_PG_USER");
  const std::u16string password = pg_env16("QX_PG_PASSWORD"), database = pg_env16("QX_PG_DATABASE");
  const std::u16string port = u"Port=" + pg_env16("QX_PG_PORT");
  auto connect = [&](const std::u16string& parm) -> VmTransaction* {
    VmTransaction* trans = nullptr;
    if (vm_trans_create(nullptr, u"PostgreSQL", host.c_str(), user.c_str(), password.c_str(), parm.c_str(), 0,
                        &trans) != 0) {
      *error = "no transaction record could be made";
      return nullptr;
    }
    if (vm_trans_connect(trans, database.c_str(), u"", u"", 0) != 0) {
      *error = narrow(trans->error_text);
      vm_trans_disconnect(trans);
      return nullptr;
    }
    return trans;
  };
  /* each script on a connection of its own: the tables' one names the schema to work in */
  auto run = [&](const std::u16string& parm, const std::vector<std::u16string>& script) -> VmTransaction* {
    VmTransaction* trans = connect(parm);
    if (trans && !transaction_script(trans, script)) {
      *error = narrow(trans->error_text);
      vm_trans_disconnect(trans);
      trans = nullptr;
    }
    return trans;
  };
  VmTransaction* admin = run(port, {u"drop schema if exists " + schema + u" cascade", u"create schema " + schema});
  if (!admin) return nullptr;
  vm_trans_disconnect(admin);
  return run(port + u",Schema=" + schema, statements);
}

#endif
