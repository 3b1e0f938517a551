/* sqltext.cpp - SQL text read as tokens: keywords and clause positions found outside
 * quotes, comments and (where asked) parentheses, the expression of a result column, and
 * painter syntax ("SXSELECT") turned into a SELECT. Words are never found inside other
 * words, so "fromdate" or a quoted 'from' is never taken for FROM. */
#include "trans_record.h"

typedef std::u16string Text;

/* ---- The tokenizer ------------------------------------------------------------------ */

enum SqlTokenKind {
  SQL_WORD,          /* keyword or plain identifier: letters, digits, "_", "$", non-ASCII */
  SQL_NAME,          /* quoted identifier: "..", `..` or [..] */
  SQL_STRING,        /* string literal '..' (a doubled quote stays inside) */
  SQL_NUMBER,        /* digits with a point and exponent */
  SQL_OPEN,          /* "(" */
  SQL_CLOSE,         /* ")" */
  SQL_COMMA,         /* "," */
  SQL_PUNCT,         /* any other character, "::" and two-character comparisons whole */
  SQL_BLANK,         /* a run of white space */
  SQL_COMMENT,       /* -- to the line end, or a block comment */
  SQL_END
};

struct SqlToken {
  int kind;
  const WCHAR* start;
  int32_t length;
  int depth;         /* parentheses open before the token (an SQL_CLOSE: after it) */
};

static bool word_char(WCHAR c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'_' || c == u'$' || c >= 0x80;
}
static bool digit(WCHAR c) { return c >= u'0' && c <= u'9'; }
static bool blank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
static WCHAR lower(WCHAR c) { return c >= u'A' && c <= u'Z' ? (WCHAR)(c + 32) : c; }

/* Past a quoted run opening at p with the closing character close; an unclosed run ends
 * at the text's end. A doubled closing character stays inside, except for "]". */
static const WCHAR* skip_quote(const WCHAR* p, WCHAR close) {
  for (p++; *p; p++)
    if (*p == close) {
      if (p[1] == close && close != u']') { p++; continue; }
      return p + 1;
    }
  return p;
}

/* Reads SQL tokens one after another from a zero-terminated text. */
struct SqlLexer {
  const WCHAR* p;
  int depth = 0;

  explicit SqlLexer(const WCHAR* text) : p(text ? text : (const WCHAR*)u"") {}

  /* The next token; SQL_END at the text's end. */
  SqlToken next() {
    SqlToken t{SQL_END, p, 0, depth};
    const WCHAR* q = p;
    WCHAR c = *q;
    if (!c) return t;
    if (blank(c)) {
      while (blank(*q)) q++;
      t.kind = SQL_BLANK;
    } else if (c == u'-' && q[1] == u'-') {
      while (*q && *q != u'\n') q++;
      t.kind = SQL_COMMENT;
    } else if (c == u'/' && q[1] == u'*') {
      for (q += 2; *q && !(q[0] == u'*' && q[1] == u'/'); q++) {}
      q = *q ? q + 2 : q;
      t.kind = SQL_COMMENT;
    } else if (c == u'\'') {
      q = skip_quote(q, u'\'');
      t.kind = SQL_STRING;
    } else if (c == u'"' || c == u'`' || c == u'[') {
      q = skip_quote(q, c == u'[' ? u']' : c);
      t.kind = SQL_NAME;
    } else if (digit(c) || (c == u'.' && digit(q[1]))) {
      while (digit(*q)) q++;
      if (*q == u'.') for (q++; digit(*q); q++) {}
      if ((*q == u'e' || *q == u'E') &&
          (digit(q[1]) || ((q[1] == u'+' || q[1] == u'-') && digit(q[2])))) {
        q += 2;
        while (digit(*q)) q++;
      }
      t.kind = SQL_NUMBER;
    } else if (word_char(c)) {
      while (word_char(*q)) q++;
      t.kind = SQL_WORD;
    } else if (c == u'(') {
      q++;
      t.kind = SQL_OPEN;
      depth++;
    } else if (c == u')') {
      q++;
      t.kind = SQL_CLOSE;
      if (depth > 0) depth--;
      t.depth = depth;
    } else if (c == u',') {
      q++;
      t.kind = SQL_COMMA;
    } else {
      q++;
      if ((c == u':' && *q == u':') || ((c == u'<' || c == u'>' || c == u'!') && *q == u'=') ||
          (c == u'<' && *q == u'>') || (c == u'|' && *q == u'|'))
        q++;
      t.kind = SQL_PUNCT;
    }
    t.length = (int32_t)(q - p);
    p = q;
    return t;
  }

