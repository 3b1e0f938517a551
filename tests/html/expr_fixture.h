/* expr_fixture.h - expressions evaluated by the engine and by their JavaScript functions:
 * a Gridform with a column of each kind, rows that hold ordinary values, nulls and edge
 * values, a table of expressions over the kinds the translator handles, and the two sides'
 * results in one text form. Shared by the Node test and the browser page program. */
#ifndef QX_TEST_HTML_EXPR_FIXTURE_H
#define QX_TEST_HTML_EXPR_FIXTURE_H

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "data/data.h"
#include "data/records.h"
#include "expr/expr.h"
#include "html/clientscript.h"
#include "html/flow_target.h"
#include "model/codes.h"
#include "support/text.h"
#include "syntax/syntax.h"

const char16_t* const kExprDefinition =
    u"release 9;\n"
    u"gridform(units=1 processing=0)\n"
    u"header(height=0)\n"
    u"detail(height=40)\n"
    u"summary(height=0)\n"
    u"footer(height=0)\n"
    u"table(column=(type=number name=n dbname=\"n\")\n"
    u" column=(type=char(40) name=s dbname=\"s\")\n"
    u" column=(type=date name=d dbname=\"d\")\n"
    u" column=(type=time name=t dbname=\"t\")\n"
    u" column=(type=datetime name=dt dbname=\"dt\")\n"
    u" column=(type=long name=l dbname=\"l\")\n"
    u" column=(type=number name=m dbname=\"m\"))\n"
    u"column(band=detail id=1 name=n x=\"1\" y=\"1\" width=\"50\" height=\"16\")\n"
    u"column(band=detail id=2 name=s x=\"60\" y=\"1\" width=\"50\" height=\"16\")\n"
    u"compute(band=detail name=twice expression=\"n * 2\" x=\"120\" y=\"1\" width=\"50\" height=\"16\")\n";

/* One row of values: number, text, date (y, m, d), time (h, n, s, us), datetime, long,
 * second number; has_x false makes the item null. */
struct ExprRow {
  bool has_n;
  double n;
  const char16_t* s;                      /* NULL: null */
  bool has_d;
  int y, mo, da;
  bool has_t;
  int h, mi, se, us;
  bool has_l;
  int32_t l;
  bool has_m;
  double m;
  uint16_t status;                        /* GF_ROW_NEW, GF_ROW_MODIFIED */
};

inline std::vector<ExprRow> expr_rows() {
  return {
      {true, 12.5, u"abcabc", true, 2024, 3, 5, true, 13, 45, 30, 250000, true, 7, true, 4, 0},
      {false, 0, nullptr, false, 0, 0, 0, false, 0, 0, 0, 0, false, 0, false, 0, GF_ROW_MODIFIED},
      {true, -2.675, u"", true, 2000, 1, 31, true, 0, 0, 0, 0, true, -3, true, 0, GF_ROW_NEW},
      {true, 0, u"  Mixed Case b ", true, 2024, 2, 29, true, 23, 59, 59, 999999, true, 100000, true, -1.5,
       GF_ROW_NEW | GF_ROW_MODIFIED},
  };
}

struct ExprCase {
  const char16_t* text;
  int kind;                               /* GF_ATTR_BOOL, NUMBER, STRING, DATE, TIME, DATETIME */
  bool browser;                           /* also checked in Chromium */
};

