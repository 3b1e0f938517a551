/* stmt_text.cpp - the statement text of a retrieve: query criteria and sort merged in,
 * each argument mark replaced by a literal of the target database or a bound parameter;
 * and two helpers of statement and syntax generation: result-column names and type
 * defaults in place of :name references. Values never change the statement's structure. */
#include <math.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "data/data.h"
#include "data/update.h"

typedef std::u16string Text;

/* ---- Scanning SQL text -------------------------------------------------------------------- */

static bool is_ascii_letter(WCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
static bool is_digit(WCHAR c) { return c >= u'0' && c <= u'9'; }
static bool is_word_char(WCHAR c) { return is_ascii_letter(c) || is_digit(c) || c == u'_' || c == u'$'; }
static bool is_blank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

/* Whether text at i begins with word (ASCII, any case). */
static bool starts_with_ci(const Text& text, size_t i, const char* word) {
  for (size_t k = 0; word[k]; k++)
    if (i + k >= text.size() || qx_tolowerW(text[i + k]) != (WCHAR)word[k]) return false;
  return true;
}

/* The end of a quoted run that opens at i (a doubled quote stays inside): the index just
 * after its closing quote, or the text's end. */
static size_t skip_quoted(const Text& text, size_t i) {
  WCHAR quote = text[i];
  for (size_t k = i + 1; k < text.size(); k++) {
    if (text[k] != quote) continue;
    if (k + 1 < text.size() && text[k + 1] == quote) {
      k++;
      continue;
    }
    return k + 1;
  }
  return text.size();
}

size_t gfSqlPassOver(const WCHAR* text, size_t i) {
  WCHAR c = text[i];
  size_t k = i + 1;
  if (c == u'\'') {
    for (; text[k]; k++) {
      if (text[k] != u'\'') continue;
      if (text[k + 1] != u'\'') return k + 1;
      k++;                                /* a doubled quote stays inside */
    }
    return k;
  }
  if (c == u'-' && text[k] == u'-') {
    while (text[k] && text[k] != u'\n') k++;
    return k;
  }
  if (c == u'/' && text[k] == u'*') {
    for (k++; text[k]; k++)
      if (text[k] == u'*' && text[k + 1] == u'/') return k + 2;
    return k;
  }
  return i;
}

/* The first place from 'from' on where the keyword phrase stands as a clause of the
 * statement: whole words outside quotes, comments and parentheses; the words of a phrase
 * ("order by") may be apart by blanks. npos when there is none. */
static size_t find_keyword(const Text& text, const char* phrase, size_t from = 0) {
  if (from >= text.size()) return Text::npos;
  Text keyword(phrase, phrase + strlen(phrase));
  const WCHAR* base = (const WCHAR*)text.c_str();
  const WCHAR* at = vm_sql_find_clause(nullptr, (const WCHAR*)keyword.c_str(), base + from);
  return at ? (size_t)(at - base) : Text::npos;
}

/* The length of a name held inline in at most max units, zero-terminated or not. */
static size_t inline_length(const WCHAR* name, size_t max) {
  size_t n = 0;
  while (n < max && name[n]) n++;
  return n;
}

static WCHAR* heap_text(VM_HEAP heap, const Text& text) {
  return vm_mem_strdup(heap, (const WCHAR*)text.c_str(), 0);
}

/* A text in the heap, freed when its holder goes, also when a standard allocation failure
 * unwinds past it. */
struct HeapTextHold {
  VM_HEAP heap;
  WCHAR* text;
  ~HeapTextHold() { vm_mem_free(heap, text); }
};

static bool is_painter_syntax(const Text& text) {
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) i++;
  return starts_with_ci(text, i, "sxselect");
}

/* ---- Query criteria and sort ------------------------------------------------------------- */

/* Painter entries that end the column and where part of a SXSELECT text. */
static const char* const painter_tail_entries[] = {"order(", "group(", "having(", "arg("};

/* The first painter tail entry from 'from' on: its index (npos: the end) and whether it is
 * "ORDER(" or "ARG(" (or the end). A NEST entry's parenthesised part after its "=" is
 * passed over whole; quotes are respected. */
static size_t find_painter_tail(const Text& text, size_t from, bool* order_or_end) {
  for (size_t i = from; i < text.size();) {
    WCHAR c = text[i];
    if (c == u'\'' || c == u'"') {
      i = skip_quoted(text, i);
      continue;
    }
    if (starts_with_ci(text, i, "nest")) {
      size_t k = i + 4;
      while (k < text.size() && is_blank(text[k])) k++;
      if (k < text.size() && text[k] == u'=') {
        k++;
        while (k < text.size() && is_blank(text[k])) k++;
        if (k < text.size() && text[k] == u'(') {
          int depth = 0;
          while (k < text.size()) {
            if (text[k] == u'\'' || text[k] == u'"') {
              k = skip_quoted(text, k);
              continue;
            }
            if (text[k] == u'(') depth++;
            if (text[k] == u')' && --depth == 0) break;
            k++;
          }
          i = k + 1;
          continue;
        }
      }
    }
    for (const char* entry : painter_tail_entries) {
      if (!starts_with_ci(text, i, entry)) continue;
      *order_or_end = entry[0] == 'o' || entry[0] == 'a';
      return i;
    }
    i++;
  }
  *order_or_end = true;
  return Text::npos;
}