  /* The next token that is neither blank nor comment. */
  SqlToken next_solid() {
    for (;;) {
      SqlToken t = next();
      if (t.kind != SQL_BLANK && t.kind != SQL_COMMENT) return t;
    }
  }
};

/* Whether a word token is the word (ASCII, any case). */
static bool is_word(const SqlToken& t, const char16_t* word) {
  if (t.kind != SQL_WORD) return false;
  int32_t i = 0;
  for (; word[i]; i++)
    if (i >= t.length || lower(t.start[i]) != word[i]) return false;
  return i == t.length;
}

/* Whether a word token is the phrase word of length units (ASCII letters in any case on
 * either side). */
static bool is_word(const SqlToken& t, const WCHAR* word, int32_t length) {
  if (t.kind != SQL_WORD || t.length != length) return false;
  for (int32_t i = 0; i < length; i++)
    if (lower(t.start[i]) != lower(word[i])) return false;
  return true;
}

/* The next word of a keyword phrase ("order by") from k on, read in place: its start and
 * *length, k moved past it; NULL when the phrase has no more words. */
static const WCHAR* phrase_word(const WCHAR*& k, int32_t* length) {
  while (blank(*k)) k++;
  const WCHAR* start = k;
  while (*k && !blank(*k)) k++;
  *length = (int32_t)(k - start);
  return *length ? start : nullptr;
}

/* The first place where the phrase stands as whole words (blanks and comments between
 * them), at depth 0 when top_only is set. NULL when it never does. Both texts are read
 * where they lie: the search allocates nothing, so it cannot fail. */
static const WCHAR* find_phrase(const WCHAR* text, const WCHAR* keyword, bool top_only) {
  const WCHAR* rest = keyword;
  int32_t first_length;
  const WCHAR* first = phrase_word(rest, &first_length);
  if (!first || !text) return nullptr;
  SqlLexer lexer(text);
  for (SqlToken t = lexer.next(); t.kind != SQL_END; t = lexer.next()) {
    if ((top_only && t.depth != 0) || !is_word(t, first, first_length)) continue;
    SqlLexer ahead = lexer;
    const WCHAR* k = rest;
    int32_t length;
    bool whole = true;
    for (const WCHAR* word; whole && (word = phrase_word(k, &length));) {
      SqlToken gap = ahead.next();
      whole = (gap.kind == SQL_BLANK || gap.kind == SQL_COMMENT) && is_word(ahead.next_solid(), word, length);
    }
    if (whole) return t.start;
  }
  return nullptr;
}

const WCHAR* vm_sql_find_keyword(VmTransaction*, const WCHAR* keyword, const WCHAR* text) {
  if (!keyword || !*keyword) return nullptr;
  return find_phrase(text, keyword, false);
}

const WCHAR* vm_sql_find_clause(VmTransaction*, const WCHAR* keyword, const WCHAR* text) {
  if (!keyword || !*keyword) return nullptr;
  return find_phrase(text, keyword, true);
}

const WCHAR* vm_sql_where_position(VmTransaction*, const WCHAR* text) {
  static const char16_t* const ends[] = {u"group", u"having", u"order", u"union", u"intersect",
                                         u"except", u"limit", u"window"};
  SqlLexer lexer(text);
  bool after_from = false;
  for (SqlToken t = lexer.next(); t.kind != SQL_END; t = lexer.next()) {
    if (t.depth != 0 || t.kind != SQL_WORD) continue;
    if (is_word(t, u"from")) after_from = true;
    if (!after_from) continue;
    for (const char16_t* e : ends) {
      if (!is_word(t, e)) continue;
      if (e[0] == u'g' || e[0] == u'o') {   /* GROUP and ORDER count only before BY */
        SqlLexer ahead = lexer;
        if (!is_word(ahead.next_solid(), u"by")) continue;
      }
      return t.start;
    }
  }
  return nullptr;
}