inline std::vector<ExprCase> expr_cases() {
  const int B = GF_ATTR_BOOL, N = GF_ATTR_NUMBER, S = GF_ATTR_STRING, D = GF_ATTR_DATE, T = GF_ATTR_TIME,
            X = GF_ATTR_DATETIME;
  return {
      /* arithmetic, nulls and division by zero */
      {u"n", N, true}, {u"n * 2 + m", N, true}, {u"-n", N, false}, {u"n - m / 2", N, false},
      {u"n / m", N, true}, {u"m ^ 2", N, false}, {u"n ^ 0.5", N, false}, {u"mod(l, 3)", N, false},
      /* number functions */
      {u"abs(n)", N, false}, {u"ceiling(n)", N, false}, {u"int(n)", N, false}, {u"round(n, 2)", N, true},
      {u"round(n, 0)", N, false}, {u"truncate(n, 1)", N, false}, {u"sign(m)", N, false},
      {u"sqrt(m)", N, true}, {u"fact(m)", N, true}, {u"pi(2)", N, false}, {u"cos(n)", N, false},
      {u"exp(m)", N, false}, {u"log(l)", N, false}, {u"logten(l)", N, false}, {u"rgb(l, 300, 2)", N, false},
      {u"number(s)", N, false}, {u"number('  12.5e1x')", N, false}, {u"long('42')", N, false},
      {u"long('4.2')", N, false}, {u"integer('70000')", N, false}, {u"real('x')", N, false},
      {u"len(s)", N, true}, {u"asc(s)", N, true}, {u"pos(s, 'b')", N, true}, {u"pos(s, '')", N, true},
      {u"pos(s, 'b', 3)", N, false}, {u"lastpos(s, 'b')", N, false}, {u"lastpos(s, 'bc', 4)", N, true},
      {u"day(d)", N, false}, {u"month(d)", N, true}, {u"year(dt)", N, false}, {u"hour(t)", N, false},
      {u"minute(dt)", N, false}, {u"second(t)", N, false}, {u"daynumber(d)", N, false},
      {u"daysafter(d, date(2024, 12, 25))", N, false}, {u"secondsafter(t, time('23:59:59'))", N, false},
      {u"getrow()", N, true}, {u"rowcount()", N, true}, {u"if(n > 1, n, m)", N, true},
      {u"if(isnull(n), 0, l)", N, false}, {u"twice + 1", N, true},
      /* texts */
      {u"s", S, true}, {u"s + 'x'", S, true}, {u"s + string(n)", S, false}, {u"upper(s)", S, false},
      {u"left(s, 2)", S, false}, {u"right(s, 2)", S, false}, {u"mid(s, 2, 3)", S, true}, {u"mid(s, 3)", S, false},
      {u"replace(s, 2, 1, 'Z')", S, false}, {u"fill(s, 7)", S, false}, {u"space(2) + 'x'", S, false},
      {u"trim(s)", S, false}, {u"lefttrim(s)", S, false}, {u"righttrim(s)", S, false}, {u"wordcap(s)", S, true},
      {u"char(65)", S, false}, {u"char(l)", S, false}, {u"dayname(d)", S, false},
      {u"string(n, '#,##0.00')", S, true}, {u"string(n, '0.0;(0.0);zero;none')", S, false},
      {u"string(d, 'dd mmm yyyy')", S, true}, {u"string(dt, 'yyyy-mm-dd hh:mm')", S, false},
      {u"string(s, '(@@@)')", S, false}, {u"string(t)", S, false}, {u"if(len(s) > 3, s, 'short')", S, false},
      {u"'quote \" and </script> and \\\\'", S, true},
      /* case mapping unit by unit (no expansion of a sharp s), numbers near 1e21 as text */
      {u"upper('\u00c4\u00d6\u00dc \u00dftra\u00dfe')", S, true}, {u"wordcap('\u00dftra\u00dfe \u00f6l')", S, true},
      {u"lower('\u0130SS')", S, false}, {u"string(n * 1e19)", S, true}, {u"string(n * 1e20)", S, true},
      {u"string(-n * 1e20)", S, false}, {u"string(n * 8e19, '[general]')", S, false},
      {u"long('2147483648')", N, false}, {u"long('-2147483648')", N, false},
      /* the three display-format interpreters against the engine's formatter */
      {u"string(n, '0')", S, false}, {u"string(n, '#,##0.###')", S, false}, {u"string(m, '0.00%')", S, false},
      {u"string(n, '0.00e+00')", S, false}, {u"string(n, '##0.0E-0')", S, false},
      {u"string(l, '(###) ###-####')", S, false}, {u"string(n, '.00')", S, false}, {u"string(m, '#.##')", S, false},
      {u"string(n, '$#,##0.00;($#,##0.00)')", S, false}, {u"string(n, '[currency]')", S, true},
      {u"string(n, '[general]')", S, false}, {u"string(l * 1000000, '#,##0')", S, false},
      {u"string(m, '0;-0;zero')", S, false}, {u"string(n, '\"n=\"0.0')", S, false},
      {u"string(n / 3, '0.000000000000')", S, false}, {u"string(l, '00000')", S, false},
      {u"string(d, 'mm/dd/yy')", S, false}, {u"string(d, 'mmmm d, yyyy')", S, false},
      {u"string(d, 'ddd dd-mmm-yy')", S, false}, {u"string(dt, 'h:mm am/pm')", S, true},
      {u"string(dt, 'hh:mm:ss.ffffff')", S, false}, {u"string(dt, 'yyyy-mm-dd hh:mm:ss.fff')", S, false},
      {u"string(d, '[longdate]')", S, false}, {u"string(t, '[time]')", S, false}, {u"string(dt, '[general]')", S, false},
      {u"string(t, 'h:mm:ss A/P')", S, false}, {u"string(dt, 'dddd \"at\" hh:nn')", S, false},
      {u"string(s, '@@-@@')", S, false}, {u"string(s, '\"<\"@\">\"')", S, false}, {u"string(s, '[general]!')", S, false},
      /* dates and times */
      {u"d", D, true}, {u"relativedate(d, 30)", D, false}, {u"date(2002, 3, 1)", D, true},
      {u"date(2002, 2, 30)", D, false}, {u"date('2024-02-29')", D, false}, {u"date(dt)", D, false},
      {u"relativetime(t, 3600)", T, false}, {u"time('12:30:05')", T, false}, {u"time(dt)", T, false},
      {u"datetime(d, t)", X, false}, {u"dt", X, false},
      /* comparisons, predicates and logic */
      {u"n > m", B, true}, {u"n = 12.5", B, false}, {u"s = 'abcabc'", B, true}, {u"s < 'b'", B, false},
      {u"s >= ''", B, false}, {u"d < date(2024, 3, 1)", B, true}, {u"t >= time('13:00:00')", B, false},
      {u"dt <> datetime(d, t)", B, false}, {u"n > 1 and m < 5", B, false}, {u"n > 1 or isnull(n)", B, true},
      {u"not (n > 1)", B, false}, {u"n between 0 and 13", B, false}, {u"s between 'a' and 'b'", B, false},
      {u"d between date(2024, 1, 1) and date(2024, 12, 31)", B, false}, {u"l in (7, -3, 9)", B, true},
      {u"s in ('abcabc', '')", B, false}, {u"isnull(s)", B, true}, {u"isnull(d)", B, false},
      {u"isnumber(s)", B, false}, {u"isdate('2024-02-30')", B, false}, {u"istime('25:00')", B, false},
      {u"s like 'a%c'", B, true}, {u"s like '_bc%'", B, false}, {u"isrowmodified()", B, true},
      {u"isrownew()", B, true},
      /* MATCH in the engine's pattern language: a search unless anchored, sets, repeats, what a
         browser's RegExp reads otherwise (groups, braces, \\w, $ and ^ inside, ] first in a set)
         and patterns the engine refuses */
      {u"match(s, 'bc')", B, true}, {u"match(s, '^abc')", B, false}, {u"match(s, 'b $')", B, false},
      {u"match(s, '^a.*c$')", B, true}, {u"match(s, '[a-c]+$')", B, false}, {u"match(s, '[^a-z ]')", B, true},
      {u"match(s, '^ *[A-Z]')", B, false}, {u"match(s, 'x?ab+c')", B, false}, {u"match(s, 'b*')", B, true},
      {u"match(s, '')", B, false}, {u"match(s, '.')", B, false}, {u"match(s, 'c^a')", B, false},
      {u"match(s, 'a$b')", B, false}, {u"match(s, '(a|x)')", B, true}, {u"match(s, 'ab{1}')", B, false},
      {u"match(s, '\\w')", B, true}, {u"match(s, '[]a]')", B, true}, {u"match(s, '[a-]')", B, false},
      {u"match(s, '\\.')", B, false}, {u"match(s, 'a**')", B, true}, {u"match(s, '[z-a]')", B, true},
      {u"match(s, '[ab')", B, false}, {u"match(s, '*a')", B, false}, {u"match(s, '^+')", B, false},
      {u"match(s, 'a\\')", B, false}, {u"match('abc', s)", B, false},
  };
}

