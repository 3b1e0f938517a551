/* test_sqltext.cpp - SQL text read as tokens: keywords and clauses that look like words
 * inside names, quotes or comments, the clause search that stays out of parentheses,
 * aliases of result columns, and painter syntax turned into a SELECT with its errors. */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qxvm25.h"
#include "sql_keyword_cases.h"
#include "support/text.h"

namespace {

// Turns a returned pointer into an index counted in UTF-16 units, with -1 for null, so a failed
// search and a position compare as plain ints. A non-null pointer must point into the same text,
// since the subtraction means nothing across two buffers.
int offset_of(const WCHAR* found, const char16_t* text) {
  return found ? (int)(found - (const WCHAR*)text) : -1;
}

TEST(SqlTokens, KeywordsNeverMatchInsideNamesQuotesOrComments) {
  // The position at is expected from vm_sql_find_keyword and clause_at from vm_sql_find_clause; -1
  // means no match.
  struct Case { const char16_t* keyword; const char16_t* text; int at; int clause_at; };
  // The two positions differ only for the nested select: the keyword search stops at the inner
  // "where" at 24, while the clause search passes over the parentheses and finds the outer one at
  // 40. In '''from' the doubled quote stays part of the literal, which runs from 7 to 14, so the
  // match is the "from" at 16. A comment between "order" and "by" still gives a match, at the
  // start of "order".
  const Case cases[] = {
      {u"from", u"select fromdate, 'from', \"from\", [from], `from` from t", 48, 48},
      {u"from", u"select a -- from\n, b /* from */ from t", 32, 32},
      {u"from", u"select a_from, from_b, $from from t", 29, 29},
      {u"where", u"select (select 1 from u where x) from t where y = 1", 24, 40},
      {u"order by", u"select a from t order /* c */ by a", 16, 16},
      {u"order by", u"select a from t order", -1, -1},
      {u"where", u"select 'it''s where' from t", -1, -1},
      {u"from", u"select '''from' from t", 16, 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(offset_of(vm_sql_find_keyword(nullptr, (const WCHAR*)c.keyword, (const WCHAR*)c.text), c.text),
              c.at)
        << narrow((const WCHAR*)c.text);
    EXPECT_EQ(offset_of(vm_sql_find_clause(nullptr, (const WCHAR*)c.keyword, (const WCHAR*)c.text), c.text),
              c.clause_at)
        << narrow((const WCHAR*)c.text);
  }
}

TEST(SqlTokens, WherePositionSkipsGroupAndOrderWithoutBy) {
  // The quoted words must not count as clauses, so the place for a WHERE is 42, where "union"
  // starts and the first select ends.
  const char16_t* text = u"select \"group\", \"order\" from t as \"order\" union select 1, 2 from u";
  EXPECT_EQ(offset_of(vm_sql_where_position(nullptr, (const WCHAR*)text), text), 42);
  // The name group1 only begins like a clause word, so the place is 23, before "order by".
  const char16_t* named = u"select a from t group1 order by a";
  EXPECT_EQ(offset_of(vm_sql_where_position(nullptr, (const WCHAR*)named), named), 23);
}

/* A text shown in a failure message: blanks and what is past ASCII as escapes. */
std::string shown(const char16_t* text) {
  if (!text) return "(null)";
  std::string out;
  for (; *text; text++) {
    // Six characters and the terminator fit, because a char16_t never needs more than four hex
    // digits.
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\u%04x", (unsigned)*text);
    out += *text >= 0x20 && *text < 0x7f ? std::string(1, (char)*text) : std::string(hex);
  }
  return out;
}

TEST(SqlTokens, KeywordClauseAndWherePlacesOfEveryKindOfText) {
  using namespace sql_keyword_cases;
  for (const KeywordCase& c : keyword_cases) {
    // Neither check below prints its own text, so the trace names the failing case for both; it
    // ends with each pass of the loop.
    SCOPED_TRACE("keyword \"" + shown(c.keyword) + "\" in \"" + shown(c.text) + "\"");
    EXPECT_EQ(offset_of(vm_sql_find_keyword(nullptr, (const WCHAR*)c.keyword, (const WCHAR*)c.text), c.text), c.at);
    EXPECT_EQ(offset_of(vm_sql_find_clause(nullptr, (const WCHAR*)c.keyword, (const WCHAR*)c.text), c.text),
              c.clause_at);
  }
  for (const WhereCase& c : where_cases)
    EXPECT_EQ(offset_of(vm_sql_where_position(nullptr, (const WCHAR*)c.text), c.text), c.at) << shown(c.text);
}

TEST(SqlTokens, ColumnExpressionsKeepWhatOnlyLooksLikeAnAlias) {
  VM_HEAP heap = vm_heap_create(0);
  VmTransaction* t = nullptr;
  vm_trans_create(heap, (const WCHAR*)u"Record", nullptr, nullptr, nullptr, nullptr, 0, &t);
  // The commas inside f(a, b) and in the "-- c, d" comment do not split columns. The aliases
  // "Name", s and end_at are dropped, while the null of "x is null" stays because it belongs to
  // the expression.
  const char16_t* sql = u"select a.b, x is null, f(a, b) \"Name\", -- c, d\n 'from' s, e end_at "
                        u"from t where fromdate > 0";
  const char* expect[] = {"a.b", "x is null", "f(a, b)", "'from'", "e", nullptr};
  // Column 6 is one past the last: the call still returns 0 and leaves expr null, which the check
  // shows as "(none)".
  for (int column = 1; column <= 6; column++) {
    WCHAR* expr = nullptr;
    ASSERT_EQ(vm_sql_select_column_expr(heap, t, (const WCHAR*)sql, column, &expr), 0);
    EXPECT_EQ(expr ? narrow(expr) : std::string("(none)"),
              expect[column - 1] ? expect[column - 1] : "(none)")
        << column;
    vm_mem_free(heap, expr);
  }
  // The transaction was created with this heap, so it is released before the heap is destroyed.
  vm_trans_free(t);
  vm_heap_destroy(heap);
}

TEST(PainterSyntax, ConvertsEntriesIntoASelect) {
  struct Case { const char16_t* painter; const char* sql; };
  // In the second case the WHERE entries are put in parentheses after the join condition; without
  // them AND would bind tighter than "or" and the join would not apply to dept.name like 'S%'.
  // ASC=no becomes DESC, and the ARG entry in the third case adds nothing to the SQL. Inside a
  // quoted value ~" yields a quote and ~~ a single tilde.
  const Case cases[] = {
      {u"SXSELECT( TABLE(NAME=\"emp\") COLUMN(NAME=\"emp.id\") COLUMN(NAME=\"emp.name\"))",
       "SELECT emp.id, emp.name FROM emp"},
      {u"sxselect(TABLE(NAME=\"emp\" ALIAS=\"e\") TABLE(NAME=\"dept\") COLUMN(NAME=\"e.id\")\n"
       u" COMPUTE(NAME=\"upper(dept.name)\" ALIAS=\"dn\")\n"
       u" JOIN(LEFT=\"e.dept\" OP=\"=\" RIGHT=\"dept.id\")\n"
       u" WHERE(EXP1=\"e.id\" OP=\">\" EXP2=\"1\" LOGIC=\"or\") WHERE(EXP1=\"dept.name\" OP=\"like\" "
       u"EXP2=\"'S%'\")) ORDER(NAME=\"e.id\" ASC=no) ORDER(NAME=\"2\" ASC=yes)",
       "SELECT e.id, upper(dept.name) AS dn FROM emp e, dept WHERE e.dept = dept.id AND "
       "(e.id > 1 or dept.name like 'S%') ORDER BY e.id DESC, 2 ASC"},
      {u"SXSELECT( DISTINCT=yes TABLE(NAME=~\"t~\") COLUMN(NAME=\"a\") GROUP(NAME=\"a\") "
       u"HAVING(EXP1=\"count(*)\" OP=\">\" EXP2=\"1\") ARG(NAME=\"d\" TYPE=number))",
       "SELECT DISTINCT a FROM \"t\" GROUP BY a HAVING count(*) > 1"},
      {u"SXSELECT( TABLE(NAME=\"t\") COLUMN(NAME=\"t.a\") WHERE(EXP1=\"t.a\" OP=\"=\" "
       u"EXP2=\"'say ~\"hi~\" ~~'\"))",
       "SELECT t.a FROM t WHERE t.a = 'say \"hi\" ~'"},
  };
  VM_HEAP heap = vm_heap_create(0);
  for (const Case& c : cases) {
    WCHAR* sql = nullptr;
    // Conversion works with a null transaction here; the refusal test passes one to read the error
    // text.
    ASSERT_EQ(vm_sql_from_sxselect((const WCHAR*)c.painter, heap, 0, nullptr, &sql), 0)
        << narrow((const WCHAR*)c.painter);
    EXPECT_EQ(narrow(sql), c.sql);
    // The SQL text is allocated from the heap passed in, and the caller frees it.
    vm_mem_free(heap, sql);
  }
  vm_heap_destroy(heap);
}

TEST(PainterSyntax, RefusesWhatItCannotReadWithAReason) {
  VM_HEAP heap = vm_heap_create(0);
  VmTransaction* t = nullptr;
  vm_trans_create(heap, (const WCHAR*)u"Record", nullptr, nullptr, nullptr, nullptr, 0, &t);
  // A null error marks text that must convert successfully.
  struct Case { const char16_t* painter; const char* error; };
  const Case cases[] = {
      {u"select a from t", "The text is not painter syntax."},
      {u"SXSELECT( TABLE(NAME=\"t\") COLUMN(NAME=\"a\" )", nullptr},   /* a missing ")" at the end is harmless */
      {u"SXSELECT( TABLE(NAME=\"t\") COLUMN(NAME=\"a))", "A quoted value is not closed in the painter syntax."},
      {u"SXSELECT( TABLE(NAME=\"t\") COLUMN(NAME=\"a\") COLUMNS(NAME=\"b\"))", "Unknown entry in the painter syntax."},
      {u"SXSELECT( TABLE(NAME=\"t\") COLUMN(NAM=\"a\"))", "Unknown attribute in the painter syntax."},
      {u"SXSELECT( TABLE(NAME=\"t\"))", "Painter syntax needs a TABLE and a COLUMN or COMPUTE."},
      {u"SXSELECT( TABLE(NAME=\"t\") TABLE(NAME=\"u\") COLUMN(NAME=\"a\") "
       u"JOIN(LEFT=\"t.a\" OP=\"=\" RIGHT=\"u.a\" OUTER1=\"t.a\"))",
       "Outer joins in painter syntax are not supported."},
  };
  // One transaction serves all cases, so each refusal has to replace the error text left by the
  // one before.
  for (const Case& c : cases) {
    WCHAR* sql = nullptr;
    int rc = vm_sql_from_sxselect((const WCHAR*)c.painter, heap, 0, t, &sql);
    if (!c.error) {
      EXPECT_EQ(rc, 0) << narrow(t->error_text);
      vm_mem_free(heap, sql);
      continue;
    }
    EXPECT_EQ(rc, -1) << narrow((const WCHAR*)c.painter);
    // A refused text leaves the output null, so this path has nothing to free.
    EXPECT_EQ(sql, nullptr);
    EXPECT_NE(t->status, 0);
    EXPECT_EQ(narrow(t->error_text), c.error);
  }
  vm_trans_free(t);
  vm_heap_destroy(heap);
}

}  // namespace
