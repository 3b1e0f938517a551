/* trans_sql_text.cpp - the SQL text services of the transaction interface: identifier,
 * string, date, number and decimal literals. Keywords, clauses and result-column expressions
 * are found by the tokenizer in sqltext.cpp. */
#include "trans_record.h"

/* ---- SQL literals ---------------------------------------------------------------- */

static int write_out(const std::u16string& text, WCHAR* out, int size) {
  if (!out || size <= 0) return -1;
  if ((int)text.size() >= size) {
    out[0] = 0;
    return -1;
  }
  copy_utf16(out, size, text);
  return 0;
}

/* Double quotes around the name, inner quotes doubled; as it is when names_as_is. */
int vm_sql_quote_identifier(VmTransaction* trans, const WCHAR* name, WCHAR* out, int size) {
  if (!trans || !name) return -1;
  return guarded(trans, [&] {
    std::u16string s;
    if (trans->names_as_is) s = (const char16_t*)name;
    else {
      s = u"\"";
      for (const WCHAR* p = name; *p; p++) {
        if (*p == u'"') s += u'"';
        s += *p;
      }
      s += u'"';
    }
    return write_out(s, out, size);
  });
}

int vm_sql_string_literal(VmTransaction* trans, const WCHAR* text, WCHAR* out, int size) {
  if (!trans) return -1;
  return guarded(trans, [&] {
    std::u16string s;
    for (const WCHAR* p = text; p && *p; p++) {
      if (*p == u'\'') s += u'\'';
      s += *p;
    }
    return write_out(s, out, size);
  });
}

int vm_sql_datetime_literal(VmTransaction* trans, const VmDateTime* value, const WCHAR** text) {
  if (!trans || !value || !text) return -1;
  *text = nullptr;
  return guarded(trans, [&] {
    const VmDriver* driver = trans->connection ? trans->connection->driver : find_driver(settings_of(trans) ? settings_of(trans)->dbms : "");
    if (!driver) return fail(trans, "Unknown database interface.");
    std::string lit;
    if (value->year == VM_NO_DATE && value->hour == VM_NO_TIME) lit = "NULL";
    else if (driver->datetime_literal(*value, lit) != 0) return fail(trans, "The value is not a date or time.");
    if (trans->literal) vm_mem_free(trans->heap, trans->literal);
    trans->literal = vm_mem_strdup(trans->heap, (const WCHAR*)vm_trans_utf16(lit).c_str(), trans->group);
    if (!trans->literal) return fail(trans, "Out of memory.");
    *text = trans->literal;
    return succeed(trans);
  });
}

/* Number texts reach SQL with '.' as the point and no grouping characters. */
int vm_sql_number_literal(VmTransaction* trans, WCHAR* text, int size, WCHAR locale_decimal, int, int) {
  if (!trans || !text || size <= 0) return -1;
  WCHAR* w = text;
  for (const WCHAR* r = text; *r && r - text < size; r++) {
    WCHAR c = *r;
    if (locale_decimal && c == locale_decimal) *w++ = u'.';
    else if (c == u'.' && locale_decimal && locale_decimal != u'.') continue;  /* a grouping point */
    else if ((c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.' || c == u'e' || c == u'E') *w++ = c;
  }
  *w = 0;
  return succeed(trans);
}

/* Decimal texts from vm_decimal_to_string are already what both databases read. */
int vm_sql_decimal_literal(VmTransaction* trans, WCHAR* text, int size) {
  if (!trans || !text || size <= 0) return -1;
  return vm_sql_number_literal(trans, text, size, 0, 0, 0);
}