/* The index of the n-th ")" counted from the end of text[0, end); npos when fewer. */
static size_t nth_close_from_end(const Text& text, size_t end, int n) {
  for (size_t i = end; i-- > 0;)
    if (text[i] == u')' && --n == 0) return i;
  return Text::npos;
}

/* The last place of any of the words (any case) in text; npos when none. */
static size_t find_last_ci(const Text& text, const char* const* words, int count) {
  for (size_t i = text.size(); i-- > 0;)
    for (int w = 0; w < count; w++)
      if (starts_with_ci(text, i, words[w])) return i;
  return Text::npos;
}

static Text painter_add_criteria(const Text& text, const Text& criteria) {
  bool order_or_end = true;
  size_t where = Text::npos;
  for (size_t i = 0; i < text.size() && where == Text::npos; i++)
    if (starts_with_ci(text, i, "where(")) where = i;
  if (where != Text::npos) {
    size_t tail = find_painter_tail(text, where, &order_or_end);
    size_t end = tail == Text::npos ? text.size() : tail;
    size_t cut = nth_close_from_end(text, end, order_or_end ? 2 : 1);
    if (cut == Text::npos) cut = end;
    Text out = text.substr(0, cut) + u" LOGIC = \" and \") " + criteria;
    if (order_or_end) out += u")";
    if (tail != Text::npos) out += u" " + text.substr(tail);
    return out;
  }
  static const char* const column_entries[] = {"column(", "compute("};
  size_t last = find_last_ci(text, column_entries, 2);
  size_t tail = find_painter_tail(text, last == Text::npos ? 0 : last, &order_or_end);
  size_t at;
  if (tail != Text::npos && !order_or_end) {
    at = tail;                            /* before GROUP( or HAVING( */
  } else if (tail != Text::npos) {
    at = nth_close_from_end(text, tail, 1);
  } else {
    int closes = 0;                       /* the closing parentheses that end the text */
    for (size_t i = text.size(); i-- > 0 && (text[i] == u')' || is_blank(text[i]));)
      if (text[i] == u')') closes++;
    at = nth_close_from_end(text, text.size(), closes < 3 ? 1 : closes - 1);
  }
  if (at == Text::npos) at = text.size();
  return text.substr(0, at) + u" " + criteria + u" " + text.substr(at);
}

/* Where a WHERE clause goes in a statement that has none: before the first clause that
 * follows it, else at the end. */
static size_t where_position(const Text& text) {
  const WCHAR* base = (const WCHAR*)text.c_str();
  const WCHAR* at = vm_sql_where_position(nullptr, base);
  return at ? (size_t)(at - base) : text.size();
}

static Text sql_add_criteria(const Text& text, const Text& criteria) {
  size_t where = find_keyword(text, "where");
  if (where == Text::npos) {
    size_t at = where_position(text);
    Text out = text.substr(0, at) + u" where " + criteria;
    if (at < text.size()) out += u" " + text.substr(at);
    return out;
  }
  size_t at = Text::npos;
  for (const char* clause : {"group by", "having", "order by"}) {
    at = find_keyword(text, clause, where);
    if (at != Text::npos) break;
  }
  if (at == Text::npos) at = text.size();
  /* The existing condition is bracketed so that an OR inside it cannot swallow the
   * criteria. */
  size_t cond = where + 5;
  Text out = text.substr(0, cond) + u" (" + text.substr(cond, at - cond) + u") and (" +
             criteria + u")";
  if (at < text.size()) out += u" " + text.substr(at);
  return out;
}

WCHAR* gfAddQueryCriteria(VM_HEAP heap, const WCHAR* select, const WCHAR* criteria) {
  Text text = select ? (const char16_t*)select : u"";
  if (!criteria || !criteria[0]) return heap_text(heap, text);
  Text crit = (const char16_t*)criteria;
  return heap_text(heap, is_painter_syntax(text) ? painter_add_criteria(text, crit)
                                                 : sql_add_criteria(text, crit));
}

WCHAR* gfAddQuerySort(VM_HEAP heap, const WCHAR* select, const WCHAR* sort) {
  Text text = select ? (const char16_t*)select : u"";
  if (!sort || !sort[0]) return heap_text(heap, text);
  Text order = (const char16_t*)sort;
  if (is_painter_syntax(text)) {
    for (size_t i = 0; i < text.size(); i++)
      if (starts_with_ci(text, i, "order(")) return heap_text(heap, text.substr(0, i) + order);
    return heap_text(heap, text + u" " + order);
  }
  size_t at = find_keyword(text, "order by");
  if (at == Text::npos) return heap_text(heap, text + u" order by " + order);
  size_t by = at + 5;
  while (by < text.size() && is_blank(text[by])) by++;
  return heap_text(heap, text.substr(0, by + 2) + u" " + order);
}