/* ---- Result column expressions ---------------------------------------------------- */

/* Words that end an expression and are never an alias after it. */
static const char16_t* const not_alias[] = {u"end", u"null", u"true", u"false", u"and", u"or",
                                            u"not", u"is", u"like", u"in", u"between",
                                            u"case", u"when", u"then", u"else", u"distinct"};

static bool can_be_alias(const SqlToken& t) {
  if (t.kind == SQL_NAME) return true;
  if (t.kind != SQL_WORD || digit(t.start[0])) return false;
  for (const char16_t* w : not_alias)
    if (is_word(t, w)) return false;
  return true;
}

/* Whether a token can end an operand, so that a word after it can be an alias. */
static bool ends_operand(const SqlToken& t) {
  return t.kind == SQL_NAME || t.kind == SQL_STRING || t.kind == SQL_NUMBER ||
         t.kind == SQL_CLOSE || (t.kind == SQL_WORD && can_be_alias(t)) || is_word(t, u"end") ||
         is_word(t, u"null");
}

static Text trim(const WCHAR* start, const WCHAR* end) {
  while (start < end && blank(*start)) start++;
  while (end > start && blank(end[-1])) end--;
  return Text((const char16_t*)start, (size_t)(end - start));
}

/* An item of a select list without its alias ("expr AS a" and "expr a" give expr). */
static Text strip_alias(const WCHAR* start, const WCHAR* end) {
  SqlLexer lead(start);                   /* comments before the item are no part of it */
  for (SqlToken t = lead.next(); t.kind == SQL_BLANK || t.kind == SQL_COMMENT; t = lead.next())
    start = lead.p;
  if (start > end) start = end;
  Text item = trim(start, end);
  std::vector<SqlToken> solid;
  SqlLexer lexer((const WCHAR*)item.c_str());
  for (SqlToken t = lexer.next_solid(); t.kind != SQL_END; t = lexer.next_solid()) solid.push_back(t);
  size_t n = solid.size();
  if (n < 2 || solid[n - 1].depth != 0 || !can_be_alias(solid[n - 1])) return item;
  const WCHAR* base = (const WCHAR*)item.c_str();
  if (n >= 3 && is_word(solid[n - 2], u"as")) return trim(base, solid[n - 2].start);
  const SqlToken& before = solid[n - 2];
  bool gap = before.start + before.length < solid[n - 1].start;
  if (gap && ends_operand(before)) return trim(base, solid[n - 1].start);
  return item;
}

int vm_sql_select_column_expr(VM_HEAP heap, VmTransaction* trans, const WCHAR* text, int column,
                              WCHAR** out) {
  if (!out) return -1;
  *out = nullptr;
  return guarded(trans, [&] {
    /* without a transaction the text is the heap's and no answer word is set */
    auto done = [trans] { return trans ? succeed(trans) : 0; };
    if (trans) trans->answer = 0;
    SqlLexer lexer(text);
    SqlToken t = lexer.next_solid();
    while (t.kind != SQL_END && !(t.depth == 0 && is_word(t, u"select"))) t = lexer.next_solid();
    if (t.kind == SQL_END || column < 1) return done();
    SqlLexer ahead = lexer;
    SqlToken first = ahead.next_solid();
    if (is_word(first, u"distinct") || is_word(first, u"all")) lexer = ahead;
    std::vector<std::pair<const WCHAR*, const WCHAR*>> items;
    const WCHAR* item_start = lexer.p;
    for (t = lexer.next(); t.kind != SQL_END; t = lexer.next()) {
      if (t.depth != 0) continue;
      if (is_word(t, u"from") || is_word(t, u"into")) break;
      if (t.kind == SQL_COMMA) {
        items.emplace_back(item_start, t.start);
        item_start = t.start + 1;
      }
    }
    items.emplace_back(item_start, t.kind == SQL_END ? lexer.p : t.start);
    if (column > (int)items.size()) return done();
    Text item = strip_alias(items[column - 1].first, items[column - 1].second);
    if (item.empty() || item == u"*" || (item.size() > 2 && item.substr(item.size() - 2) == u".*"))
      return done();
    *out = trans ? vm_mem_strdup(trans->heap, (const WCHAR*)item.c_str(), trans->group)
                 : vm_mem_strdup(heap, (const WCHAR*)item.c_str(), 0);
    if (!*out) return trans ? fail(trans, "Out of memory.") : -1;
    if (trans) trans->answer = (intptr_t)*out;
    return done();
  });
}

