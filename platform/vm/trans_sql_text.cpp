/* trans_sql_text.cpp - the SQL text services of the transaction interface: identifier,
 * string, date, number and decimal literals, keywords found outside quotes and comments, and
 * result-column expressions without their aliases. */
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
}

int vm_sql_string_literal(VmTransaction* trans, const WCHAR* text, WCHAR* out, int size) {
  if (!trans) return -1;
  std::u16string s;
  for (const WCHAR* p = text; p && *p; p++) {
    if (*p == u'\'') s += u'\'';
    s += *p;
  }
  return write_out(s, out, size);
}

int vm_sql_datetime_literal(VmTransaction* trans, const VmDateTime* value, const WCHAR** text) {
  if (!trans || !value || !text) return -1;
  *text = nullptr;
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

/* ---- Keywords in SQL text ---------------------------------------------------------- */

static bool word_char(WCHAR c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' || c >= 0x80;
}

static WCHAR lower(WCHAR c) { return c >= u'A' && c <= u'Z' ? (WCHAR)(c + 32) : c; }

static bool blank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

/* Past a quoted text or comment starting at p, or p itself when none starts there. */
static const WCHAR* skip_quoted(const WCHAR* p) {
  if (*p == u'\'' || *p == u'"' || *p == u'`' || *p == u'[') {
    WCHAR close = *p == u'[' ? u']' : *p;
    for (p++; *p; p++)
      if (*p == close) {
        if (p[1] == close && close != u']') { p++; continue; }
        return p + 1;
      }
    return p;
  }
  if (p[0] == u'-' && p[1] == u'-') {
    while (*p && *p != u'\n') p++;
    return p;
  }
  if (p[0] == u'/' && p[1] == u'*') {
    for (p += 2; *p && !(p[0] == u'*' && p[1] == u'/'); p++) {}
    return *p ? p + 2 : p;
  }
  return p;
}

/* The end of keyword when it stands at p as a whole word, else NULL. */
static const WCHAR* match_keyword(const WCHAR* p, const WCHAR* keyword) {
  const WCHAR* k = keyword;
  while (*k) {
    if (*k == u' ') {
      if (!blank(*p)) return nullptr;
      while (blank(*p)) p++;
      while (*k == u' ') k++;
    } else {
      if (lower(*p) != lower(*k)) return nullptr;
      p++;
      k++;
    }
  }
  return word_char(*p) ? nullptr : p;
}

/* Walks text outside quotes and comments; at each word start calls test with the
 * parenthesis depth. Answers the first position test accepts. */
template <class Test>
static const WCHAR* scan_words(const WCHAR* text, Test test) {
  int depth = 0;
  for (const WCHAR* p = text; p && *p;) {
    const WCHAR* q = skip_quoted(p);
    if (q != p) { p = q; continue; }
    if (*p == u'(') depth++;
    else if (*p == u')') depth--;
    if (word_char(*p) && (p == text || !word_char(p[-1]))) {
      if (test(p, depth)) return p;
      while (word_char(*p)) p++;
      continue;
    }
    p++;
  }
  return nullptr;
}

const WCHAR* vm_sql_find_keyword(VmTransaction*, const WCHAR* keyword, const WCHAR* text) {
  if (!keyword || !*keyword || !text) return nullptr;
  return scan_words(text, [&](const WCHAR* p, int) { return match_keyword(p, keyword) != nullptr; });
}

const WCHAR* vm_sql_where_position(VmTransaction*, const WCHAR* text) {
  static const WCHAR* const ends[] = {(const WCHAR*)u"group by", (const WCHAR*)u"having", (const WCHAR*)u"order by",
                                      (const WCHAR*)u"union", (const WCHAR*)u"limit", (const WCHAR*)u"window"};
  bool after_from = false;
  return scan_words(text, [&](const WCHAR* p, int depth) {
    if (depth != 0) return false;
    if (match_keyword(p, (const WCHAR*)u"from")) after_from = true;
    if (!after_from) return false;
    for (const WCHAR* e : ends)
      if (match_keyword(p, e)) return true;
    return false;
  });
}

/* ---- Result column expressions ---------------------------------------------------- */

/* Cuts "expr AS alias" and "expr alias" to expr: an alias is a last word that follows
 * blanks after something that ends an operand. */
static std::u16string strip_alias(std::u16string item) {
  while (!item.empty() && blank(item.back())) item.pop_back();
  size_t end = item.size(), start = end;
  bool quoted = end > 0 && item[end - 1] == u'"';
  if (quoted) {
    start = item.rfind(u'"', end - 2);
    if (start == std::u16string::npos) return item;
  } else {
    while (start > 0 && word_char(item[start - 1])) start--;
  }
  if (start == 0 || start == end || !blank(item[start - 1])) return item;
  size_t before = start;
  while (before > 0 && blank(item[before - 1])) before--;
  if (before == 0) return item;
  std::u16string head = item.substr(0, before);
  size_t w = before;
  while (w > 0 && word_char(head[w - 1])) w--;
  std::u16string last = head.substr(w);
  if (last.size() == 2 && lower(last[0]) == u'a' && lower(last[1]) == u's' && (w == 0 || !word_char(head[w - 1]))) {
    head.resize(w);
    while (!head.empty() && blank(head.back())) head.pop_back();
    return head;
  }
  static const char16_t* const reserved[] = {u"and", u"or", u"not", u"is", u"null", u"case", u"when", u"then",
                                             u"else", u"end", u"distinct", u"like", u"in", u"between", u"escape"};
  WCHAR c = head.back();
  if (!(word_char(c) || c == u')' || c == u'\'' || c == u'"')) return item;   /* "a + b": no alias */
  std::u16string alias = item.substr(start);
  for (const char16_t* word : reserved)
    if (lstrcmpiW((const WCHAR*)alias.c_str(), (const WCHAR*)word) == 0 ||
        lstrcmpiW((const WCHAR*)last.c_str(), (const WCHAR*)word) == 0)
      return item;
  return head;
}

int vm_sql_select_column_expr(VM_HEAP, VmTransaction* trans, const WCHAR* text, int column, WCHAR** out) {
  if (!trans || !out) return -1;
  *out = nullptr;
  trans->answer = 0;
  const WCHAR* select = vm_sql_find_keyword(trans, (const WCHAR*)u"select", text);
  if (!select || column < 1) return succeed(trans);
  const WCHAR* p = select + 6;
  while (blank(*p)) p++;
  if (const WCHAR* e = match_keyword(p, (const WCHAR*)u"distinct")) p = e;
  else if (const WCHAR* e2 = match_keyword(p, (const WCHAR*)u"all")) p = e2;
  std::vector<std::u16string> items(1);
  int depth = 0;
  for (; *p;) {
    const WCHAR* q = skip_quoted(p);
    if (q != p) {
      items.back().append((const char16_t*)p, q - p);
      p = q;
      continue;
    }
    if (depth == 0 && (p == text || !word_char(p[-1])) && match_keyword(p, (const WCHAR*)u"from")) break;
    if (*p == u'(') depth++;
    if (*p == u')') depth--;
    if (*p == u',' && depth == 0) items.emplace_back();
    else items.back() += (char16_t)*p;
    p++;
  }
  if (column > (int)items.size()) return succeed(trans);
  std::u16string item = items[column - 1];
  while (!item.empty() && blank(item.front())) item.erase(0, 1);
  item = strip_alias(item);
  if (item.empty() || item == u"*" || (item.size() > 2 && item.substr(item.size() - 2) == u".*")) return succeed(trans);
  *out = vm_mem_strdup(trans->heap, (const WCHAR*)item.c_str(), trans->group);
  if (!*out) return fail(trans, "Out of memory.");
  trans->answer = (intptr_t)*out;
  return succeed(trans);
}