/* ---- Result columns taken out ----------------------------------------------------------- */

/* The index just after a double-quoted name that opens at i, or i. */
static size_t pass_over_name(const WCHAR* text, size_t i) {
  if (text[i] != u'"') return i;
  size_t k = i + 1;
  while (text[k] && text[k] != u'"') k++;
  return text[k] ? k + 1 : k;
}

WCHAR* gfSelectWithoutColumns(VM_HEAP heap, const WCHAR* select, const bool* dropped, int count) {
  if (!select || count < 1) return nullptr;
  Text text = (const char16_t*)select;
  if (is_painter_syntax(text)) return nullptr;
  for (const char* set : {"union", "intersect", "except"})
    if (find_keyword(text, set) != Text::npos) return nullptr;
  size_t start = find_keyword(text, "select");
  if (start == Text::npos) return nullptr;
  start += 6;
  size_t end = find_keyword(text, "from", start);
  if (end == Text::npos) end = text.size();
  /* DISTINCT or ALL stays before the list */
  size_t first = start;
  while (first < end && is_blank(text[first])) first++;
  for (const char* word : {"distinct", "all"})
    if (starts_with_ci(text, first, word) && first + strlen(word) < end &&
        !is_word_char(text[first + strlen(word)])) {
      start = first + strlen(word);
      break;
    }
  /* the items: split at commas outside parentheses, quotes and comments */
  const WCHAR* base = (const WCHAR*)text.c_str();
  std::vector<size_t> commas;
  int depth = 0;
  for (size_t i = start; i < end;) {
    size_t past = pass_over_name(base, i);
    if (past == i) past = gfSqlPassOver(base, i);
    if (past != i) {
      i = past;
      continue;
    }
    if (text[i] == u'(') depth++;
    else if (text[i] == u')') depth--;
    else if (text[i] == u',' && depth == 0) commas.push_back(i);
    i++;
  }
  if ((int)commas.size() + 1 != count) return nullptr;
  Text out = text.substr(0, start);
  bool any = false;
  for (int n = 0; n < count; n++) {
    if (dropped[n]) continue;
    size_t from = n == 0 ? start : commas[(size_t)n - 1] + 1;
    size_t to = n + 1 < count ? commas[(size_t)n] : end;
    Text item = text.substr(from, to - from);
    if (any) out += u",";
    else if (n > 0 && (item.empty() || !is_blank(item[0]))) out += u" ";   /* "select" and it stay apart */
    out += item;
    any = true;
  }
  if (!any) return nullptr;
  if (dropped[count - 1] && end < text.size() && !out.empty() && !is_blank(out.back())) out += u" ";
  out += text.substr(end);
  return heap_text(heap, out);
}

/* ---- Target database ---------------------------------------------------------------------- */

static intptr_t ask(VmTransaction* transaction, int request) {
  transaction->request = request;
  vm_trans_get_info(transaction);
  return transaction->answer;
}

/* Painter syntax as SQL through the database interface; NULL when it does not convert
 * (the reason in the transaction's status and error text). */
static WCHAR* painter_to_sql(VM_HEAP heap, VmTransaction* transaction, const WCHAR* text) {
  WCHAR* sql = nullptr;
  if (vm_sql_from_sxselect(text, heap, 0, transaction, &sql) != 0) return nullptr;
  return sql;
}

void gfSqlTargetFromTransaction(VmTransaction* transaction, GFSqlTarget* out) {
  memset(out, 0, sizeof *out);
  out->transaction = transaction;
  if (!transaction) return;
  out->bind_style = (int16_t)ask(transaction, VM_INFO_BIND_ARGUMENTS);
  out->number_literal = ask(transaction, VM_INFO_NUMBER_LITERAL) != 0;
  out->numbers_as_text = ask(transaction, VM_INFO_NUMBERS_AS_TEXT) != 0;
  out->exponent_numbers = ask(transaction, VM_INFO_EXPONENT_NUMBERS) != 0;
  out->decimal_literal = ask(transaction, VM_INFO_DECIMAL_LITERAL) != 0;
  out->bind_nulls = transaction->bind_nulls != 0;
  out->decimal_char = transaction->decimal_char;
  out->from_sxselect = painter_to_sql;
}

/* ---- Literals ------------------------------------------------------------------------------ */

static void append_string_literal(const GFSqlTarget* target, const WCHAR* value, Text& out) {
  out += u'\'';
  for (const WCHAR* p = value; *p; p++) {
    if (*p == u'\'' || (*p == u'\\' && target->backslash_escapes)) out += *p;
    out += *p;
  }
  out += u'\'';
}