/* Answers fixed beside the comparison with the engine, for the edges where the two sides
 * once agreed on a wrong answer or differed: (case text, row, the answer's text form). */
struct ExprFixedAnswer {
  const char16_t* text;
  int32_t row;
  const char* answer;
};
inline std::vector<ExprFixedAnswer> expr_fixed_answers() {
  return {
      {u"upper('\u00c4\u00d6\u00dc \u00dftra\u00dfe')", 0, "S:196,214,220,32,223,84,82,65,223,69,"},
      {u"wordcap('\u00dftra\u00dfe \u00f6l')", 0, "S:223,116,114,97,223,101,32,214,108,"},
      {u"string(n * 1e20)", 0, "S:49,46,50,53,101,43,50,49,"},                    /* 1.25e+21 */
      {u"string(n * 1e19)", 0, "S:49,46,50,53,101,43,50,48,"},                    /* 1.25e+20 */
      {u"long('2147483648')", 0, "N:0"},                                          /* out of range */
      {u"long('-2147483648')", 0, "N:-2147483648"},
      {u"l in (7, -3, 9)", 1, "B:0"},                                             /* l null */
      {u"n > m", 1, "B:0"},                                                       /* n null */
      /* MATCH: the engine's pattern language, not a browser's regular expressions */
      {u"match(s, '^a.*c$')", 0, "B:1"},
      {u"match(s, '(a|x)')", 0, "B:0"},                                           /* no groups */
      {u"match(s, '\\w')", 0, "B:0"},                                             /* the letter w */
      {u"match(s, '[]a]')", 0, "B:1"},                                            /* ] first in a set */
      {u"match(s, 'c^a')", 0, "B:0"},                                             /* ^ not first */
      {u"match(s, 'a**')", 0, "B:0"},                                             /* refused */
      {u"match(s, '[z-a]')", 0, "B:0"},                                           /* refused */
      {u"match(s, 'b*')", 2, "B:1"},                                              /* "" */
      {u"match(s, 'b $')", 3, "B:1"},
      {u"match(s, '[^a-z ]')", 3, "B:1"},
      {u"match(s, '')", 1, "B:0"},                                                /* s null */
  };
}