/* ---- Painter syntax ----------------------------------------------------------------- */

/*
** Painter syntax describes a SELECT as entries, each a name with attributes:
**   SXSELECT( [DISTINCT=yes] TABLE(NAME="emp" [ALIAS="e"]) ...
**     COLUMN(NAME="emp.id" [ALIAS="n"]) COMPUTE(NAME="expr" [ALIAS="n"]) ...
**     JOIN(LEFT="emp.dept" OP="=" RIGHT="dept.id") ...
**     WHERE(EXP1="emp.id" OP=">" EXP2="5" [LOGIC="and"]) ... GROUP(NAME="emp.dept") ...
**     HAVING(EXP1=.. OP=.. EXP2=.. [LOGIC=..]) ... ) ORDER(NAME="emp.id" ASC=yes) ...
**     ARG(NAME="d" TYPE=number) ...
** A value is a quoted text ("~" escapes the next character: ~" a quote, ~~ a tilde, ~t a
** tab, ~n and ~r line breaks) or a run of characters up to a blank or parenthesis (with the
** same escapes). The EXP1, OP and EXP2 texts of a WHERE entry follow one another as they
** are; LOGIC joins an entry to the next (and when missing). An ORDER name of digits is a
** result column number. Parentheses around the entries and the order of entries do not
** matter except among entries of one kind. ARG and NEST entries declare things the
** SELECT does not show and are passed over.
*/

struct PainterAttr {
  Text name;                    /* upper case */
  Text value;
};

struct PainterEntry {
  Text name;                    /* upper case */
  std::vector<PainterAttr> attrs;

  const Text* get(const char16_t* attr) const {
    for (const PainterAttr& a : attrs)
      if (a.name == attr) return &a.value;
    return nullptr;
  }
};

struct PainterReader {
  const WCHAR* p;
  std::string error;

  void skip_blanks() { while (blank(*p)) p++; }

  static WCHAR unescape(WCHAR c) {
    switch (c) {
      case u't': return u'\t';
      case u'n': return u'\n';
      case u'r': return u'\r';
      default: return c;
    }
  }

  /* An entry or attribute name: letters, digits, "_" and "."; upper-cased. */
  bool name(Text& out) {
    out.clear();
    while ((*p >= u'a' && *p <= u'z') || (*p >= u'A' && *p <= u'Z') || digit(*p) || *p == u'_' ||
           *p == u'.') {
      out += (char16_t)(*p >= u'a' && *p <= u'z' ? *p - 32 : *p);
      p++;
    }
    return !out.empty();
  }

  /* A parenthesised value (a NEST entry's): passed over whole, quotes respected. */
  bool skip_group() {
    int depth = 0;
    while (*p) {
      if (*p == u'"') {
        for (p++; *p && *p != u'"'; p++)
          if (*p == u'~' && p[1]) p++;
        if (!*p) break;
      } else if (*p == u'(') {
        depth++;
      } else if (*p == u')' && --depth == 0) {
        p++;
        return true;
      }
      p++;
    }
    error = "A parenthesis is not closed in the painter syntax.";
    return false;
  }

  bool value(Text& out) {
    out.clear();
    skip_blanks();
    if (*p == u'(') return skip_group();
    if (*p == u'"') {
      for (p++; *p && *p != u'"'; p++) {
        if (*p == u'~' && p[1]) p++, out += (char16_t)unescape(*p);
        else out += *p;
      }
      if (!*p) {
        error = "A quoted value is not closed in the painter syntax.";
        return false;
      }
      p++;
      return true;
    }
    for (; *p && !blank(*p) && *p != u'(' && *p != u')'; p++) {
      if (*p == u'~' && p[1]) p++, out += (char16_t)unescape(*p);
      else out += *p;
    }
    if (out.empty()) error = "A value is missing in the painter syntax.";
    return !out.empty();
  }