/* Whether text is a plain number: sign, digits, one point (or the given decimal
 * character), an exponent. Anything else must never reach a statement. */
static bool is_number_text(const WCHAR* text, WCHAR point) {
  const WCHAR* p = text;
  if (*p == u'-' || *p == u'+') p++;
  int digits = 0;
  while (is_digit(*p)) p++, digits++;
  if (*p == u'.' || (point && *p == point)) {
    p++;
    while (is_digit(*p)) p++, digits++;
  }
  if (!digits) return false;
  if (*p == u'e' || *p == u'E') {
    p++;
    if (*p == u'-' || *p == u'+') p++;
    if (!is_digit(*p)) return false;
    while (is_digit(*p)) p++;
  }
  return *p == 0;
}

#define NUMBER_TEXT_MAX 36                /* 35 characters and the zero */

/* The text of a number for the target: the shortest text that reads back as the value,
 * or the exponent form for large magnitudes when the target asks. as_bound_text: the text
 * travels as a bound value, so it takes the database's decimal character. 0, or 1 when
 * the value is not finite or no number text results. */
static int format_number(const GFSqlTarget* target, double value, bool as_bound_text,
                         WCHAR out[NUMBER_TEXT_MAX]) {
  if (!isfinite(value)) return 1;
  WCHAR exponent[64];
  const WCHAR* format = nullptr;
  if (target->exponent_numbers && fabs(value) > 2147483647.0 &&
      vm_format_compile_number(exponent, u"0.0##############e+##0", 64) == VM_FORMAT_OK)
    format = exponent;
  vm_format_number(out, NUMBER_TEXT_MAX, format, value, 0);
  if (target->number_literal && target->transaction)
    vm_sql_number_literal(target->transaction, out, NUMBER_TEXT_MAX, 0, 1, 0);
  WCHAR point = target->decimal_char;
  if (as_bound_text && point && point != u'.')
    for (WCHAR* p = out; *p; p++)
      if (*p == u'.') *p = point;
  return is_number_text(out, as_bound_text ? point : 0) ? 0 : 1;
}

/* The date value with the marker of its argument type set. */
static VmDateTime dated(int type, const void* value) {
  VmDateTime v;
  memcpy(&v, value, sizeof v);
  if (type == GF_ARG_DATE) v.hour = VM_NO_TIME;
  if (type == GF_ARG_TIME) v.year = VM_NO_DATE;
  return v;
}

/* A real, long or ulong value as a double. */
static double as_double(int type, const void* value) {
  switch (type) {
    case GF_TYPE_REAL: { float f; memcpy(&f, value, sizeof f); return f; }
    case GF_TYPE_LONG: { int32_t i; memcpy(&i, value, sizeof i); return i; }
    default: { uint32_t u; memcpy(&u, value, sizeof u); return u; }
  }
}

#define DECIMAL_TEXT_MAX 256              /* a decimal's text and the database's rewrite */

/* The text of a decimal for the target (the database's adjustments applied): 0, or 1 when
 * no plain number text results. */
static int decimal_text(const GFSqlTarget* target, const VmDecimal* value,
                        WCHAR out[DECIMAL_TEXT_MAX]) {
  if (vm_decimal_to_string(out, DECIMAL_TEXT_MAX, value) < 0) return 1;
  if (target->number_literal && target->transaction)
    vm_sql_number_literal(target->transaction, out, DECIMAL_TEXT_MAX, 0, 1, 0);
  if (target->decimal_literal && target->transaction)
    vm_sql_decimal_literal(target->transaction, out, DECIMAL_TEXT_MAX);
  return is_number_text(out, 0) ? 0 : 1;
}

/* Appends the literal of a non-null value of an argument type or of a column type (real,
 * long, ulong, decimal); 0, or 1 when it cannot be written. */
static int append_literal(const GFSqlTarget* target, int type, const void* value, Text& out) {
  switch (type) {
    case GF_ARG_STRING:
      append_string_literal(target, (const WCHAR*)value, out);
      return 0;
    case GF_ARG_NUMBER: {
      WCHAR text[NUMBER_TEXT_MAX];
      if (format_number(target, *(const double*)value, false, text)) return 1;
      out += (const char16_t*)text;
      return 0;
    }
    case GF_TYPE_REAL:
    case GF_TYPE_LONG:
    case GF_TYPE_ULONG: {
      double number = as_double(type, value);
      return append_literal(target, GF_ARG_NUMBER, &number, out);
    }
    case GF_TYPE_DECIMAL: {
      WCHAR text[DECIMAL_TEXT_MAX];
      if (decimal_text(target, (const VmDecimal*)value, text)) return 1;
      out += (const char16_t*)text;
      return 0;
    }
    case GF_ARG_DATETIME:
    case GF_ARG_DATE:
    case GF_ARG_TIME: {
      const WCHAR* literal = nullptr;
      VmDateTime v = dated(type, value);
      if (!target->transaction || vm_sql_datetime_literal(target->transaction, &v, &literal) ||
          !literal)
        return 1;
      out += (const char16_t*)literal;
      return 0;
    }
    default:
      return 1;
  }
}