/* The control with the rows of expr_rows, quiet. NULL when the definition does not compile. */
inline GFControl* expr_control() {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(kExprDefinition, error, nullptr);
  if (!control) return nullptr;
  control->flags_b |= GF_FB_QUIET;
  int32_t r = 0;
  for (const ExprRow& row : expr_rows()) {
    GFDateTime d{}, t{}, dt{};
    d.year = (int16_t)(row.y - 1900), d.month = (uint8_t)(row.mo - 1), d.day = (uint8_t)row.da, d.hour = GF_NO_TIME;
    t.year = GF_NO_DATE, t.hour = (uint8_t)row.h, t.minute = (uint8_t)row.mi, t.second = (uint8_t)row.se;
    t.microseconds = row.us;
    dt = d;
    dt.hour = t.hour, dt.minute = t.minute, dt.second = t.second, dt.microseconds = t.microseconds;
    const void* values[7] = {row.has_n ? &row.n : nullptr, row.s, row.has_d ? &d : nullptr, row.has_t ? &t : nullptr,
                             row.has_d && row.has_t ? &dt : nullptr, row.has_l ? &row.l : nullptr,
                             row.has_m ? &row.m : nullptr};
    for (int c = 0; c < 7; c++)
      if (gfRowStoreCopy(control, r, c + 1, values[c]) != 0) return control;
    control->table->buffers[GF_PRIMARY].rows[r]->header.status = row.status;
    r++;
  }
  return control;
}

