/* rows.h - a table's primary rows as one text, for tests that compare rows read from a
 * database or a stream: each value as text ("null" for none), rows ended by "|"; one value
 * as text, and statements run through a transaction, for the allocation-failure walks. */
#ifndef QX_TEST_SUPPORT_ROWS_H
#define QX_TEST_SUPPORT_ROWS_H

#include <string>
#include <vector>

#include "data/data.h"
#include "expr/expr.h"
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

#endif