/* A null value: "= " before it becomes "IS NULL" where the database would never match
 * "= NULL"; elsewhere NULL itself. */
static void append_null(const GFSqlTarget* target, bool procedure, Text& out) {
  static const Text equals = u" = ";
  if (!procedure && !target->bind_nulls && out.size() >= equals.size() &&
      out.compare(out.size() - equals.size(), equals.size(), equals) == 0) {
    out.resize(out.size() - equals.size());
    out += u" IS NULL";
  } else {
    out += u"NULL";
  }
}

/* ---- Bound parameters ------------------------------------------------------------------- */

void gfFreeBindParams(VmList* params) {
  if (!params) return;
  for (void* item = vm_list_first(params); item; item = vm_list_next(params)) {
    VmBindParam* param = (VmBindParam*)item;
    vm_mem_free(params->heap, param->value);
    vm_mem_free(params->heap, param);
  }
  vm_list_destroy(params);
}

/* A parameter record for a value (NULL: null) named after the reference; NULL when out of
 * memory or a number has no text. */
static VmBindParam* make_param(const GFSqlTarget* target, VM_HEAP heap, VM_GROUP group,
                               int type, const void* value, const WCHAR* name) {
  VmBindParam* param = vm_mem_new<VmBindParam>(heap, group);
  if (!param) return nullptr;
  size_t n = 0;
  param->name[n++] = u':';
  for (const WCHAR* p = name && name[0] == u':' ? name + 1 : name; p && *p && n <= 40; p++)
    param->name[n++] = *p;
  const WCHAR* text = nullptr;
  WCHAR number[NUMBER_TEXT_MAX];
  size_t bytes = 0;
  switch (type) {
    case GF_ARG_STRING:
      param->db_type = VM_DBT_TEXT;
      text = (const WCHAR*)value;
      break;
    case GF_ARG_NUMBER:
      if (value && target->numbers_as_text) {
        if (format_number(target, *(const double*)value, true, number)) {
          vm_mem_free(heap, param);
          return nullptr;
        }
        text = number;
      }
      param->db_type = target->numbers_as_text ? VM_DBT_TEXT : VM_DBT_DOUBLE;
      bytes = sizeof(double);
      break;
    case GF_TYPE_REAL:
      if (value && target->numbers_as_text) {
        if (format_number(target, as_double(type, value), true, number)) {
          vm_mem_free(heap, param);
          return nullptr;
        }
        text = number;
      }
      param->db_type = target->numbers_as_text ? VM_DBT_TEXT : VM_DBT_REAL;
      bytes = sizeof(float);
      break;
    case GF_TYPE_LONG: param->db_type = VM_DBT_LONG; bytes = sizeof(int32_t); break;
    case GF_TYPE_ULONG: param->db_type = VM_DBT_ULONG; bytes = sizeof(uint32_t); break;
    case GF_TYPE_DECIMAL: param->db_type = VM_DBT_DECIMAL; bytes = sizeof(VmDecimal); break;
    case GF_ARG_DATETIME: param->db_type = VM_DBT_DATETIME; break;
    case GF_ARG_DATE: param->db_type = VM_DBT_DATE; break;
    case GF_ARG_TIME: param->db_type = VM_DBT_TIME; break;
    default:
      vm_mem_free(heap, param);
      return nullptr;
  }
  if (!value) {
    param->indicator = -1;
    return param;
  }
  if (text) {
    int32_t length = lstrlenW(text);
    param->value = vm_mem_alloc(heap, sizeof(WCHAR) * ((size_t)length + 1), group);
    if (param->value) memcpy(param->value, text, sizeof(WCHAR) * ((size_t)length + 1));
    param->indicator = param->length = length;
    param->allocated = (int32_t)(sizeof(WCHAR) * ((size_t)length + 1));
  } else if (bytes) {
    param->value = vm_mem_alloc(heap, bytes, group);
    if (param->value) memcpy(param->value, value, bytes);
  } else {
    VmDateTime v = dated(type, value);
    param->value = vm_mem_alloc(heap, sizeof v, group);
    if (param->value) memcpy(param->value, &v, sizeof v);
  }
  if (!param->value) {
    vm_mem_free(heap, param);
    return nullptr;
  }
  return param;
}

int gfSqlAppendLiteral(const GFSqlTarget* target, int type, const void* value,
                       std::u16string* out) {
  if (!value) {
    *out += u"NULL";
    return 0;
  }
  return append_literal(target, type, value, *out);
}

