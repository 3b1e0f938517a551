/* rows.h - a table's primary rows as one text, for tests that compare rows read from a
 * database or a stream: each value as text ("null" for none), rows ended by "|". */
#ifndef QX_TEST_SUPPORT_ROWS_H
#define QX_TEST_SUPPORT_ROWS_H

#include <string>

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

#endif