/* A result as text: "null", "B:0", "N:<17 digits>", "S:<units as numbers>", "T:y,m,d,h,n,s,us"
 * with "-" for a missing part. */
inline std::string expr_engine_value(GFControl* control, GFAttrValue* root, int32_t row) {
  GFEvalContext ctx = gfEvalRow(control, row);
  const GFExprNode* node = root->expression ? root->expression : root;
  char text[64];
  switch (root->kind) {
    case GF_ATTR_BOOL: return gfEvalBool(node, &ctx) ? "B:1" : "B:0";
    case GF_ATTR_NUMBER: {
      double v = gfEvalNumber(node, &ctx);
      if (v == GF_NULL_NUMBER) return "null";
      if (std::isnan(v)) return "N:nan";
      std::snprintf(text, sizeof text, "N:%.17g", v);
      return text;
    }
    case GF_ATTR_STRING: {
      GFRefString* s = gfEvalString(node, &ctx);
      if (!s) return "null";
      std::string out = "S:";
      for (int32_t i = 0; i < s->length; i++) out += std::to_string((unsigned)s->text[i]) + ",";
      gfRefStringRelease(control, s);
      return out;
    }
    default: {
      GFDateTime v;
      gfEvalDatetime(&v, node, &ctx);
      bool date = v.year != GF_NO_DATE, time = v.hour != GF_NO_TIME;
      if (!date && !time) return "null";
      std::string out = "T:";
      auto part = [&](bool has, long x) { out += has ? std::to_string(x) : std::string("-"); out += ","; };
      part(date, v.year), part(date, v.month), part(date, v.day);
      part(time, v.hour), part(time, v.minute), part(time, v.second), part(time, (long)v.microseconds);
      return out;
    }
  }
}

/* The JavaScript that turns a function's result into the same text form. */
const char* const kExprSerializer =
    "function __text(v, kind) {\n"
    "  if (v === null || v === undefined) return 'null';\n"
    "  if (kind == 'B') return v ? 'B:1' : 'B:0';\n"
    "  if (kind == 'N') { if (v !== v) return 'N:nan'; return 'N:' + __g17(v); }\n"
    "  if (kind == 'S') { var o = 'S:'; for (var i = 0; i < v.length; i++) o += v.charCodeAt(i) + ','; return o; }\n"
    "  var has = function (x) { return x !== undefined && x !== null; };\n"
    "  var d = has(v.year), t = has(v.hour);\n"
    "  var p = function (ok, x) { return (ok ? String(x) : '-') + ','; };\n"
    "  return 'T:' + p(d, v.year) + p(d, v.mon) + p(d, v.day) + p(t, v.hour) + p(t, v.min) + p(t, v.sec) + p(t, v.usec);\n"
    "}\n"
    "function __g17(v) {\n"
    "  if (v == Infinity) return 'inf'; if (v == -Infinity) return '-inf';\n"
    "  return String(v);\n"
    "}\n";

/* The cases' compiled roots (NULL where a case does not compile). */
inline std::vector<GFAttrValue*> expr_roots(GFControl* control, const std::vector<ExprCase>& cases) {
  std::vector<GFAttrValue*> roots;
  for (const ExprCase& c : cases) roots.push_back(gfCompileExpr(control, c.text, c.kind));
  return roots;
}

inline char expr_kind_letter(int kind) {
  return kind == GF_ATTR_BOOL ? 'B' : kind == GF_ATTR_NUMBER ? 'N' : kind == GF_ATTR_STRING ? 'S' : 'T';
}

inline int expr_js_type(int kind) {
  return kind == GF_ATTR_BOOL ? GF_JS_BOOLEAN : kind == GF_ATTR_NUMBER ? GF_JS_NUMBER
         : kind == GF_ATTR_STRING ? GF_JS_STRING : GF_JS_DATETIME;
}

/* The client's script for the cases that are selected: the runtime, the control "htmlgf" with
 * the rows the generator writes, the compute, one function per case (its name, or null when
 * it has none), and __results(), which answers "case row text" lines. */