VmBindParam* gfSqlNewBindParam(const GFSqlTarget* target, VM_HEAP heap, VM_GROUP group, int type,
                               const void* value, const WCHAR* name) {
  return make_param(target, heap, group, type, value, name);
}

/* ---- The statement ----------------------------------------------------------------------- */

/* A procedure call begins, after digits and blanks, with "exec ", "execute " or "use proc ". */
static bool is_procedure_call(const Text& text) {
  size_t i = 0;
  while (i < text.size() && (is_digit(text[i]) || text[i] == u' ')) i++;
  return starts_with_ci(text, i, "exec ") || starts_with_ci(text, i, "execute ") ||
         starts_with_ci(text, i, "use proc ");
}

static bool is_line_break(WCHAR c) { return c == u'\r' || c == u'\n'; }

/* Copies text[from, to) to out with its line breaks made blanks. */
static void append_blanked(Text& out, const Text& text, size_t from, size_t to) {
  for (size_t k = from; k < to; k++) out += is_line_break(text[k]) ? u' ' : text[k];
}

/*
** Makes a SQL text one line: line breaks become blanks, except the one that ends a "--"
** comment, which stays as one LF (CR LF and a lone CR alike) so that the comment does not
** run on over the rest of the statement; a comment that ends the text gets one, so that
** criteria or a sort added after it stay outside it. Quoted runs and block comments are
** passed over whole (their line breaks made blanks too). The result is the same when done
** again.
*/
static void blank_line_breaks(Text& text) {
  Text out;
  out.reserve(text.size() + 1);
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    WCHAR c = text[i];
    size_t end = i + 1;
    if (c == u'\'' || c == u'"') {
      end = skip_quoted(text, i);
    } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
      end = text.find(u"*/", i + 2);
      end = end == Text::npos ? n : end + 2;
    } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
      while (end < n && !is_line_break(text[end])) end++;
      out.append(text, i, end - i);
      out += u'\n';
      if (end < n && text[end] == u'\r') end++;
      if (end < n && text[end] == u'\n') end++;
      i = end;
      continue;
    }
    append_blanked(out, text, i, end);
    i = end;
  }
  text.swap(out);
}

/* Work of one statement build. */
struct Build {
  const GFSqlTarget* target;
  const GFArgRefList* refs;
  const GFArgValueList* args;
  VmList* params;                         /* NULL: every argument is a literal */
  VM_HEAP param_heap;
  VM_GROUP param_group;
  bool procedure;
  Text out;
};

/* Writes argument k of the text; 0, 2 when its value was not given, 1 on failure. */
/* Appends a bound parameter for the value and writes its marker ("?" or its name); 0, or 1
 * when out of memory (nothing appended then). */
static int bind_value(Build* b, int type, const void* value, const WCHAR* name) {
  VmBindParam* param = make_param(b->target, b->param_heap, b->param_group, type, value, name);
  if (!param) return 1;
  if (!vm_list_append(b->params, param)) {
    vm_mem_free(b->param_heap, param->value);
    vm_mem_free(b->param_heap, param);
    return 1;
  }
  if (b->target->bind_style == 2) b->out += u'?';
  else b->out += param->name;
  return 0;
}

static int write_argument(Build* b, int k, bool after_from) {
  if (k >= b->refs->count) return 1;
  const GFArgRef* ref = &b->refs->items[k];
  if (ref->index < 0 || ref->index >= b->args->count) return 2;
  const GFArgValue* arg = &b->args->items[ref->index];
  if (arg->elements < 0) {
    const void* value = arg->single;
    if (b->params && after_from && (value || b->target->bind_nulls)) {
      return bind_value(b, arg->type, value, ref->name);
    }
    if (!value) {
      append_null(b->target, b->procedure, b->out);
      return 0;
    }
    return append_literal(b->target, arg->type, value, b->out);
  }
  for (int16_t e = 0; e < arg->elements; e++) {
    if (e > 0) b->out += u',';
    const void* value = arg->list ? arg->list[e] : nullptr;
    if (!value) append_null(b->target, b->procedure, b->out);
    else if (append_literal(b->target, arg->type, value, b->out)) return 1;
  }
  return 0;
}

static bool any_list(const GFArgValueList* args) {
  for (int i = 0; i < args->count; i++)
    if (args->items[i].elements >= 0) return true;
  return false;
}

/* Writes criteria value k (a mark of the condition text): bound when parameters are made,
 * else as a checked literal; 0, or 1 when it cannot be written. */
static int write_criteria_value(Build* b, const GFQueryText* query, int k) {
  if (!query || k >= query->value_count) return 1;
  const GFArgValue* v = &query->values[k];
  if (!v->single) {
    b->out += u"NULL";
    return 0;
  }
  if (b->params) {
    WCHAR name[16];
    qx_snprintfW(name, 16, u"q%d", k + 1);
    return bind_value(b, v->type, v->single, name);
  }
  return append_literal(b->target, v->type, v->single, b->out);
}

