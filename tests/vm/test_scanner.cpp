/* test_scanner.cpp - the text scanner: its token rules (docs/scanner.md) as one table of
 * texts and the tokens they give, then taking, giving back, positions, the rest of the text
 * and the tokens' memory. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qxvm25.h"

namespace {

const char* kind_name(int kind) {
  switch (kind) {
    case VM_TOK_IDENT: return "IDENT";
    case VM_TOK_PUNCT: return "PUNCT";
    case VM_TOK_ERROR: return "ERROR";
    case VM_TOK_INT: return "INT";
    case VM_TOK_NUMBER: return "NUMBER";
    case VM_TOK_STRING: return "STRING";
    case VM_TOK_DOT: return "DOT";
    case VM_TOK_LPAREN: return "LPAREN";
    case VM_TOK_RPAREN: return "RPAREN";
    case VM_TOK_END: return "END";
    case VM_TOK_COLNUM: return "COLNUM";
    case VM_TOK_DATE: return "DATE";
    case VM_TOK_TIME: return "TIME";
    case VM_TOK_DATETIME: return "DATETIME";
    case VM_TOK_ANY: return "ANY";
    default: return "?";
  }
}

/* Token text for messages: ASCII as is, \n \r \t escaped, other units as \uXXXX. */
std::string printable(const WCHAR* text, int32_t length) {
  std::string out;
  for (int32_t i = 0; i < length; i++) {
    WCHAR c = text[i];
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c >= 32 && c < 127) out += static_cast<char>(c);
    else {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

std::string describe(const VmToken* token) {
  return std::string(kind_name(token->kind)) + "(" + printable(token->text, token->length) + ")";
}

/* Every test works in a fresh heap and group and must give back every block it took. */
class Scanner : public ::testing::Test {
 protected:
  VM_HEAP heap = nullptr;
  VM_GROUP group = 0;

  void SetUp() override {
    heap = vm_heap_create(0);
    ASSERT_NE(heap, nullptr);
    group = vm_memgroup_new(heap);
    ASSERT_NE(group, 0u);
  }
  void TearDown() override {
    EXPECT_EQ(vm_heap_live_blocks(heap), 0u) << "a token or the scanner was not freed";
    vm_heap_destroy(heap);
  }

  /* All tokens of a text up to the end, described and joined by blanks. */
  std::string scan_all(const WCHAR* text, WCHAR decimal = 0) {
    VmScanner* s = vm_scan_open(heap, group, text);
    EXPECT_NE(s, nullptr);
    if (!s) return "";
    if (decimal) vm_scan_set_decimal(s, decimal);
    std::string out;
    for (int guard = 0; guard < 200; guard++) {
      VmToken* token = vm_scan_take(s, VM_TOK_ANY);
      EXPECT_NE(token, nullptr);
      if (!token) break;
      int kind = token->kind;
      EXPECT_EQ(token->text[token->length], 0) << "token text not terminated";
      if (kind != VM_TOK_END) out += (out.empty() ? "" : " ") + describe(token);
      vm_token_release(heap, token);
      if (kind == VM_TOK_END) break;
    }
    vm_scan_close(s);
    return out;
  }

  /* Takes the next token of any kind and answers its description, the token released. */
  std::string next(VmScanner* s) {
    VmToken* token = vm_scan_take(s, VM_TOK_ANY);
    if (!token) return "none";
    std::string out = describe(token);
    vm_token_release(heap, token);
    return out;
  }
};

struct TokenCase {
  const char* name;
  const WCHAR* text;
  WCHAR decimal;        /* 0: the default */
  const char* tokens;   /* what scan_all answers */
};

const TokenCase kTokenCases[] = {
    /* identifiers and the dot */
    {"dotted names", u"print.margin.left header.1 rows_per_detail a$b _x", 0,
     "IDENT(print.margin.left) IDENT(header.1) IDENT(rows_per_detail) IDENT(a$b) IDENT(_x)"},
    {"dot not followed by a name character", u"abc. .original a..b", 0,
     "IDENT(abc) DOT(.) DOT(.) IDENT(original) IDENT(a) DOT(.) DOT(.) IDENT(b)"},
    {"column references", u"#3.original name.original t.name.original", 0,
     "COLNUM(3) DOT(.) IDENT(original) IDENT(name.original) IDENT(t.name.original)"},
    {"all-objects statement", u"*.visible=0", 0, "PUNCT(*) DOT(.) IDENT(visible) PUNCT(=) INT(0)"},
    {"bracketed index then dot", u"gridform.header[2].height", 0,
     "IDENT(gridform.header) PUNCT([) INT(2) PUNCT(]) DOT(.) IDENT(height)"},
    {"dollar leads no name; non-ASCII letters do", u"$abc gr\u00f6\u00dfe \u540d\u524d", 0,
     "PUNCT($) IDENT(abc) IDENT(gr\\u00F6\\u00DFe) IDENT(\\u540D\\u524D)"},
    {"column numbers and row offsets", u"#3[-1] #12abc # #x", 0,
     "COLNUM(3) PUNCT([) PUNCT(-) INT(1) PUNCT(]) COLNUM(12) IDENT(abc) PUNCT(#) PUNCT(#) IDENT(x)"},
    /* punctuation */
    {"comparison operators", u"<= >= <> < > = =< >< <<=", 0,
     "PUNCT(<=) PUNCT(>=) PUNCT(<>) PUNCT(<) PUNCT(>) PUNCT(=) PUNCT(=) PUNCT(<) PUNCT(>) "
     "PUNCT(<) PUNCT(<) PUNCT(<=)"},
    {"operators need no blanks", u"a<=b+c^2", 0,
     "IDENT(a) PUNCT(<=) IDENT(b) PUNCT(+) IDENT(c) PUNCT(^) INT(2)"},
    {"single-unit punctuation", u"(),;[]+-*/^~:!|{}", 0,
     "LPAREN(() RPAREN()) PUNCT(,) PUNCT(;) PUNCT([) PUNCT(]) PUNCT(+) PUNCT(-) PUNCT(*) "
     "PUNCT(/) PUNCT(^) PUNCT(~) PUNCT(:) PUNCT(!) PUNCT(|) PUNCT({) PUNCT(})"},
    {"control character", u"a\x01" u"b", 0, "IDENT(a) PUNCT(\\u0001) IDENT(b)"},
    /* numbers */
    {"integers and other numbers", u"12 007 1.5 1.5e3 1e-3 2E+10 .5", 0,
     "INT(12) INT(007) NUMBER(1.5) NUMBER(1.5e3) NUMBER(1e-3) NUMBER(2E+10) NUMBER(.5)"},
    {"where a number stops", u"3. 1e 1e+ 12abc -5 1.2.3", 0,
     "INT(3) DOT(.) INT(1) IDENT(e) INT(1) IDENT(e) PUNCT(+) INT(12) IDENT(abc) PUNCT(-) INT(5) "
     "NUMBER(1.2) NUMBER(.3)"},
    {"release clause", u"release 9.7;", 0, "IDENT(release) NUMBER(9.7) PUNCT(;)"},
    {"comma is a list mark by default", u"1,5 (1,2)", 0,
     "INT(1) PUNCT(,) INT(5) LPAREN(() INT(1) PUNCT(,) INT(2) RPAREN())"},
    {"comma as decimal separator", u"1,5 1, 5 1.5 (1,2,3) ,5 7,)", u',',
     "NUMBER(1,5) INT(1) PUNCT(,) INT(5) NUMBER(1.5) LPAREN(() NUMBER(1,2) PUNCT(,) INT(3) "
     "RPAREN()) PUNCT(,) INT(5) INT(7) PUNCT(,) RPAREN())"},
    {"unusable separator keeps the point", u"1,5 1.5 1-5", u'5',
     "INT(1) PUNCT(,) INT(5) NUMBER(1.5) INT(1) PUNCT(-) INT(5)"},
    {"minus cannot be a separator", u"1-5", u'-', "INT(1) PUNCT(-) INT(5)"},
    {"data rows as written, comma separator",
     u"data( 1.5, \"a~\"b\",null 2024-03-05 12:30:00:000120, 2,) ", u',',
     "IDENT(data) LPAREN(() NUMBER(1.5) PUNCT(,) STRING(a\"b) PUNCT(,) IDENT(null) "
     "DATETIME(2024-03-05 12:30:00:000120) PUNCT(,) INT(2) PUNCT(,) RPAREN())"},
    /* strings */
    {"quotes and empty strings", u"\"abc\" 'abc' \"\" ''", 0,
     "STRING(abc) STRING(abc) STRING() STRING()"},
    {"tilde escapes of the writer", u"\"a~\"b\" \"~~\" \"~\\\" \"~'\"", 0,
     "STRING(a\"b) STRING(~) STRING(\\) STRING(')"},
    {"tilde letters and the other quote", u"\"~n~r~t~x\" 'it~'s' \"it's\" 'say \"hi\"'", 0,
     "STRING(\\n\\r\\tx) STRING(it's) STRING(it's) STRING(say \"hi\")"},
    {"raw tab and line break kept", u"\"a\tb\r\nc\"", 0, "STRING(a\\tb\\r\\nc)"},
    {"doubled quote is two strings", u"\"a\"\"b\"", 0, "STRING(a) STRING(b)"},
    {"backslash is plain", u"\"C:\\dir\\n\"", 0, "STRING(C:\\dir\\n)"},
    {"expression inside an attribute", u"\"if(a = ~\"x~\", 1, 2)\"", 0,
     "STRING(if(a = \"x\", 1, 2))"},
    {"unterminated string", u"x = \"abc", 0, "IDENT(x) PUNCT(=) ERROR(\"abc)"},
    {"escaped closing quote leaves it open", u"'a~'", 0, "ERROR('a~')"},
    {"tilde at the very end", u"\"abc~", 0, "ERROR(\"abc~)"},
    /* dates and times */
    {"date", u"2024-03-05", 0, "DATE(2024-03-05)"},
    {"datetime as the data writer writes it", u"2024-03-05 12:30:00:000120", 0,
     "DATETIME(2024-03-05 12:30:00:000120)"},
    {"datetime with more blanks", u"2024-03-05  \t9:05", 0, "DATETIME(2024-03-05  \\t9:05)"},
    {"times", u"12:30:00 9:05 12:30:00:000120 12:30:00.5", 0,
     "TIME(12:30:00) TIME(9:05) TIME(12:30:00:000120) TIME(12:30:00.5)"},
    {"date and time apart", u"2024-03-05\n12:30:00 2024-03-05,12:30:00 2024-03-05 12", 0,
     "DATE(2024-03-05) TIME(12:30:00) DATE(2024-03-05) PUNCT(,) TIME(12:30:00) "
     "DATE(2024-03-05) INT(12)"},
    {"near misses are numbers", u"2024-3-5 1:2 12:3x 2024-03-051", 0,
     "INT(2024) PUNCT(-) INT(3) PUNCT(-) INT(5) INT(1) PUNCT(:) INT(2) INT(12) PUNCT(:) INT(3) "
     "IDENT(x) INT(2024) PUNCT(-) INT(03) PUNCT(-) INT(051)"},
    {"time followed by a colon", u"12:30:00:", 0, "TIME(12:30:00) PUNCT(:)"},
    {"literals in an expression", u"d > 2024-03-05 and t < 12:30", 0,
     "IDENT(d) PUNCT(>) DATE(2024-03-05) IDENT(and) IDENT(t) PUNCT(<) TIME(12:30)"},
    /* whole lines */
    {"expression", u"if(#2[-1] >= 10, 'a', name.original)", 0,
     "IDENT(if) LPAREN(() COLNUM(2) PUNCT([) PUNCT(-) INT(1) PUNCT(]) PUNCT(>=) INT(10) "
     "PUNCT(,) STRING(a) PUNCT(,) IDENT(name.original) RPAREN())"},
    {"statement", u"text(band=header[2] x=\"-5\" font.face=\"Arial\")", 0,
     "IDENT(text) LPAREN(() IDENT(band) PUNCT(=) IDENT(header) PUNCT([) INT(2) PUNCT(]) "
     "IDENT(x) PUNCT(=) STRING(-5) IDENT(font.face) PUNCT(=) STRING(Arial) RPAREN())"},
    {"empty text", u"", 0, ""},
    {"blanks only", u" \t\r\n \r ", 0, ""},
};

TEST_F(Scanner, TokenRules) {
  for (const TokenCase& c : kTokenCases) {
    EXPECT_EQ(scan_all(c.text, c.decimal), c.tokens) << c.name;
  }
}

/* Every token read in place (vm_scan_peek_text, then vm_scan_accept) has the kind and the
 * text its taken token has, and looking at it makes no block. */
TEST_F(Scanner, TextsReadInPlaceMatchTheTokens) {
  auto read_in_place = [&](VmScanner* s) {
    std::string out;
    WCHAR buffer[64];
    for (int guard = 0; guard < 200; guard++) {
      size_t blocks = vm_heap_live_blocks(heap);
      int32_t length = 0;
      int kind = vm_scan_peek_text(s, buffer, 64, &length);
      EXPECT_EQ(vm_heap_live_blocks(heap), blocks) << "a block made for a look";
      EXPECT_GE(length, 0);
      if (kind == VM_TOK_END || length < 0) break;
      out += (out.empty() ? "" : " ") + std::string(kind_name(kind)) + "(" +
             printable(buffer, length) + ")";
      EXPECT_EQ(vm_scan_accept(s, kind), 1);
    }
    return out;
  };
  for (const TokenCase& c : kTokenCases) {
    VmScanner* s = vm_scan_open(heap, group, c.text);
    if (c.decimal) vm_scan_set_decimal(s, c.decimal);
    EXPECT_EQ(read_in_place(s), c.tokens) << c.name;
    vm_scan_close(s);
  }
  const WCHAR counted[] = {u'a', 0, u'b', 0};  /* a zero unit is an error token of no text */
  VmScanner* s = vm_scan_open_counted(heap, group, counted, 3);
  EXPECT_EQ(read_in_place(s), "IDENT(a) ERROR() IDENT(b)");
  vm_scan_close(s);
}

TEST_F(Scanner, PeekTextThatDoesNotFitAndAcceptText) {
  VmScanner* s = vm_scan_open(heap, group, u"abcdef \"a~tb\" = == #12");
  WCHAR buffer[4] = {u'x', u'x', u'x', 0};
  int32_t length = 0;
  EXPECT_EQ(vm_scan_peek_text(s, buffer, 4, &length), VM_TOK_IDENT);
  EXPECT_EQ(length, -1);
  EXPECT_EQ(buffer[0], 0);                                    /* left empty */
  EXPECT_EQ(vm_scan_accept_text(s, VM_TOK_IDENT, u"abcde"), 0);
  EXPECT_EQ(vm_scan_accept_text(s, VM_TOK_PUNCT, u"abcdef"), 0);  /* another kind */
  EXPECT_EQ(vm_scan_accept_text(s, VM_TOK_IDENT, u"abcdef"), 1);
  EXPECT_EQ(vm_scan_offset(s), 6);
  EXPECT_EQ(vm_scan_accept_text(s, VM_TOK_STRING, u"a~tb"), 0);  /* compared unescaped */
  EXPECT_EQ(vm_scan_accept_text(s, VM_TOK_STRING, u"a\tb"), 1);
  EXPECT_EQ(vm_scan_accept_text(s, VM_TOK_ANY, u"="), 1);
  EXPECT_EQ(vm_scan_accept_text(s, VM_TOK_PUNCT, u"=="), 0);     /* "==" is two tokens */
  VmToken* equals = vm_scan_take(s, VM_TOK_PUNCT);
  vm_scan_unget(s, equals, VM_TOK_PUNCT);                      /* a token given back */
  EXPECT_EQ(vm_scan_peek_text(s, buffer, 4, &length), VM_TOK_PUNCT);
  EXPECT_EQ(length, 1);
  EXPECT_EQ(vm_scan_accept_text(s, VM_TOK_PUNCT, u"="), 1);
  EXPECT_EQ(vm_scan_accept_text(s, VM_TOK_PUNCT, u"="), 1);
  EXPECT_EQ(vm_scan_peek_text(s, buffer, 4, &length), VM_TOK_COLNUM);
  EXPECT_EQ(printable(buffer, length), "12");                 /* the digits only */
  EXPECT_EQ(vm_scan_peek_text(nullptr, buffer, 4, &length), VM_TOK_ERROR);
  EXPECT_EQ(vm_scan_accept_text(nullptr, VM_TOK_ANY, u"x"), 0);
  vm_scan_close(s);
}

TEST_F(Scanner, NullTextReadsAsEmpty) {
  VmScanner* s = vm_scan_open(heap, group, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(vm_scan_peek(s), VM_TOK_END);
  EXPECT_EQ(vm_scan_accept(s, VM_TOK_END), 1);
  vm_scan_close(s);
}

TEST_F(Scanner, TakeOfAnotherKindConsumesNothing) {
  VmScanner* s = vm_scan_open(heap, group, u"name 5");
  EXPECT_EQ(vm_scan_take(s, VM_TOK_INT), nullptr);
  EXPECT_EQ(vm_scan_take(s, VM_TOK_STRING), nullptr);
  EXPECT_EQ(vm_scan_peek(s), VM_TOK_IDENT);
  EXPECT_EQ(vm_scan_peek(s), VM_TOK_IDENT);
  VmToken* name = vm_scan_take(s, VM_TOK_IDENT);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(describe(name), "IDENT(name)");
  EXPECT_EQ(name->refs, 1);
  vm_token_release(heap, name);
  EXPECT_EQ(vm_scan_take(s, VM_TOK_IDENT), nullptr);
  EXPECT_EQ(next(s), "INT(5)");
  vm_scan_close(s);
}

TEST_F(Scanner, AcceptConsumesPunctuationAndTheEnd) {
  VmScanner* s = vm_scan_open(heap, group, u"(.) x");
  EXPECT_EQ(vm_scan_accept(s, VM_TOK_LPAREN), 1);
  EXPECT_EQ(vm_scan_accept(s, VM_TOK_RPAREN), 0);
  EXPECT_EQ(vm_scan_accept(s, VM_TOK_DOT), 1);
  EXPECT_EQ(vm_scan_accept(s, VM_TOK_END), 0);
  EXPECT_EQ(vm_scan_accept(s, VM_TOK_RPAREN), 1);
  EXPECT_EQ(vm_scan_accept(s, VM_TOK_IDENT), 1);  /* any kind works */
  EXPECT_EQ(vm_scan_accept(s, VM_TOK_END), 1);
  EXPECT_EQ(vm_scan_accept(s, VM_TOK_END), 1);    /* the end stays the end */
  EXPECT_EQ(vm_scan_peek(s), VM_TOK_END);
  VmToken* end = vm_scan_take(s, VM_TOK_END);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->length, 0);
  EXPECT_EQ(end->text[0], 0);
  vm_token_release(heap, end);
  vm_scan_close(s);
}

TEST_F(Scanner, UngetIsAStack) {
  VmScanner* s = vm_scan_open(heap, group, u"a b c");
  VmToken* a = vm_scan_take(s, VM_TOK_IDENT);
  VmToken* b = vm_scan_take(s, VM_TOK_IDENT);
  vm_scan_unget(s, b, VM_TOK_IDENT);
  vm_scan_unget(s, a, VM_TOK_IDENT);
  EXPECT_EQ(vm_scan_take(s, VM_TOK_IDENT), a);  /* the same token comes back */
  EXPECT_EQ(vm_scan_take(s, VM_TOK_IDENT), b);
  EXPECT_EQ(next(s), "IDENT(c)");
  vm_token_release(heap, a);
  vm_token_release(heap, b);
  vm_scan_close(s);
}

TEST_F(Scanner, UngetKeepsTheKindGiven) {
  VmScanner* s = vm_scan_open(heap, group, u"or x");
  VmToken* word = vm_scan_take(s, VM_TOK_IDENT);
  vm_scan_unget(s, word, VM_TOK_PUNCT);  /* an operator word given back as an operator */
  EXPECT_EQ(vm_scan_peek(s), VM_TOK_PUNCT);
  EXPECT_EQ(vm_scan_take(s, VM_TOK_IDENT), nullptr);
  EXPECT_EQ(vm_scan_take(s, VM_TOK_PUNCT), word);
  vm_token_release(heap, word);
  vm_scan_close(s);
}

TEST_F(Scanner, DeepUngetGrowsTheStack) {
  const int kCount = 40;
  std::u16string text;
  for (int i = 0; i < kCount; i++) text += u"t" + std::u16string(1, u'a' + i % 26) + u" ";
  VmScanner* s = vm_scan_open(heap, group, text.c_str());
  std::vector<VmToken*> taken;
  for (int i = 0; i < kCount; i++) taken.push_back(vm_scan_take(s, VM_TOK_IDENT));
  for (int i = kCount - 1; i >= 0; i--) vm_scan_unget(s, taken[i], VM_TOK_IDENT);
  for (int i = 0; i < kCount; i++) {
    VmToken* again = vm_scan_take(s, VM_TOK_IDENT);
    EXPECT_EQ(again, taken[i]) << i;
    vm_token_release(heap, again);
  }
  EXPECT_EQ(vm_scan_peek(s), VM_TOK_END);
  vm_scan_close(s);
}

TEST_F(Scanner, CloseReleasesWaitingTokens) {
  VmScanner* s = vm_scan_open(heap, group, u"a b c");
  VmToken* a = vm_scan_take(s, VM_TOK_IDENT);
  VmToken* b = vm_scan_take(s, VM_TOK_IDENT);
  vm_scan_unget(s, b, VM_TOK_IDENT);
  vm_scan_unget(s, a, VM_TOK_IDENT);
  vm_scan_close(s);  /* the fixture checks that nothing stays */

  s = vm_scan_open(heap, group, u"a b");
  EXPECT_EQ(vm_scan_take(s, VM_TOK_INT), nullptr);  /* "a" looked at and left waiting */
  vm_scan_close(s);
}

TEST_F(Scanner, TokensLiveInTheScannersGroupAndAreCounted) {
  size_t group0_before = vm_memgroup_live_blocks(heap, 0);
  VmScanner* s = vm_scan_open(heap, group, u"word");
  VmToken* token = vm_scan_take(s, VM_TOK_IDENT);
  vm_scan_close(s);
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(vm_memgroup_live_blocks(heap, group), 1u);  /* the token outlives the scanner */
  EXPECT_EQ(vm_memgroup_live_blocks(heap, 0), group0_before);
  vm_token_addref(token);
  EXPECT_EQ(token->refs, 2);
  vm_token_release(heap, token);
  EXPECT_EQ(vm_memgroup_live_blocks(heap, group), 1u);
  vm_token_release(heap, token);
  EXPECT_EQ(vm_memgroup_live_blocks(heap, group), 0u);
  vm_token_release(heap, nullptr);
  vm_token_addref(nullptr);
}

TEST_F(Scanner, OpenFailsInAGroupThatIsNotLive) {
  VM_GROUP gone = vm_memgroup_new(heap);
  vm_memgroup_free(heap, gone);
  EXPECT_EQ(vm_scan_open(heap, gone, u"x"), nullptr);
}

TEST_F(Scanner, NullScannerIsHarmless) {
  EXPECT_EQ(vm_scan_take(nullptr, VM_TOK_ANY), nullptr);
  EXPECT_EQ(vm_scan_accept(nullptr, VM_TOK_END), 0);
  EXPECT_EQ(vm_scan_peek(nullptr), VM_TOK_ERROR);
  EXPECT_EQ(vm_scan_take_rest(nullptr), nullptr);
  EXPECT_EQ(vm_scan_offset(nullptr), 0);
  EXPECT_EQ(vm_scan_line(nullptr), 0);
  EXPECT_EQ(vm_scan_column(nullptr), 0);
  vm_scan_set_decimal(nullptr, ',');
  vm_scan_unget(nullptr, nullptr, VM_TOK_IDENT);
  vm_scan_close(nullptr);
}

/* Line and column after each token: CR LF, LF and a lone CR each end one line; a string
 * may span lines; the column counts UTF-16 units from 1. */
TEST_F(Scanner, PositionAfterEachToken) {
  struct Step {
    const char* token;
    int line, column;
  };
  const Step steps[] = {
      {"IDENT(release)", 1, 8}, {"INT(9)", 1, 10},    {"PUNCT(;)", 1, 11},
      {"IDENT(text)", 2, 7},    {"LPAREN(()", 2, 8},  {"IDENT(x)", 2, 9},
      {"PUNCT(=)", 2, 10},      {"INT(1)", 2, 11},    {"RPAREN())", 2, 12},
      {"STRING(a\\nb)", 4, 3},  {"IDENT(z)", 4, 6},   {"IDENT(q)", 5, 2},
      {"END()", 5, 2},
  };
  VmScanner* s = vm_scan_open(heap, group, u"release 9;\r\n  text(x=1)\n\"a\nb\"  z\rq");
  EXPECT_EQ(vm_scan_line(s), 1);
  EXPECT_EQ(vm_scan_column(s), 1);
  for (const Step& step : steps) {
    EXPECT_EQ(next(s), step.token);
    EXPECT_EQ(vm_scan_line(s), step.line) << step.token;
    EXPECT_EQ(vm_scan_column(s), step.column) << step.token;
  }
  vm_scan_close(s);
}

/* The line breaks inside a string count where they stand, in every form: CR LF, a lone CR,
 * a break taken by "~" (escaped, still a break of the text), and in a string that runs to
 * the end; an escaped quote does not end the string. */
TEST_F(Scanner, LineBreaksInsideStrings) {
  const struct {
    const WCHAR* text;
    int kind, line, column;  /* of the first token, and where reading stands after it */
  } cases[] = {
      {u"'a\r\nb' z", VM_TOK_STRING, 2, 3},
      {u"'a\rb' z", VM_TOK_STRING, 2, 3},
      {u"'a~\nb' z", VM_TOK_STRING, 2, 3},
      {u"'a~\r\nb' z", VM_TOK_STRING, 2, 3},
      {u"'a~'b\nc' z", VM_TOK_STRING, 2, 3},
      {u"'a\n\nb~", VM_TOK_ERROR, 3, 3},
  };
  for (const auto& c : cases) {
    VmScanner* s = vm_scan_open(heap, group, c.text);
    EXPECT_EQ(vm_scan_peek(s), c.kind) << printable(c.text, lstrlenW(c.text));
    EXPECT_EQ(vm_scan_line(s), c.line) << printable(c.text, lstrlenW(c.text));
    EXPECT_EQ(vm_scan_column(s), c.column) << printable(c.text, lstrlenW(c.text));
    vm_scan_close(s);
  }
}

/* A counted text ends at its length; a zero unit before it is an error token one unit
 * wide, between tokens or where it cuts a string, and the position stands behind it. */
TEST_F(Scanner, ZeroUnitsOfACountedText) {
  const std::u16string zero(1, u'\0');
  const struct {
    std::u16string text;
    int32_t length;
    const char* tokens;  /* every token up to the end */
    int column;          /* where reading stands after the first error token */
  } cases[] = {
      {u"ab" + zero + u"cd", 5, "IDENT(ab) ERROR() IDENT(cd)", 4},
      {u"x='a" + zero + u"b'", 7, "IDENT(x) PUNCT(=) ERROR('a) ERROR() IDENT(b) ERROR(')", 5},
      {u"ab" + zero, 3, "IDENT(ab) ERROR()", 4},
      {u"ab" + zero + u"cd", 2, "IDENT(ab)", 0},  /* the length ends it first */
      {u"ab cd", 5, "IDENT(ab) IDENT(cd)", 0},
      {u"ab cd", 0, "", 0},
  };
  for (const auto& c : cases) {
    VmScanner* s = vm_scan_open_counted(heap, group, c.text.c_str(), c.length);
    ASSERT_NE(s, nullptr);
    std::string out;
    int column = 0;
    for (int guard = 0; guard < 20 && vm_scan_peek(s) != VM_TOK_END; guard++) {
      bool error = vm_scan_peek(s) == VM_TOK_ERROR;
      out += (out.empty() ? "" : " ") + next(s);
      if (error && !column) column = vm_scan_column(s);
    }
    EXPECT_EQ(out, c.tokens) << printable(c.text.c_str(), (int32_t)c.text.size());
    EXPECT_EQ(column, c.column) << c.tokens;
    vm_scan_close(s);
  }
}

/* Reading stops after the token that did not fit, so an error points just behind it. */
TEST_F(Scanner, PositionIncludesTheTokenLookedAt) {
  VmScanner* s = vm_scan_open(heap, group, u"ok\n  bad x");
  EXPECT_EQ(vm_scan_accept(s, VM_TOK_IDENT), 1);
  EXPECT_EQ(vm_scan_take(s, VM_TOK_STRING), nullptr);
  EXPECT_EQ(vm_scan_line(s), 2);
  EXPECT_EQ(vm_scan_column(s), 6);
  EXPECT_EQ(vm_scan_offset(s), 2);  /* consumed only up to "ok" */
  VmToken* bad = vm_scan_take(s, VM_TOK_IDENT);
  vm_scan_unget(s, bad, VM_TOK_IDENT);  /* giving back does not move the position back */
  EXPECT_EQ(vm_scan_column(s), 6);
  vm_scan_close(s);

  s = vm_scan_open(heap, group, u"a 'bc\nd");
  EXPECT_EQ(vm_scan_accept(s, VM_TOK_IDENT), 1);
  EXPECT_EQ(vm_scan_peek(s), VM_TOK_ERROR);
  EXPECT_EQ(vm_scan_line(s), 2);  /* an unterminated string runs to the end */
  EXPECT_EQ(vm_scan_column(s), 2);
  vm_scan_close(s);
}

TEST_F(Scanner, OffsetFollowsConsumedTokensOnly) {
  const WCHAR* text = u"a + b, c";
  VmScanner* s = vm_scan_open(heap, group, text);
  EXPECT_EQ(vm_scan_offset(s), 0);
  VmToken* a = vm_scan_take(s, VM_TOK_IDENT);
  EXPECT_EQ(vm_scan_offset(s), 1);
  VmToken* plus = vm_scan_take(s, VM_TOK_PUNCT);
  EXPECT_EQ(vm_scan_offset(s), 3);
  EXPECT_EQ(vm_scan_accept(s, VM_TOK_IDENT), 1);
  EXPECT_EQ(vm_scan_offset(s), 5);
  EXPECT_EQ(vm_scan_peek(s), VM_TOK_PUNCT);  /* the comma is looked at, not consumed */
  EXPECT_EQ(std::u16string(text, vm_scan_offset(s)), u"a + b");
  VmToken* comma = vm_scan_take(s, VM_TOK_PUNCT);
  EXPECT_EQ(vm_scan_offset(s), 6);
  vm_scan_unget(s, comma, VM_TOK_PUNCT);
  EXPECT_EQ(vm_scan_offset(s), 5);
  vm_token_release(heap, plus);
  vm_scan_unget(s, a, VM_TOK_IDENT);  /* given back out of order: the earlier place wins */
  EXPECT_EQ(vm_scan_offset(s), 0);
  vm_scan_close(s);
}

/* The all-objects form "*." needs the dot right behind the star. */
TEST_F(Scanner, OffsetShowsWhetherTokensTouch) {
  const struct {
    const WCHAR* text;
    bool touching;
    const char* rest;
  } cases[] = {{u"*.visible=0 x.y=1", true, "ANY(visible=0 x.y=1)"},
               {u"* .visible=0", false, "ANY(visible=0)"}};
  for (const auto& c : cases) {
    VmScanner* s = vm_scan_open(heap, group, c.text);
    EXPECT_EQ(vm_scan_accept(s, VM_TOK_PUNCT), 1);
    int32_t star_end = vm_scan_offset(s);
    EXPECT_EQ(vm_scan_accept(s, VM_TOK_DOT), 1);
    EXPECT_EQ(vm_scan_offset(s) == star_end + 1, c.touching) << c.rest;
    VmToken* rest = vm_scan_take_rest(s);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(describe(rest), c.rest);
    vm_token_release(heap, rest);
    vm_scan_close(s);
  }
}

/* Criteria cells read their value as the rest of the text, from a token given back on. */
TEST_F(Scanner, TakeRestFromAGivenBackToken) {
  const struct {
    const WCHAR* text;
    int give_back;      /* kind of the first token, taken and given back; -1: none */
    const char* rest;
    int32_t offset;     /* vm_scan_offset afterwards */
  } cases[] = {
      {u"abc def  \r\n", VM_TOK_IDENT, "ANY(abc def)", 7},
      {u"-5", VM_TOK_PUNCT, "ANY(-5)", 2},
      {u"  'it''s' x ", VM_TOK_STRING, "ANY('it''s' x)", 11},
      {u"not x", -1, "ANY(not x)", 5},
      {u"a\nb", -1, "ANY(a\\nb)", 3},
  };
  for (const auto& c : cases) {
    VmScanner* s = vm_scan_open(heap, group, c.text);
    if (c.give_back >= 0) {
      VmToken* first = vm_scan_take(s, c.give_back);
      ASSERT_NE(first, nullptr) << c.rest;
      vm_scan_unget(s, first, c.give_back);
      EXPECT_EQ(vm_scan_take(s, VM_TOK_INT), nullptr);  /* looked at, still waiting */
    }
    VmToken* rest = vm_scan_take_rest(s);
    ASSERT_NE(rest, nullptr) << c.rest;
    EXPECT_EQ(describe(rest), c.rest);
    EXPECT_EQ(vm_scan_offset(s), c.offset) << c.rest;
    vm_token_release(heap, rest);
    EXPECT_EQ(vm_scan_peek(s), VM_TOK_END) << c.rest;
    vm_scan_close(s);
  }
}

TEST_F(Scanner, TakeRestAfterAnOperatorAndAtTheEnd) {
  VmScanner* s = vm_scan_open(heap, group, u">  abc xyz\n\n");
  EXPECT_EQ(next(s), "PUNCT(>)");
  VmToken* rest = vm_scan_take_rest(s);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(describe(rest), "ANY(abc xyz)");
  vm_token_release(heap, rest);
  EXPECT_EQ(vm_scan_line(s), 3);  /* reading went to the end */
  EXPECT_EQ(vm_scan_column(s), 1);
  EXPECT_EQ(vm_scan_take_rest(s), nullptr);
  vm_scan_close(s);

  s = vm_scan_open(heap, group, u"x   \t\n");
  EXPECT_EQ(vm_scan_accept(s, VM_TOK_IDENT), 1);
  EXPECT_EQ(vm_scan_peek(s), VM_TOK_END);  /* an END token waits: nothing is left */
  EXPECT_EQ(vm_scan_take_rest(s), nullptr);
  EXPECT_EQ(vm_scan_offset(s), 1);
  EXPECT_EQ(vm_scan_accept(s, VM_TOK_END), 1);
  vm_scan_close(s);
}

/* A token from elsewhere stands where reading had got to; its own text is not part of the
 * rest. */
TEST_F(Scanner, UngetOfAForeignToken) {
  VmScanner* other = vm_scan_open(heap, group, u"foreign");
  VmToken* foreign = vm_scan_take(other, VM_TOK_IDENT);
  vm_scan_close(other);

  VmScanner* s = vm_scan_open(heap, group, u"x y z");
  EXPECT_EQ(vm_scan_accept(s, VM_TOK_IDENT), 1);
  vm_scan_unget(s, foreign, VM_TOK_IDENT);
  EXPECT_EQ(vm_scan_offset(s), 1);
  EXPECT_EQ(vm_scan_take(s, VM_TOK_IDENT), foreign);
  EXPECT_EQ(vm_scan_offset(s), 1);
  vm_scan_unget(s, foreign, VM_TOK_IDENT);
  VmToken* rest = vm_scan_take_rest(s);  /* releases the foreign token */
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(describe(rest), "ANY(y z)");
  vm_token_release(heap, rest);
  vm_scan_close(s);
}


/* ---- UTF-8 texts ---------------------------------------------------------------------- */

/* Every token of a scanner as it is read: what a look in place gives (the text, or that it
 * does not fit a small buffer), then the token taken and where reading stands after it. */
std::string trace(VM_HEAP heap, VmScanner* s) {
  std::string out;
  for (int guard = 0; guard < 100; guard++) {
    WCHAR small[4];
    WCHAR buffer[256];
    int32_t small_length = 0, length = 0;
    int small_kind = vm_scan_peek_text(s, small, 4, &small_length);
    int kind = vm_scan_peek_text(s, buffer, 256, &length);
    out += std::string(kind_name(small_kind)) + "/" + std::to_string(small_length) + " " +
           kind_name(kind) + "[" + printable(buffer, length < 0 ? 0 : length) + "] ";
    VmToken* token = vm_scan_take(s, VM_TOK_ANY);
    if (!token) return out + "none";
    out += describe(token) + "@" + std::to_string(vm_scan_line(s)) + ":" +
           std::to_string(vm_scan_column(s)) + "\n";
    int taken = token->kind;
    vm_token_release(heap, token);
    if (taken == VM_TOK_END) break;
  }
  return out;
}

/* The UTF-16 text a definition file of these bytes reads as (zero bytes zero units). */
std::u16string converted(const std::string& bytes) {
  std::u16string text(bytes.size() + 1, u'\0');
  int n = qx_utf8n_to_utf16(bytes.data(), (int)bytes.size(), text.data(), (int)text.size());
  text.resize(n < 0 ? 0 : (size_t)n);
  return text;
}

/* A UTF-8 text read in place gives what its UTF-16 conversion gives: the same tokens, the
 * same texts looked at, the same lines and columns (in UTF-16 units), and the same rest of
 * the text; for characters of 2, 3 and 4 bytes and for every malformed sequence (U+FFFD),
 * inside names, strings, escapes and unterminated strings, and with zero bytes. */
TEST_F(Scanner, Utf8TextsReadAsTheirConversion) {
  const std::string zero(1, '\0');
  const struct {
    const char* name;
    std::string bytes;
    WCHAR decimal;
  } cases[] = {
      {"two and three bytes", "gr\xC3\xB6\xC3\x9F" "e = 'na\xC3\xAFve \xE2\x82\xAC' x", 0},
      {"four bytes", "\xF0\x9F\x98\x80" "abc('\xF0\x9F\x98\x80', \"a\xF0\x9F\x98\x80z\")", 0},
      {"names of every length run together", "a\xC3\xA9.b\xE2\x82\xAC.c\xF0\x9F\x98\x80=1", 0},
      {"long non-ASCII string", "s='" + std::string(150, 'a') + "\xC3\xA9" + std::string(150, 'b') + "'", 0},
      {"escapes beside non-ASCII", "'~\xC3\xA9~n\xE2\x82\xAC~~~\xF0\x9F\x98\x80' \"\xC3\xA9~\"\"", 0},
      {"malformed sequences", "\x80 a\xE2\x82x \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xFF\xFE '\xE2\x82' \xC3", 0},
      {"cut sequence at the end of a string", "'a\xE2\x82", 0},
      {"unterminated string with non-ASCII", "x '\xC3\xA9" "abc\n\xE2\x82\xAC", 0},
      {"lines and columns", "x\n\xC3\xA9\xF0\x9F\x98\x80 = 1 'a\r\n\xE2\x82\xAC' y\r\xE4\xB8\xAD z", 0},
      {"zero bytes", "a " + zero + " \xC3\xA9" + zero + "'\xC3\xA9" + zero + "'", 0},
      {"numbers beside non-ASCII", "12\xC3\xA9 1.5\xC3\xA9 2024-03-05\xC3\xA9 12:30\xC3\xA9 #3\xC3\xA9", 0},
      {"two-byte decimal separator", "1\xC2\xB7" "5 1\xC2\xB7x 1\xC2\xB7 \xC2\xB7" "5", u'\u00B7'},
      {"three-byte decimal separator", "1\xE2\x82\xAC" "5 1\xE2\x82\xAC 1\xE2\x82x5", u'\u20AC'},
      {"comma separator", "1,5 1, 5 \xC3\xA9,5", u','},
  };
  for (const auto& c : cases) {
    std::u16string wide = converted(c.bytes);
    VmScanner* u = vm_scan_open_utf8(heap, group, c.bytes.c_str(), (int32_t)c.bytes.size());
    VmScanner* w = vm_scan_open_counted(heap, group, wide.c_str(), (int32_t)wide.size());
    ASSERT_NE(u, nullptr);
    if (c.decimal) {
      vm_scan_set_decimal(u, c.decimal);
      vm_scan_set_decimal(w, c.decimal);
    }
    std::string expected = trace(heap, w);
    EXPECT_EQ(trace(heap, u), expected) << c.name;
    EXPECT_NE(expected.find("END"), std::string::npos) << c.name;
    vm_scan_close(u);
    vm_scan_close(w);

    /* the rest of the text after the first token, and the escaped or decoded texts compared */
    u = vm_scan_open_utf8(heap, group, c.bytes.c_str(), (int32_t)c.bytes.size());
    w = vm_scan_open_counted(heap, group, wide.c_str(), (int32_t)wide.size());
    VmToken* first = vm_scan_take(w, VM_TOK_ANY);
    EXPECT_EQ(vm_scan_accept_text(u, VM_TOK_ANY, first->text), 1) << c.name;
    vm_token_release(heap, first);
    VmToken* rest_u = vm_scan_take_rest(u);
    VmToken* rest_w = vm_scan_take_rest(w);
    EXPECT_EQ(rest_u ? describe(rest_u) : "none", rest_w ? describe(rest_w) : "none") << c.name;
    EXPECT_EQ(vm_scan_line(u), vm_scan_line(w)) << c.name;
    EXPECT_EQ(vm_scan_column(u), vm_scan_column(w)) << c.name;
    vm_token_release(heap, rest_u);
    vm_token_release(heap, rest_w);
    vm_scan_close(u);
    vm_scan_close(w);
  }
}

/* The token rules hold for a UTF-8 text as they do for UTF-16. */
TEST_F(Scanner, TokenRulesOfUtf8Texts) {
  for (const TokenCase& c : kTokenCases) {
    std::string bytes(64 + (size_t)lstrlenW(c.text) * 3, '\0');
    bytes.resize((size_t)qx_utf16_to_utf8(c.text, bytes.data(), (int)bytes.size()));
    VmScanner* s = vm_scan_open_utf8(heap, group, bytes.c_str(), (int32_t)bytes.size());
    if (c.decimal) vm_scan_set_decimal(s, c.decimal);
    std::string out;
    for (int guard = 0; guard < 200 && vm_scan_peek(s) != VM_TOK_END; guard++)
      out += (out.empty() ? "" : " ") + next(s);
    EXPECT_EQ(out, c.tokens) << c.name;
    vm_scan_close(s);
  }
}

}  // namespace

namespace {

/* Every token taken with vm_scan_take_text, asked first as an identifier and then, when it
 * is another kind, as the kind answered (so the fresh and the waiting paths both run), has
 * the kind and text its taken token has, and the offsets move as taking the tokens moves
 * them. */
TEST_F(Scanner, TakeTextTakesWhatATakeTakes) {
  auto read_taking = [&](VmScanner* s, std::vector<int32_t>* offsets) {
    std::string out;
    WCHAR buffer[64];
    for (int guard = 0; guard < 200; guard++) {
      int32_t length = 0;
      int kind = vm_scan_take_text(s, VM_TOK_IDENT, buffer, 64, &length);
      if (kind != VM_TOK_IDENT) {
        EXPECT_EQ(length, -1);
        EXPECT_EQ(buffer[0], 0) << "text copied for a token of another kind";
        EXPECT_EQ(vm_scan_take_text(s, kind, buffer, 64, &length), kind);
      }
      EXPECT_GE(length, 0);
      if (kind == VM_TOK_END || length < 0) break;
      offsets->push_back(vm_scan_offset(s));
      out += (out.empty() ? "" : " ") + std::string(kind_name(kind)) + "(" +
             printable(buffer, length) + ")";
    }
    return out;
  };
  for (const TokenCase& c : kTokenCases) {
    std::vector<int32_t> offsets, expected;
    VmScanner* s = vm_scan_open(heap, group, c.text);
    if (c.decimal) vm_scan_set_decimal(s, c.decimal);
    EXPECT_EQ(read_taking(s, &offsets), c.tokens) << c.name;
    vm_scan_close(s);
    s = vm_scan_open(heap, group, c.text);
    if (c.decimal) vm_scan_set_decimal(s, c.decimal);
    for (int guard = 0; guard < 200 && vm_scan_peek(s) != VM_TOK_END; guard++) {
      vm_token_release(heap, vm_scan_take(s, VM_TOK_ANY));
      expected.push_back(vm_scan_offset(s));
    }
    EXPECT_EQ(offsets, expected) << c.name;
    vm_scan_close(s);
  }
  /* too long for the buffer: nothing taken, *length -1, and the token still there */
  VmScanner* s = vm_scan_open(heap, group, u"abcdef 12");
  WCHAR small[4];
  int32_t length = 0;
  EXPECT_EQ(vm_scan_take_text(s, VM_TOK_IDENT, small, 4, &length), VM_TOK_IDENT);
  EXPECT_EQ(length, -1);
  EXPECT_EQ(vm_scan_offset(s), 0);
  EXPECT_EQ(next(s), "IDENT(abcdef)");
  EXPECT_EQ(vm_scan_take_text(s, VM_TOK_INT, small, 4, &length), VM_TOK_INT);
  EXPECT_EQ(printable(small, length), "12");
  EXPECT_EQ(vm_scan_take_text(nullptr, VM_TOK_INT, small, 4, &length), VM_TOK_ERROR);
  vm_scan_close(s);
}

/* A keyword set for the matcher: "height" 1, "font.face" 2, "x" 3, matched ignoring ASCII
 * case; it notes the width of the units it was given. */
struct TestKeywords {
  int calls = 0;
  int last_wide = -1;
};

int32_t match_test_keyword(const void* set, const void* units, int32_t length, int wide) {
  TestKeywords* k = const_cast<TestKeywords*>(static_cast<const TestKeywords*>(set));
  k->calls++;
  k->last_wide = wide;
  std::string name;
  for (int32_t i = 0; i < length; i++) {
    uint32_t c = wide ? static_cast<const WCHAR*>(units)[i] : static_cast<const uint8_t*>(units)[i];
    if (c >= 0x80) return -1;
    name += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return name == "height" ? 1 : name == "font.face" ? 2 : name == "x" ? 3 : -1;
}

/* vm_scan_take_keyword over UTF-16 and UTF-8: what it answers, where the text stands after
 * it (offset, line, column, the next token) and that no block is made. A name that is no
 * keyword, or another kind of token, waits looked at exactly as a peek leaves it. */
TEST_F(Scanner, TakeKeywordFindsNamesWhereTheyStand) {
  const struct {
    const char* text;
    int equals;
    int32_t code;
    int32_t offset;      /* vm_scan_offset after the call */
    const char* next;    /* the token then taken */
  } cases[] = {
      {"height=1", 1, 1, 7, "INT(1)"},
      {"  HEIGHT \n = 1", 1, 1, 12, "INT(1)"},
      {"Font.Face=\"a\"", 1, 2, 10, "STRING(a)"},
      {"x=", 1, 3, 2, "END()"},
      {"height 1", 1, -2, 6, "INT(1)"},           /* no "=": the name stays taken */
      {"height==", 1, 1, 7, "PUNCT(=)"},
      {"height 1", 0, 1, 6, "INT(1)"},
      {"width=1", 1, -1, 0, "IDENT(width)"},       /* no keyword: nothing taken */
      {"heights=1", 1, -1, 0, "IDENT(heights)"},
      {"font=1", 1, -1, 0, "IDENT(font)"},
      {"1=height", 1, -1, 0, "INT(1)"},
      {"\"height\"=1", 1, -1, 0, "STRING(height)"},
      {"(height)", 1, -1, 0, "LPAREN(()"},
      {"", 1, -1, 0, "END()"},
      {"h\xC3\xA9ight=1", 1, -1, 0, "IDENT(h\\u00E9ight)"},
  };
  for (const auto& c : cases) {
    std::u16string wide = converted(c.text);
    for (int utf8 = 0; utf8 < 2; utf8++) {
      SCOPED_TRACE(std::string(c.text) + (utf8 ? " (UTF-8)" : " (UTF-16)"));
      VmScanner* s = utf8 ? vm_scan_open_utf8(heap, group, c.text, (int32_t)strlen(c.text))
                          : vm_scan_open_counted(heap, group, wide.c_str(), (int32_t)wide.size());
      VmScanner* peeked = utf8 ? vm_scan_open_utf8(heap, group, c.text, (int32_t)strlen(c.text))
                               : vm_scan_open_counted(heap, group, wide.c_str(), (int32_t)wide.size());
      TestKeywords keywords;
      size_t blocks = vm_heap_live_blocks(heap);
      EXPECT_EQ(vm_scan_take_keyword(s, match_test_keyword, &keywords, c.equals), c.code);
      EXPECT_EQ(vm_heap_live_blocks(heap), blocks) << "a block made";
      EXPECT_EQ(vm_scan_offset(s), c.offset);
      if (c.code == -1) {   /* looked at as a peek looks */
        WCHAR buffer[32];
        int32_t length;
        vm_scan_peek_text(peeked, buffer, 32, &length);
        EXPECT_EQ(vm_scan_line(s), vm_scan_line(peeked));
        EXPECT_EQ(vm_scan_column(s), vm_scan_column(peeked));
      }
      if (keywords.calls) {
        EXPECT_EQ(keywords.last_wide, utf8 && !strchr(c.text, '\xC3') ? 0 : 1);
      }
      EXPECT_EQ(next(s), c.next);
      vm_scan_close(s);
      vm_scan_close(peeked);
    }
  }
}

/* A keyword given back, or looked at as a token by a peek, is matched from its token. */
TEST_F(Scanner, TakeKeywordOfATokenWaiting) {
  VmScanner* s = vm_scan_open(heap, group, u"x height = 5 y");
  TestKeywords keywords;
  VmToken* x = vm_scan_take(s, VM_TOK_IDENT);
  vm_scan_unget(s, x, VM_TOK_IDENT);
  EXPECT_EQ(vm_scan_take_keyword(s, match_test_keyword, &keywords, 0), 3);
  EXPECT_EQ(vm_scan_peek(s), VM_TOK_IDENT);   /* "height" made as a token */
  EXPECT_EQ(vm_scan_take_keyword(s, match_test_keyword, &keywords, 1), 1);
  EXPECT_EQ(keywords.last_wide, 1);
  EXPECT_EQ(next(s), "INT(5)");
  EXPECT_EQ(vm_scan_take_keyword(s, match_test_keyword, &keywords, 1), -1);
  EXPECT_EQ(next(s), "IDENT(y)");
  EXPECT_EQ(vm_scan_take_keyword(nullptr, match_test_keyword, &keywords, 1), -1);
  vm_scan_close(s);
}

}  // namespace

namespace {

/* Names and strings of every length up to 40 ended by each kind of unit, at the end of the
 * text and before more, read from counted UTF-16 and UTF-8 texts (where runs are measured a
 * block at a time) give what a text read to its zero gives (unit by unit): the same tokens,
 * texts looked at, lines and columns. The ends include units that pack to 0xFF or 0 in a
 * block (U+00FF, U+0100, U+FF01). */
TEST_F(Scanner, RunsMeasuredInBlocksEndWhereTheUnitsDo) {
  const char* const ends[] = {"",   " ",  ".",  ".b", "..", "$",  "_",  "0",  "9",  "Z",  "z",
                              "@",  "[",  "`",  "{",  "/",  ":",  "-",  "'",  "\"", "~x", "~",
                              "\n", "\r\n", "\r", "\xC3\xA9", "\xC3\xBF", "\xC4\x80", "\xEF\xBC\x81",
                              "\xF0\x9F\x98\x80", "\x7F"};
  for (int length = 0; length <= 40; length++) {
    for (const char* end : ends) {
      std::string run(static_cast<size_t>(length), 'k');
      for (size_t i = 0; i < run.size(); i += 7) run[i] = "aZ_$9mQ"[i % 7];
      const std::string texts[] = {
          "a" + run + end,
          "a" + run + end + "c = 1",
          "x=\"" + run + end + "\" y",
          "x='" + run + end,
          "f(\"" + run + "\", '" + run + end + "')",
      };
      for (const std::string& bytes : texts) {
        std::u16string wide = converted(bytes);
        std::string name = std::to_string(length) + " [" + printable(wide.c_str(), (int32_t)wide.size()) + "]";
        VmScanner* plain = vm_scan_open(heap, group, wide.c_str());
        VmScanner* counted = vm_scan_open_counted(heap, group, wide.c_str(), (int32_t)wide.size());
        VmScanner* utf8 = vm_scan_open_utf8(heap, group, bytes.c_str(), (int32_t)bytes.size());
        std::string expected = trace(heap, plain);
        EXPECT_EQ(trace(heap, counted), expected) << name;
        EXPECT_EQ(trace(heap, utf8), expected) << name;
        vm_scan_close(plain);
        vm_scan_close(counted);
        vm_scan_close(utf8);
      }
    }
  }
}

/* A token given back finds its place while it is among the last sixteen consumed, whatever
 * took the others (takes that make no token included); past them it stands where reading
 * stopped. */
TEST_F(Scanner, UngetFindsThePlaceOfTheLastSixteenConsumed) {
  for (int after : {0, 1, 15, 16, 17, 40}) {
    std::u16string text = u"first";
    for (int i = 0; i < after; i++) text += u" , w";
    VmScanner* s = vm_scan_open(heap, group, text.c_str());
    VmToken* first = vm_scan_take(s, VM_TOK_IDENT);
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < after; i++) {
      WCHAR buffer[8];
      int32_t length;
      if (i % 2) EXPECT_EQ(vm_scan_take_text(s, VM_TOK_PUNCT, buffer, 8, &length), VM_TOK_PUNCT);
      else EXPECT_EQ(vm_scan_accept_text(s, VM_TOK_PUNCT, u","), 1);
      if (i % 2) EXPECT_EQ(vm_scan_take_text(s, VM_TOK_IDENT, buffer, 8, &length), VM_TOK_IDENT);
      else EXPECT_EQ(vm_scan_accept(s, VM_TOK_IDENT), 1);
    }
    int32_t end = vm_scan_offset(s);
    vm_scan_unget(s, first, VM_TOK_IDENT);
    EXPECT_EQ(vm_scan_offset(s), 2 * after < 16 ? 0 : end) << after;
    EXPECT_EQ(next(s), "IDENT(first)");
    vm_scan_close(s);
  }
}

/* match_test_keyword with the codes asking for a value of one kind (none: -1). */
struct ValuedKeywords {
  TestKeywords keywords;
  int value_kind;
};

int32_t match_valued_keyword(const void* set, const void* units, int32_t length, int wide) {
  const ValuedKeywords* v = static_cast<const ValuedKeywords*>(set);
  int32_t code = match_test_keyword(&v->keywords, units, length, wide);
  return code >= 0 && v->value_kind >= 0 ? code + VM_KEYWORD_VALUE(v->value_kind) : code;
}

/* vm_scan_take_keyword_value reads what vm_scan_take_keyword with its "=" and then
 * vm_scan_take_text of the kind asked for read, and leaves the text where they leave it
 * (offset, line, column, the next token), for plain values and for every shape near them
 * that the one-pass reading must leave to the general way; vm_scan_untake_value then
 * stands where vm_scan_take_keyword alone stands. UTF-16 and UTF-8, two decimal separators. */
TEST_F(Scanner, KeywordValueReadsAsKeywordThenValue) {
  const std::string long_text(300, 'a');
  const std::string texts[] = {
      "height=\"abc\" x=1", "height = \"abc\")", "  height  =  'a\"b' x", "height=\"a~nb\" x",
      "height=\"a\nb\" x", "height=\n\"abc\"", "height=\t12 x", "height=12)", "height=12", "height=12.5 x",
      "height=12,5 x", "height=2024-01-02 x", "height=2024-01-02 10:00 x", "height=12:30 x",
      "height=12e3 x", "height=12abc x", "height=abc x", "height=trailer.1 x", "height=header[2] x",
      "height=-5 x", "height=(\"x\") y", "height=\"h\xC3\xA9llo\" x", "height=h\xC3\xA9 x",
      "height=\"abc", "height=\"\" x", "Font.Face=\"Arial\" x", "height x", "width=\"1\" x",
      "height=\"" + long_text + "\" x", "height=" + long_text + " x", "height=\"ab'c\" x",
      "height\r\n=\r\n5 x", "height=#12 x", "x=\"12345678901234567890\" height=1",
      "height=\"" + std::string(15, 'a') + "\" x", "height=\"" + std::string(16, 'a') + "\" x",
      "height=\"" + std::string(17, 'a') + "\" x", "height=\"a\xC4\x80" "b\" x", "height=\"a\xEF\xBC\xA1" "b\" x",
      "height=ab\xEF\xBC\xA1 x", "height=ab\xC4\x80 x", "height\xC3\xA9=1 x", "height.=1 x", "height..x=1",
      "font.face.=\"a\"", "font.face.b=1", "height=abcdefghijklmnop x", "height=abcdefghijklmno. x",
      "height=abcdefghijklmno.p x", "height=abc. x", "height=\"a\x01b\" x", "height\xEF\xBC\xA1=1 x",
      ")", " ) x", "   )", "\t) x", "\n)", "), x", "x)",
  };
  const int kinds[] = {VM_TOK_STRING, VM_TOK_INT, VM_TOK_IDENT, -1};
  /* each text also with more text after it, so that the reads of sixteen units at a time
     lie inside it */
  std::vector<std::string> all;
  for (const std::string& text : texts) {
    all.push_back(text);
    all.push_back(text + " y y y y y y y y y y");
  }
  for (const std::string& text : all) {
    std::u16string wide = converted(text.c_str());
    for (int kind : kinds) {
      for (WCHAR decimal : {u'.', u','}) {
        for (int utf8 = 0; utf8 < 2; utf8++) {
          SCOPED_TRACE(text + " kind " + std::to_string(kind) + (decimal == u',' ? " comma" : "") +
                       (utf8 ? " (UTF-8)" : " (UTF-16)"));
          auto open = [&] {
            VmScanner* s = utf8 ? vm_scan_open_utf8(heap, group, text.c_str(), (int32_t)text.size())
                                : vm_scan_open_counted(heap, group, wide.c_str(), (int32_t)wide.size());
            vm_scan_set_decimal(s, decimal);
            return s;
          };
          VmScanner* one = open();
          VmScanner* two = open();
          VmScanner* name_only = open();
          ValuedKeywords set{{}, kind};
          VmKeywordValue value;
          int32_t code = vm_scan_take_keyword_value(one, match_valued_keyword, &set, &value);
          int32_t expected = vm_scan_take_keyword(two, match_test_keyword, &set.keywords, 1);
          /* a ")" after nothing but spaces is told apart from any other token not taken */
          size_t first = text.find_first_not_of(' ');
          bool closing = first != std::string::npos && text[first] == ')';
          EXPECT_EQ(code, closing ? -3 : expected);
          if (closing) {
            EXPECT_EQ(expected, -1);
          }
          EXPECT_EQ(vm_scan_take_keyword(name_only, match_test_keyword, &set.keywords, 1), expected);
          WCHAR buffer[VM_KEYWORD_VALUE_SIZE];
          int32_t length = -1;
          bool taken = expected >= 0 && kind >= 0 &&
                       vm_scan_take_text(two, kind, buffer, VM_KEYWORD_VALUE_SIZE, &length) == kind &&
                       length >= 0;
          EXPECT_EQ(value.kind, taken ? kind : -1);
          if (taken) {
            EXPECT_EQ(value.length, length);
            EXPECT_EQ(printable(value.text, value.length), printable(buffer, length));
            EXPECT_EQ(value.text[value.length], 0);
          }
          EXPECT_EQ(vm_scan_offset(one), vm_scan_offset(two));
          EXPECT_EQ(vm_scan_line(one), vm_scan_line(two));
          EXPECT_EQ(vm_scan_column(one), vm_scan_column(two));
          if (code >= 0) {
            /* given back: where the keyword and its "=" alone leave the text */
            vm_scan_untake_value(one);
            EXPECT_EQ(vm_scan_offset(one), vm_scan_offset(name_only));
            EXPECT_EQ(vm_scan_line(one), vm_scan_line(name_only));
            EXPECT_EQ(vm_scan_column(one), vm_scan_column(name_only));
            EXPECT_EQ(next(one), next(name_only));
          } else {
            EXPECT_EQ(next(one), next(two));
          }
          vm_scan_close(one);
          vm_scan_close(two);
          vm_scan_close(name_only);
        }
      }
    }
  }
}

/* Giving a value back does nothing once the scanner read on, or without a value read. */
TEST_F(Scanner, UntakeValueOnlyRightAfterTheValue) {
  VmScanner* s = vm_scan_open(heap, group, u"height=\"a\" x=5 y");
  ValuedKeywords set{{}, VM_TOK_STRING};
  VmKeywordValue value;
  vm_scan_untake_value(s);
  EXPECT_EQ(vm_scan_offset(s), 0);
  EXPECT_EQ(vm_scan_take_keyword_value(s, match_valued_keyword, &set, &value), 1);
  EXPECT_EQ(printable(value.text, value.length), "a");
  EXPECT_EQ(vm_scan_take_keyword(s, match_test_keyword, &set.keywords, 1), 3);
  vm_scan_untake_value(s);
  EXPECT_EQ(next(s), "INT(5)");
  EXPECT_EQ(vm_scan_take_keyword_value(nullptr, match_valued_keyword, &set, &value), -1);
  EXPECT_EQ(value.kind, -1);
  vm_scan_untake_value(nullptr);
  vm_scan_close(s);
}

/* vm_scan_punct_next tells from the first unit whether a punctuation token may come, reads
 * no token (what follows reads as from a fresh scanner, the offset stays) and answers a
 * token waiting by its kind. UTF-16 and UTF-8. */
TEST_F(Scanner, PunctNextLooksAtTheFirstUnitOnly) {
  const struct {
    const char* text;
    int may_be_punct;
  } cases[] = {
      {"x", 0},     {"  )", 0},  {"\r\n 12", 0}, {"'a'", 0},  {".5", 0},   {". x", 0},
      {"(", 0},     {"", 0},     {"   ", 0},     {"\xC3\xA9t\xC3\xA9", 0}, {"[1]", 1},
      {", x", 1},   {"<= 1", 1}, {"#3", 1},      {"#", 1},    {"$a", 1},   {"-5", 1},
  };
  for (const auto& c : cases) {
    std::u16string wide = converted(c.text);
    for (int utf8 = 0; utf8 < 2; utf8++) {
      SCOPED_TRACE(std::string(c.text) + (utf8 ? " (UTF-8)" : " (UTF-16)"));
      auto open = [&] {
        return utf8 ? vm_scan_open_utf8(heap, group, c.text, (int32_t)strlen(c.text))
                    : vm_scan_open_counted(heap, group, wide.c_str(), (int32_t)wide.size());
      };
      VmScanner* s = open();
      VmScanner* fresh = open();
      EXPECT_EQ(vm_scan_punct_next(s), c.may_be_punct);
      EXPECT_EQ(vm_scan_offset(s), 0);
      std::string first = next(fresh);
      EXPECT_EQ(next(s), first);
      if (first.rfind("PUNCT", 0) == 0) {
        EXPECT_EQ(c.may_be_punct, 1);
      }
      vm_scan_close(s);
      vm_scan_close(fresh);
      /* a token looked at answers by its kind */
      s = open();
      int kind = vm_scan_peek(s);
      EXPECT_EQ(vm_scan_punct_next(s), kind == VM_TOK_PUNCT ? 1 : 0);
      vm_scan_close(s);
    }
  }
  EXPECT_EQ(vm_scan_punct_next(nullptr), 0);
}

/* vm_scan_at_end answers what a peek's kind says (the oracle: a peek on a scanner of its
 * own), reads no token (what follows reads as from a fresh scanner) and leaves the line and
 * column where the peek leaves them at the end; a token waiting answers by its kind, and a
 * zero inside a counted text is no end. UTF-16 and UTF-8. */
TEST_F(Scanner, AtEndReadsNoToken) {
  const std::string texts[] = {"", "   ", "\r\n\r\n  \t", "x", "  \r\nx y", ")", "'a'",
                               "\xC3\xA9", std::string("\0x", 2), std::string(" \0", 2)};
  for (const std::string& text : texts) {
    std::u16string wide = converted(text);
    for (int utf8 = 0; utf8 < 2; utf8++) {
      SCOPED_TRACE(printable(wide.c_str(), (int32_t)wide.size()) + (utf8 ? " (UTF-8)" : " (UTF-16)"));
      auto open = [&] {
        return utf8 ? vm_scan_open_utf8(heap, group, text.c_str(), (int32_t)text.size())
                    : vm_scan_open_counted(heap, group, wide.c_str(), (int32_t)wide.size());
      };
      VmScanner* s = open();
      VmScanner* peeked = open();
      VmScanner* fresh = open();
      WCHAR unused[1];
      int32_t length;
      int kind = vm_scan_peek_text(peeked, unused, 1, &length);
      int end = vm_scan_at_end(s);
      EXPECT_EQ(end, kind == VM_TOK_END ? 1 : 0);
      EXPECT_EQ(vm_scan_offset(s), 0);
      if (end) {
        EXPECT_EQ(vm_scan_line(s), vm_scan_line(peeked));
        EXPECT_EQ(vm_scan_column(s), vm_scan_column(peeked));
      }
      EXPECT_EQ(next(s), next(fresh));
      /* a token looked at answers by its kind */
      EXPECT_EQ(vm_scan_at_end(peeked), end);
      vm_scan_close(s);
      vm_scan_close(peeked);
      vm_scan_close(fresh);
    }
  }
  EXPECT_EQ(vm_scan_at_end(nullptr), 0);
}

/* A value read in one pass on a later line gives back to the place after its "=" there. */
TEST_F(Scanner, UntakePlainValueOnALaterLine) {
  VmScanner* s = vm_scan_open(heap, group, u"x=1\n  height=\"ab\" y");
  ValuedKeywords set{{}, VM_TOK_STRING};
  VmKeywordValue value;
  EXPECT_EQ(next(s), "IDENT(x)");
  EXPECT_EQ(next(s), "PUNCT(=)");
  EXPECT_EQ(next(s), "INT(1)");
  EXPECT_EQ(vm_scan_punct_next(s), 0);  /* passes the line break: the plain way starts there */
  EXPECT_EQ(vm_scan_take_keyword_value(s, match_valued_keyword, &set, &value), 1);
  EXPECT_EQ(printable(value.text, value.length), "ab");
  EXPECT_EQ(vm_scan_offset(s), 17);
  vm_scan_untake_value(s);
  EXPECT_EQ(vm_scan_offset(s), 13);
  EXPECT_EQ(vm_scan_line(s), 2);
  EXPECT_EQ(vm_scan_column(s), 10);
  EXPECT_EQ(next(s), "STRING(ab)");
  EXPECT_EQ(next(s), "IDENT(y)");
  vm_scan_close(s);
}

}  // namespace
