/* sql_keyword_cases.h - texts for the keyword, clause and WHERE-position searches of the
 * SQL text services, with the place each answers (-1: none). Shared by the test of their
 * answers and the one that runs them with every standard allocation refused. */
#ifndef QX_TESTS_SQL_KEYWORD_CASES_H
#define QX_TESTS_SQL_KEYWORD_CASES_H

namespace sql_keyword_cases {

struct KeywordCase {
  const char16_t* keyword;
  const char16_t* text;
  int at;          /* vm_sql_find_keyword */
  int clause_at;   /* vm_sql_find_clause: outside parentheses only */
};

inline const KeywordCase keyword_cases[] = {
    /* quotes of every kind, brackets and comments hide the word */
    {u"from", u"select 'from' f, \"from\", [from], `from` from t", 40, 40},
    {u"from", u"select a /* from */ -- from\n from t", 29, 29},
    {u"from", u"select 'it''s from' , \"a\"\"from\" from t", 32, 32},
    {u"from", u"select [a]]from] from t", 11, 11},
    {u"from", u"select a /* unclosed from", -1, -1},
    {u"from", u"select 'unclosed from", -1, -1},
    {u"from", u"select a -- from", -1, -1},
    /* case of keyword and text */
    {u"FROM", u"SELECT a FrOm t", 9, 9},
    {u"Order By", u"select a from t ORDER\tBY a", 16, 16},
    /* only ASCII letters fold */
    {u"FR\u00d6M", u"select a fr\u00f6m t", -1, -1},
    {u"fr\u00f6m", u"select a fr\u00f6m t", 9, 9},
    /* whole words only: letters, digits, "_", "$" and anything past ASCII join a word */
    {u"from", u"select fromdate, a_from, $from, from1 from t", 38, 38},
    {u"from", u"select 1.5from t", 10, 10},
    {u"e1", u"select 1e1 from t", -1, -1},
    /* nested selects and brackets: the clause search stays at the outer level */
    {u"where", u"select * from (select a from u where a > 1) x where b = 2", 31, 46},
    {u"select", u"(select a from t)", 1, -1},
    {u"from", u"select count(from) from t", 13, 19},
    {u"by", u"select a ) order by", 17, 17},
    {u"from", u"select f((a), (b)) from t", 19, 19},
    /* phrases: any blanks and comments between the words, none inside them */
    {u"order by", u"select a from t order /*x*/\n  by a", 16, 16},
    {u"order by", u"select a from t order/*x*/by a", 16, 16},
    {u"  order \t by  ", u"select a from t order by a", 16, 16},
    {u"order by", u"select a from t orderby a", -1, -1},
    {u"order by", u"select a from t order, by a", -1, -1},
    {u"order by", u"select a from t order", -1, -1},
    {u"order by", u"select order from t order by a", 20, 20},
    {u"group by", u"select a from t where (x) group by a", 26, 26},
    {u"left outer join", u"select a from t LEFT  OUTER\nJOIN u on 1", 16, 16},
    /* UTF-16 surrogate pairs and a lone surrogate are word characters */
    {u"from", u"select \U0001D4B3from, a\U0001D4B3 from t", 19, 19},
    {u"\U0001D4B3", u"select \U0001D4B3 from t", 7, 7},
    {u"from", u"select \xd835 from t", 9, 9},
    {u"from", u"select a\xd835" u"from t", -1, -1},
    /* the end of the text */
    {u"from", u"select a from", 9, 9},
    {u"from", u"from", 0, 0},
    /* empty and missing texts and keywords */
    {u"from", u"", -1, -1},
    {u"from", nullptr, -1, -1},
    {u"", u"select a from t", -1, -1},
    {nullptr, u"select a from t", -1, -1},
    {u" \t ", u"select a from t", -1, -1},
};

struct WhereCase {
  const char16_t* text;
  int at;          /* vm_sql_where_position */
};

inline const WhereCase where_cases[] = {
    {u"select a from t where b = 1 order by a", 28},
    {u"select a from t ORDER /*c*/ By a", 16},
    {u"select a from t group\n by a having count(*) > 1", 16},
    {u"select a from t having count(*) > 1", 16},
    {u"select a from t limit 3", 16},
    {u"select a from t window w as (partition by a)", 16},
    {u"select a from t union select b from u", 16},
    {u"select a from t intersect select b from u", 16},
    {u"select a from t except select b from u", 16},
    /* GROUP and ORDER without BY are names */
    {u"select a from t order", -1},
    {u"select a from t group, u order by a", 25},
    /* nothing counts before the outer FROM, in brackets, quotes or comments */
    {u"select a order by from t", -1},
    {u"select (select 1 from u) order by 1", -1},
    {u"select a from t where x in (select b from u group by b) group by a", 56},
    {u"select 'order by' from t -- order by a\n", -1},
    {u"select a from \"order\" /* limit */ where \"group\" = 1", -1},
    /* surrogates join words */
    {u"select a from t group\U0001D4B3 by a", -1},
    {u"select a from t \U0001D4B3 limit 1", 19},
    {u"select a from t", -1},
    {u"", -1},
    {nullptr, -1},
};

}  // namespace sql_keyword_cases

#endif