int gfBuildSelectText(GFControl* control, const WCHAR* retrieve, const GFArgValueList* args,
                      const GFSqlTarget* target, int bind, const WCHAR* criteria,
                      const WCHAR* sort, WCHAR** text_out, VmList** params_out) {
  GFQueryText query{};
  query.where = const_cast<WCHAR*>(criteria);
  query.order = const_cast<WCHAR*>(sort);
  return gfBuildQuerySelectText(control, retrieve, args, target, bind,
                                criteria || sort ? &query : nullptr, text_out, params_out);
}

int gfBuildQuerySelectText(GFControl* control, const WCHAR* retrieve, const GFArgValueList* args,
                           const GFSqlTarget* target, int bind, const GFQueryText* query,
                           WCHAR** text_out, VmList** params_out) {
  *text_out = nullptr;
  if (params_out) *params_out = nullptr;
  GFTable* table = control->table;
  VM_HEAP heap = control->heap;
  Text text = retrieve ? (const char16_t*)retrieve : u"";
  if (!is_painter_syntax(text)) blank_line_breaks(text);   /* before anything is added */
  if (query && (query->where || query->order)) {
    HeapTextHold merged{heap, gfAddQueryCriteria(heap, (const WCHAR*)text.c_str(), query->where)};
    HeapTextHold sorted{heap, merged.text ? gfAddQuerySort(heap, merged.text, query->order) : nullptr};
    if (!sorted.text) return 1;
    text = (const char16_t*)sorted.text;
  }
  if (is_painter_syntax(text)) {
    if (!target->from_sxselect) return 1;
    HeapTextHold sql{heap, target->from_sxselect(heap, target->transaction, (const WCHAR*)text.c_str())};
    if (!sql.text) return 1;
    text = (const char16_t*)sql.text;
  }
  blank_line_breaks(text);
  const GFArgRefList* refs = table ? table->arg_refs : nullptr;
  bool has_refs = refs && refs->count > 0;
  bool has_values = query && query->value_count > 0;
  if (!has_refs && !has_values) {
    *text_out = heap_text(heap, text);
    return *text_out ? 0 : 1;
  }
  if (has_refs && !args) {
    gfPromptRetrievalArgs(control);       /* supplies none */
    return 2;
  }
  static const GFArgRefList no_refs{};
  static const GFArgValueList no_args{};
  Build b{target, has_refs ? refs : &no_refs, args ? args : &no_args, nullptr, heap, 0,
          is_procedure_call(text), Text()};
  if (bind && params_out && !(args && any_list(args))) {
    if (target->transaction) {
      b.param_heap = target->transaction->heap;
      b.param_group = target->transaction->group;
    }
    b.params = vm_list_create(b.param_heap, b.param_group);
    if (!b.params) return 1;
  }
  /* Arguments are bound only after the statement's first FROM keyword (a word outside
   * quotes and comments, so "fromdate" or 'from' never counts); before it, in the select
   * list, they are literals. */
  const WCHAR* base = (const WCHAR*)text.c_str();
  const WCHAR* from = vm_sql_find_keyword(nullptr, u"from", base);
  size_t from_at = from ? (size_t)(from - base) : Text::npos;
  int k = 0, q = 0, failed = 0;
  try {                                   /* values bound so far go with the failure */
    for (size_t i = 0; i < text.size() && !failed;) {
      WCHAR c = text[i];
      size_t end = gfSqlPassOver(base, i);
      if (end != i) {                     /* quoted text and comments are copied as they are */
        b.out.append(text, i, end - i);
        i = end;
        continue;
      }
      if (c == (WCHAR)GF_ARG_MARK) {
        failed = write_argument(&b, k++, from_at != Text::npos && i > from_at);
        i++;
        continue;
      }
      if (c == (WCHAR)GF_CRITERIA_MARK) {
        failed = write_criteria_value(&b, query, q++);
        i++;
        continue;
      }
      b.out += c;
      i++;
    }
  } catch (const std::bad_alloc&) {
    gfFreeBindParams(b.params);
    throw;
  }
  if (!failed && has_values && q != query->value_count) failed = 1;   /* a mark went missing */
  if (failed) {
    gfFreeBindParams(b.params);
    return failed;
  }
  *text_out = heap_text(heap, b.out);
  if (!*text_out) {
    gfFreeBindParams(b.params);
    return 1;
  }
  if (b.params && vm_list_count(b.params) == 0) {
    vm_list_destroy(b.params);
    b.params = nullptr;
  }
  if (params_out) *params_out = b.params;
  return 0;
}

/* ---- Result column names ------------------------------------------------------------------ */

#define GEN_NAME_MAX 261                  /* characters a generated name keeps */