inline std::string expr_script(GFControl* control, const std::vector<ExprCase>& cases,
                               const std::vector<GFAttrValue*>& roots, const std::vector<bool>& selected,
                               std::vector<bool>* translated) {
  std::u16string script;
  for (const char* file : {"common.js", "date.js", "number.js", "string.js", "functions.js"}) {
    size_t size = 0;
    const char* data = gfHtmlRuntimeFile(file, &size);
    script += widen(std::string(data, size)) + u"\n";
  }
  GFHtmlSettings* settings = new GFHtmlSettings;
  if (gfHtmlSettingsInit(settings, control) != 0) {   /* the page program also uses this, without gtest */
    delete settings;
    return {};
  }
  settings->javaScript40 = 1;
  FlowTarget target(settings);
  target.Attach(control, nullptr);
  script += u"var htmlgf = new HTGF_GridformClass('htmlgf', false);\n";
  int32_t count = control->table->buffers[GF_PRIMARY].count;
  script += u"htmlgf.rowCount = " + widen(std::to_string(count)) + u";\n";
  GFWideText out;
  gfWideBufInit(&out, nullptr);
  for (int32_t r = 0; r < count; r++) target.WriteRowCreation(&out, r);
  GFComputeObject* twice = nullptr;
  for (GFObject* o = control->detail_band->first; o; o = o->next)
    if (o->type == GF_OBJ_COMPUTE) twice = (GFComputeObject*)o;
  std::u16string name;
  target.WriteExprFunction(&out, twice->name, "compute", twice->expression, GF_JS_NUMBER, &name);
  script.append(gfWideBufText(&out), (size_t)out.length);
  script += u"htmlgf.gobs.twice = new HTGF_ComputeGob(htmlgf, 'twice', 0, " + name + u", null, null);\n";
  std::u16string table = u"var __cases = [\n";
  for (size_t i = 0; i < cases.size(); i++) {
    bool made = false;
    if (selected[i] && roots[i]) {
      gfWideBufFree(&out);
      gfWideBufInit(&out, nullptr);
      std::u16string object = u"case" + widen(std::to_string(i));
      target.WriteExprFunction(&out, object.c_str(), "value", roots[i], expr_js_type(cases[i].kind), &name);
      made = name != u"null";
      script.append(gfWideBufText(&out), (size_t)out.length);
    }
    translated->push_back(made);
    table += u"  [" + widen(std::to_string(i)) + u", " + (made ? name : u"null") + u", '" +
             (char16_t)expr_kind_letter(cases[i].kind) + u"'],\n";
  }
  gfWideBufFree(&out);
  script += table + u"];\n";
  script += widen(kExprSerializer);
  script +=
      u"function __results() {\n"
      u"  var lines = [];\n"
      u"  for (var i = 0; i < __cases.length; i++) {\n"
      u"    if (!__cases[i][1]) continue;\n"
      u"    for (var r = 0; r < htmlgf.rowCount; r++) {\n"
      u"      var text;\n"
      u"      try { text = __text(__cases[i][1](new HTGF_ExprContext(htmlgf, r, null)), __cases[i][2]); }\n"
      u"      catch (e) { text = 'error: ' + e.message; }\n"
      u"      lines.push(__cases[i][0] + ' ' + r + ' ' + text);\n"
      u"    }\n"
      u"  }\n"
      u"  return lines.join('\\n');\n"
      u"}\n";
  return narrow(script);
}

/* Whether two result texts agree: numbers within a relative 1e-12 (the mathematical
 * functions of two libraries may differ in the last digit), everything else exactly. */
inline bool expr_same(const std::string& engine, const std::string& client) {
  if (engine == client) return true;
  if (engine.rfind("N:", 0) == 0 && client.rfind("N:", 0) == 0) {
    double a = std::strtod(engine.c_str() + 2, nullptr), b = std::strtod(client.c_str() + 2, nullptr);
    return std::fabs(a - b) <= 1e-12 * std::fmax(std::fabs(a), std::fabs(b));
  }
  return false;
}

#endif