  /* The attributes of an entry after its "(", up to its ")". */
  bool attributes(PainterEntry& entry) {
    for (;;) {
      skip_blanks();
      if (*p == u')') {
        p++;
        return true;
      }
      PainterAttr a;
      if (!name(a.name)) {
        error = "An attribute name is expected in the painter syntax.";
        return false;
      }
      skip_blanks();
      if (*p != u'=') {
        error = "An \"=\" is expected in the painter syntax.";
        return false;
      }
      p++;
      if (!value(a.value)) return false;
      entry.attrs.push_back(std::move(a));
    }
  }
};

static Text trim_text(const Text& t) { return trim((const WCHAR*)t.c_str(), (const WCHAR*)t.c_str() + t.size()); }

/* The attributes an entry may have; ORDER: the entry names. */
static const struct { const char16_t* entry; const char16_t* attrs[5]; } painter_entries[] = {
    {u"TABLE", {u"NAME", u"ALIAS"}},
    {u"COLUMN", {u"NAME", u"ALIAS"}},
    {u"COMPUTE", {u"NAME", u"ALIAS"}},
    {u"JOIN", {u"LEFT", u"OP", u"RIGHT", u"OUTER1", u"OUTER2"}},
    {u"WHERE", {u"EXP1", u"OP", u"EXP2", u"LOGIC"}},
    {u"GROUP", {u"NAME"}},
    {u"HAVING", {u"EXP1", u"OP", u"EXP2", u"LOGIC"}},
    {u"ORDER", {u"NAME", u"ASC"}},
    {u"ARG", {u"NAME", u"TYPE"}},
    {u"NEST", {u"NAME", u"ARG", u"ARGS", u"RETRIEVE"}},
};

/* Checks the entry's name and attributes; an error text when they are unknown. */
static bool check_entry(const PainterEntry& e, std::string& error) {
  for (const auto& known : painter_entries) {
    if (e.name != known.entry) continue;
    for (const PainterAttr& a : e.attrs) {
      bool found = false;
      for (const char16_t* k : known.attrs)
        if (k && a.name == k) found = true;
      if (!found) {
        error = "Unknown attribute in the painter syntax.";
        return false;
      }
    }
    return true;
  }
  error = "Unknown entry in the painter syntax.";
  return false;
}

/* The conditions of WHERE or HAVING entries: EXP1 OP EXP2, joined by their LOGIC. */
static Text conditions(const std::vector<const PainterEntry*>& entries) {
  Text out;
  for (size_t i = 0; i < entries.size(); i++) {
    const PainterEntry* e = entries[i];
    for (const char16_t* part : {u"EXP1", u"OP", u"EXP2"})
      if (const Text* v = e->get(part)) {
        if (!out.empty() && out.back() != u' ') out += u' ';
        out += *v;
      }
    if (i + 1 < entries.size()) {
      const Text* logic = e->get(u"LOGIC");
      Text word = logic ? trim_text(*logic) : Text();
      out += u" " + (word.empty() ? Text(u"and") : word) + u" ";
    }
  }
  return out;
}

/* Converts painter syntax; false with reader.error when the text is not painter syntax
 * this reader knows. */