WCHAR* gfGenTableName(VM_HEAP heap, VM_GROUP group, int suffix, int index, int count,
                      const VmColumnDescriptor* column, int table_count, int no_prefix,
                      int column_number) {
  WCHAR buffer[64];
  Text name;
  if (column->computed) {
    qx_snprintfW(buffer, 64, u"compute_%4.4d", column_number);
    name = (const char16_t*)buffer;
  } else if (!column->name[0]) {
    qx_snprintfW(buffer, 64, u"column_%4.4d", column_number);
    name = (const char16_t*)buffer;
  } else {
    Text full = (const char16_t*)column->name;
    size_t dot = full.rfind(u'.');
    name = dot == Text::npos ? full : full.substr(dot + 1);
    if (table_count >= 2 && !no_prefix && column->table_name[0])
      name = Text((const char16_t*)column->table_name) + u"_" + name;
  }
  if (suffix) name += u"_t";
  if (count != 1 && index >= 0) {
    qx_snprintfW(buffer, 64, u"_%d", index + 1);
    name += (const char16_t*)buffer;
  }
  if (name.size() > GEN_NAME_MAX) name.resize(GEN_NAME_MAX);
  if (!name.empty() && !is_ascii_letter(name[0])) name[0] = u'c';
  if (lstrcmpiW((const WCHAR*)name.c_str(), u"column") == 0) name += u"_c";
  for (char16_t& c : name)
    c = is_word_char(c) ? (char16_t)qx_tolowerW(c) : u'_';
  if (name.empty() || !is_ascii_letter(name[0]) || name == u"column") return nullptr;
  return vm_mem_strdup(heap, (const WCHAR*)name.c_str(), group);
}

/* ---- Type defaults for :name references -------------------------------------------------- */

/* The default literal of an argument kind; 0, or 1 when the database gives no literal. */
static int default_literal(VmTransaction* transaction, int kind, Text& out) {
  VmDateTime v;
  memset(&v, 0, sizeof v);
  switch ((kind + 1) / 2) {
    case 1: out += u"0"; return 0;                            /* kinds 1, 2 */
    case 2: out += u"'0'"; return 0;                          /* kinds 3, 4 */
    case 3: vm_date_make(&v, 1990, 7, 14); v.hour = 0; break; /* kinds 5, 6 */
    case 4: vm_date_make(&v, 1990, 7, 14); break;             /* kinds 7, 8 */
    case 5: v.year = VM_NO_DATE; break;                       /* kinds 9, 10 */
    default: return 0;
  }
  const WCHAR* literal = nullptr;
  if (!transaction || vm_sql_datetime_literal(transaction, &v, &literal) || !literal) return 1;
  out += (const char16_t*)literal;
  return 0;
}

WCHAR* gfDefaultArgs(VM_HEAP heap, const WCHAR* sql, VmTransaction* transaction,
                     const GFArgDescriptorList* list, int16_t* first_unused) {
  *first_unused = -2;
  if (!sql) return nullptr;
  Text text = (const char16_t*)sql;
  int count = list && list->count > 0 ? list->count : 0;
  std::vector<bool> used((size_t)count, false);
  Text out;
  for (size_t i = 0; i < text.size();) {
    WCHAR c = text[i];
    size_t past = c == u'"' ? skip_quoted(text, i) : gfSqlPassOver((const WCHAR*)text.c_str(), i);
    if (past != i) {                      /* quoted text and comments hold no reference */
      out.append(text, i, past - i);
      i = past;
      continue;
    }
    if (c == u':' && i + 1 < text.size() && text[i + 1] == u':') {   /* a cast, "::type" */
      out += u"::";
      i += 2;
      while (i < text.size() && is_word_char(text[i])) out += text[i++];
      continue;
    }
    if (c != u':' || i + 1 >= text.size() || !is_ascii_letter(text[i + 1])) {
      out += c;
      i++;
      continue;
    }
    size_t end = i + 1;
    while (end < text.size() && is_word_char(text[end])) end++;
    Text name = text.substr(i + 1, end - i - 1);
    int found = -1;
    for (int a = 0; a < count && found < 0; a++) {
      const GFArgDescriptor* d = &list->items[a];
      Text listed((const char16_t*)d->name, inline_length(d->name, GF_ARG_DESCRIPTOR_NAME));
      if (lstrcmpiW((const WCHAR*)name.c_str(), (const WCHAR*)listed.c_str()) == 0) found = a;
    }
    if (found < 0) return nullptr;
    used[found] = true;
    if (default_literal(transaction, list->items[found].kind, out)) return nullptr;
    i = end;
  }
  *first_unused = -1;
  for (int a = 0; a < count; a++)
    if (!used[a]) {
      *first_unused = (int16_t)a;
      break;
    }
  WCHAR* copy = heap_text(heap, out);
  if (!copy) *first_unused = -2;
  return copy;
}

void gfDefaultArgsFree(VM_HEAP heap, WCHAR* text) { vm_mem_free(heap, text); }