static bool painter_to_sql(const WCHAR* text, Text& sql, std::string& error) {
  PainterReader r{text, {}};
  r.skip_blanks();
  static const char16_t keyword[] = u"SXSELECT";
  for (int i = 0; keyword[i]; i++, r.p++)
    if (!*r.p || (*r.p >= u'a' && *r.p <= u'z' ? *r.p - 32 : *r.p) != keyword[i]) {
      error = "The text is not painter syntax.";
      return false;
    }
  std::vector<PainterEntry> entries;
  bool distinct = false;
  for (;;) {
    r.skip_blanks();
    if (!*r.p) break;
    if (*r.p == u'(' || *r.p == u')') {   /* the brackets around the entries */
      r.p++;
      continue;
    }
    PainterEntry e;
    if (!r.name(e.name)) {
      error = "An entry is expected in the painter syntax.";
      return false;
    }
    r.skip_blanks();
    if (*r.p == u'=') {                   /* an attribute of the whole statement */
      r.p++;
      Text v;
      if (!r.value(v)) {
        error = r.error;
        return false;
      }
      if (e.name != u"DISTINCT") {
        error = "Unknown attribute in the painter syntax.";
        return false;
      }
      distinct = lower(v[0]) == u'y';
      continue;
    }
    if (*r.p != u'(') {
      error = "An \"(\" is expected in the painter syntax.";
      return false;
    }
    r.p++;
    if (!r.attributes(e)) {
      error = r.error;
      return false;
    }
    if (!check_entry(e, error)) return false;
    entries.push_back(std::move(e));
  }

  Text columns, tables, joins, group, order;
  std::vector<const PainterEntry*> where, having;
  for (const PainterEntry& e : entries) {
    const Text* name = e.get(u"NAME");
    const Text* alias = e.get(u"ALIAS");
    if (e.name == u"TABLE" || e.name == u"COLUMN" || e.name == u"COMPUTE") {
      if (!name || name->empty()) {
        error = "A NAME is missing in the painter syntax.";
        return false;
      }
      Text& list = e.name == u"TABLE" ? tables : columns;
      if (!list.empty()) list += u", ";
      list += *name;
      if (alias && !alias->empty()) list += (e.name == u"TABLE" ? u" " : u" AS ") + *alias;
    } else if (e.name == u"JOIN") {
      const Text *left = e.get(u"LEFT"), *op = e.get(u"OP"), *right = e.get(u"RIGHT");
      if (!left || !op || !right) {
        error = "A JOIN needs LEFT, OP and RIGHT in the painter syntax.";
        return false;
      }
      if (e.get(u"OUTER1") || e.get(u"OUTER2")) {
        error = "Outer joins in painter syntax are not supported.";
        return false;
      }
      if (!joins.empty()) joins += u" AND ";
      joins += *left + u" " + *op + u" " + *right;
    } else if (e.name == u"WHERE") {
      where.push_back(&e);
    } else if (e.name == u"HAVING") {
      having.push_back(&e);
    } else if (e.name == u"GROUP") {
      if (!name) continue;
      if (!group.empty()) group += u", ";
      group += *name;
    } else if (e.name == u"ORDER") {
      if (!name) continue;
      const Text* asc = e.get(u"ASC");
      if (!order.empty()) order += u", ";
      order += *name + (asc && !asc->empty() && lower((*asc)[0]) == u'n' ? u" DESC" : u" ASC");
    }
  }
  if (columns.empty() || tables.empty()) {
    error = "Painter syntax needs a TABLE and a COLUMN or COMPUTE.";
    return false;
  }
  sql = Text(u"SELECT ") + (distinct ? u"DISTINCT " : u"") + columns + u" FROM " + tables;
  Text condition = conditions(where);
  if (!joins.empty() || !condition.empty()) {
    sql += u" WHERE ";
    if (!joins.empty()) sql += joins;
    if (!joins.empty() && !condition.empty()) sql += u" AND (" + condition + u")";
    else sql += condition;
  }
  if (!group.empty()) sql += u" GROUP BY " + group;
  if (!having.empty()) sql += u" HAVING " + conditions(having);
  if (!order.empty()) sql += u" ORDER BY " + order;
  return true;
}

int vm_sql_from_sxselect(const WCHAR* text, VM_HEAP heap, VM_GROUP group, VmTransaction* trans,
                         WCHAR** out) {
  if (!out) return -1;
  *out = nullptr;
  Text sql;
  return guarded(trans, [&] {
    std::string error;
    if (!text || !painter_to_sql(text, sql, error)) {
      if (trans) fail(trans, error.empty() ? "No painter syntax given." : error);
      return -1;
    }
    *out = vm_mem_strdup(heap, (const WCHAR*)sql.c_str(), group);
    if (!*out) {
      if (trans) fail(trans, "Out of memory.");
      return -1;
    }
    return trans ? succeed(trans) : 0;
  });
}
