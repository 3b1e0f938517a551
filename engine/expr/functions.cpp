/* functions.cpp - calls in expressions: the built-in function table and the argument
 * forms each function accepts, aggregates with their range and DISTINCT clauses and the
 * PERCENT rewrites, CASE with its value lists, and calls of registered script functions. */
#include <string.h>

#include <array>

#include "expr/parser.h"
#include "model/model.h"

#define GF_EXTERNAL_NAME_MAX 150          /* characters of an external function name kept */

/* How a function reads its arguments. */
enum Form : uint8_t {
  F_FIXED,          /* the classes of args, in order; after '|' optional (each after a comma) */
  F_HOUR,           /* one time or date */
  F_ISNULL,         /* one expression of any class */
  F_STRING,         /* any class, then an optional string format */
  F_IF,             /* boolean, any, any of one class */
  F_DATE,           /* string | date | number, number, number */
  F_DATETIME,       /* string | date [, time] */
  F_TIME,           /* string | date */
  F_LOOKUPDISPLAY,  /* one column reference */
  F_CROSSTAB,       /* integer [, integer, string literal] */
  F_CASE,           /* CASE ( ... ) */
  F_REFUSED,        /* known names that no form accepts */
  F_GETROW,         /* no arguments; a row offset 0 */
  F_AGGREGATE,      /* one number, range, distinct */
  F_AGGREGATE_ANY,  /* one expression of any class; kind by class */
  F_LARGE_SMALL,    /* returned, sort and rank expressions, range, distinct */
  F_PERCENT,        /* PERCENT rewrite */
  F_CUMPERCENT      /* CUMULATIVEPERCENT rewrite */
};

/* The built-in functions, one line each: F(name, kind, call form, argument classes), the classes
 * for F_FIXED only ('s' string, 'n' number, 'd' date, 't' time; after '|' optional, each after a
 * comma). ORDER: sorted as lstrcmpiW orders the names (checked below). A name that stands for
 * another (CUMAVG, CUMULATIVEAVG) repeats its kind. */
#define GF_EXPR_FUNCTIONS(F) \
  F(u"ABS", GF_EK_ABS, F_FIXED, "n") \
  F(u"ACOS", GF_EK_ACOS, F_FIXED, "n") \
  F(u"ASC", GF_EK_ASC, F_FIXED, "s") \
  F(u"ASIN", GF_EK_ASIN, F_FIXED, "n") \
  F(u"ATAN", GF_EK_ATAN, F_FIXED, "n") \
  F(u"AVG", GF_EK_AVG, F_AGGREGATE, "") \
  F(u"BITMAP", GF_EK_BITMAP, F_FIXED, "s") \
  F(u"CASE", GF_EK_CASE_NUMBER, F_CASE, "") \
  F(u"CEILING", GF_EK_CEILING, F_FIXED, "n") \
  F(u"CHAR", GF_EK_CHAR, F_FIXED, "n") \
  F(u"COS", GF_EK_COS, F_FIXED, "n") \
  F(u"COUNT", GF_EK_COUNT_NUMBER, F_AGGREGATE_ANY, "") \
  F(u"CROSSTABAVG", GF_EK_CROSSTAB_AVG, F_CROSSTAB, "") \
  F(u"CROSSTABCOUNT", GF_EK_CROSSTAB_COUNT, F_CROSSTAB, "") \
  F(u"CROSSTABMAX", GF_EK_CROSSTAB_MAX, F_CROSSTAB, "") \
  F(u"CROSSTABMIN", GF_EK_CROSSTAB_MIN, F_CROSSTAB, "") \
  F(u"CROSSTABSUM", GF_EK_CROSSTAB_SUM, F_CROSSTAB, "") \
  F(u"CUMAVG", GF_EK_CUMAVG, F_REFUSED, "") \
  F(u"CUMCOUNT", GF_EK_CUMCOUNT, F_REFUSED, "") \
  F(u"CUMMAX", GF_EK_CUMMAX, F_REFUSED, "") \
  F(u"CUMMIN", GF_EK_CUMMIN, F_REFUSED, "") \
  F(u"CUMPCT", GF_EK_CUMPERCENT, F_CUMPERCENT, "") \
  F(u"CUMSUM", GF_EK_CUMSUM, F_AGGREGATE, "") \
  F(u"CUMULATIVEAVG", GF_EK_CUMAVG, F_REFUSED, "") \
  F(u"CUMULATIVECOUNT", GF_EK_CUMCOUNT, F_REFUSED, "") \
  F(u"CUMULATIVEMAX", GF_EK_CUMMAX, F_REFUSED, "") \
  F(u"CUMULATIVEMIN", GF_EK_CUMMIN, F_REFUSED, "") \
  F(u"CUMULATIVEPERCENT", GF_EK_CUMPERCENT, F_CUMPERCENT, "") \
  F(u"CUMULATIVESUM", GF_EK_CUMSUM, F_AGGREGATE, "") \
  F(u"CURRENTROW", GF_EK_CURRENTROW, F_FIXED, "") \
  F(u"DATE", GF_EK_DATE_OF_STRING, F_DATE, "") \
  F(u"DATETIME", GF_EK_DATETIME_OF_STRING, F_DATETIME, "") \
  F(u"DAY", GF_EK_DAY, F_FIXED, "d") \
  F(u"DAYNAME", GF_EK_DAYNAME, F_FIXED, "d") \
  F(u"DAYNUMBER", GF_EK_DAYNUMBER, F_FIXED, "d") \
  F(u"DAYSAFTER", GF_EK_DAYSAFTER, F_FIXED, "dd") \
  F(u"DESCRIBE", GF_EK_DESCRIBE, F_FIXED, "s") \
  F(u"EXP", GF_EK_EXP, F_FIXED, "n") \
  F(u"FACT", GF_EK_FACT, F_FIXED, "n") \
  F(u"FILL", GF_EK_FILL, F_FIXED, "sn") \
  F(u"FIRST", GF_EK_FIRST_NUMBER, F_AGGREGATE_ANY, "") \
  F(u"GETROW", GF_EK_GETROW, F_GETROW, "") \
  F(u"GETTEXT", GF_EK_GETTEXT, F_FIXED, "") \
  F(u"HOUR", GF_EK_HOUR, F_HOUR, "") \
  F(u"IF", GF_EK_IF_NUMBER, F_IF, "") \
  F(u"INT", GF_EK_INT, F_FIXED, "n") \
  F(u"INTEGER", GF_EK_INTEGER, F_FIXED, "s") \
  F(u"ISDATE", GF_EK_ISDATE, F_FIXED, "s") \
  F(u"ISNULL", GF_EK_ISNULL_NUMBER, F_ISNULL, "") \
  F(u"ISNUMBER", GF_EK_ISNUMBER, F_FIXED, "s") \
  F(u"ISROWMODIFIED", GF_EK_ISROWMODIFIED, F_FIXED, "|n") \
  F(u"ISROWNEW", GF_EK_ISROWNEW, F_FIXED, "|n") \
  F(u"ISSELECTED", GF_EK_ISSELECTED, F_FIXED, "|n") \
  F(u"ISTIME", GF_EK_ISTIME, F_FIXED, "s") \
  F(u"LARGE", GF_EK_LARGE_NUMBER, F_LARGE_SMALL, "") \
  F(u"LAST", GF_EK_LAST_NUMBER, F_AGGREGATE_ANY, "") \
  F(u"LASTPOS", GF_EK_LASTPOS, F_FIXED, "ss|n") \
  F(u"LEFT", GF_EK_LEFT, F_FIXED, "sn") \
  F(u"LEFTTRIM", GF_EK_LEFTTRIM, F_FIXED, "s") \
  F(u"LEN", GF_EK_LEN, F_FIXED, "s") \
  F(u"LOG", GF_EK_LOG, F_FIXED, "n") \
  F(u"LOGTEN", GF_EK_LOGTEN, F_FIXED, "n") \
  F(u"LONG", GF_EK_LONG, F_FIXED, "s") \
  F(u"LOOKUPDISPLAY", GF_EK_LOOKUPDISPLAY, F_LOOKUPDISPLAY, "") \
  F(u"LOWER", GF_EK_LOWER, F_FIXED, "s") \
  F(u"MATCH", GF_EK_MATCH, F_FIXED, "ss") \
  F(u"MAX", GF_EK_MAX_NUMBER, F_AGGREGATE_ANY, "") \
  F(u"MEDIAN", GF_EK_MEDIAN, F_AGGREGATE, "") \
  F(u"MID", GF_EK_MID, F_FIXED, "sn|n") \
  F(u"MIN", GF_EK_MIN_NUMBER, F_AGGREGATE_ANY, "") \
  F(u"MINUTE", GF_EK_MINUTE, F_HOUR, "") \
  F(u"MOD", GF_EK_MOD, F_FIXED, "nn") \
  F(u"MODE", GF_EK_MODE, F_AGGREGATE, "") \
  F(u"MONTH", GF_EK_MONTH, F_FIXED, "d") \
  F(u"NOW", GF_EK_NOW, F_FIXED, "") \
  F(u"NUMBER", GF_EK_NUMBER_OF_STRING, F_FIXED, "s") \
  F(u"PAGE", GF_EK_PAGE, F_FIXED, "") \
  F(u"PAGEACROSS", GF_EK_PAGEACROSS, F_FIXED, "") \
  F(u"PAGECOUNT", GF_EK_PAGECOUNT, F_FIXED, "") \
  F(u"PAGECOUNTACROSS", GF_EK_PAGECOUNTACROSS, F_FIXED, "") \
  F(u"PERCENT", GF_EK_PERCENT, F_PERCENT, "") \
  F(u"PI", GF_EK_PI, F_FIXED, "n") \
  F(u"POS", GF_EK_POS, F_FIXED, "ss|n") \
  F(u"PREVIOUS", GF_EK_PREVIOUS, F_REFUSED, "") \
  F(u"PROFILEINT", GF_EK_PROFILEINT, F_FIXED, "sssn") \
  F(u"PROFILESTRING", GF_EK_PROFILESTRING, F_FIXED, "ssss") \
  F(u"RAND", GF_EK_RAND, F_FIXED, "n") \
  F(u"REAL", GF_EK_REAL, F_FIXED, "s") \
  F(u"RELATIVEDATE", GF_EK_RELATIVEDATE, F_FIXED, "dn") \
  F(u"RELATIVETIME", GF_EK_RELATIVETIME, F_FIXED, "tn") \
  F(u"REPLACE", GF_EK_REPLACE, F_FIXED, "snns") \
  F(u"RGB", GF_EK_RGB, F_FIXED, "nnn") \
  F(u"RIGHT", GF_EK_RIGHT, F_FIXED, "sn") \
  F(u"RIGHTTRIM", GF_EK_RIGHTTRIM, F_FIXED, "s") \
  F(u"ROUND", GF_EK_ROUND, F_FIXED, "nn") \
  F(u"ROWCOUNT", GF_EK_ROWCOUNT, F_FIXED, "") \
  F(u"ROWHEIGHT", GF_EK_ROWHEIGHT, F_FIXED, "") \
  F(u"SECOND", GF_EK_SECOND, F_HOUR, "") \
  F(u"SECONDSAFTER", GF_EK_SECONDSAFTER, F_FIXED, "tt") \
  F(u"SIGN", GF_EK_SIGN, F_FIXED, "n") \
  F(u"SIN", GF_EK_SIN, F_FIXED, "n") \
  F(u"SMALL", GF_EK_SMALL_NUMBER, F_LARGE_SMALL, "") \
  F(u"SPACE", GF_EK_SPACE, F_FIXED, "n") \
  F(u"SQRT", GF_EK_SQRT, F_FIXED, "n") \
  F(u"STDEV", GF_EK_STDEV, F_AGGREGATE, "") \
  F(u"STDEVP", GF_EK_STDEVP, F_AGGREGATE, "") \
  F(u"STRING", GF_EK_STRING_OF_NUMBER, F_STRING, "") \
  F(u"SUM", GF_EK_SUM, F_AGGREGATE, "") \
  F(u"TAN", GF_EK_TAN, F_FIXED, "n") \
  F(u"TIME", GF_EK_TIME_OF_STRING, F_TIME, "") \
  F(u"TODAY", GF_EK_TODAY, F_FIXED, "") \
  F(u"TRIM", GF_EK_TRIM, F_FIXED, "s") \
  F(u"TRUNCATE", GF_EK_TRUNCATE, F_FIXED, "nn") \
  F(u"UPPER", GF_EK_UPPER, F_FIXED, "s") \
  F(u"VAR", GF_EK_VAR, F_AGGREGATE, "") \
  F(u"VARP", GF_EK_VARP, F_AGGREGATE, "") \
  F(u"WORDCAP", GF_EK_WORDCAP, F_FIXED, "s") \
  F(u"YEAR", GF_EK_YEAR, F_FIXED, "d")

// Keeps only the name and the kind from each list line. The form and the argument classes go into
// call_forms instead, so both tables grow from one edit of GF_EXPR_FUNCTIONS.
#define GF_FUNCTION_ENTRY(name, kind, form, args) {name, kind, 0},
constexpr GFKeywordEntry gfExprFunctionTable[] = {GF_EXPR_FUNCTIONS(GF_FUNCTION_ENTRY)};
const int16_t gfExprFunctionCount = sizeof gfExprFunctionTable / sizeof gfExprFunctionTable[0];
// A line added out of order stops the build here. gfExprLookupFunction hands this table to
// gfKeywordSearch, which is why the order matters.
static_assert(gfKeywordTableSorted(gfExprFunctionTable, sizeof gfExprFunctionTable /
                                                            sizeof gfExprFunctionTable[0]),
              "GF_EXPR_FUNCTIONS must be sorted");

/* How a function of a kind reads its arguments. */
struct CallForm {
  // One of the Form values; gfExprParseBuiltinCall picks the parse routine from it.
  uint8_t form;
  // Also the mark that a kind has a name: every list line gives a string, if only an empty one,
  // while kinds without a line keep null. form_of tests exactly this.
  const char* args;  /* F_FIXED only */
};

/* The call form by kind, from the function list; kinds that no name gives have none. */
static constexpr std::array<CallForm, GF_EK_KIND_COUNT> call_forms = [] {
  // The lambda runs at compile time, so a kind outside the array in the function list would be a
  // compile error and not a stray write.
  std::array<CallForm, GF_EK_KIND_COUNT> forms{};
  // The explicit fill is needed because a zeroed entry would read as F_FIXED, the first
  // enumerator. With it, kinds that no list line names are refused and have null args.
  for (CallForm& f : forms) f = {F_REFUSED, nullptr};
#define GF_FUNCTION_FORM(name, kind, form, args) forms[kind] = {form, args};
  // Two names with one kind write the same slot, and the later line wins. CUMPCT and
  // CUMULATIVEPERCENT share a slot this way, so names that share a kind must also agree on form
  // and classes.
  GF_EXPR_FUNCTIONS(GF_FUNCTION_FORM)
#undef GF_FUNCTION_FORM
  return forms;
}();

// Accepts any integer, including the "no function" result of a lookup. The range test has to come
// before the index, and null tells the caller to refuse the call.
static const CallForm* form_of(int code) {
  bool known = code >= 0 && code < GF_EK_KIND_COUNT && call_forms[code].args;
  return known ? &call_forms[code] : nullptr;
}


/* ---- Arguments --------------------------------------------------------------------- */

static int class_of_letter(char c) {
  // Letters come from the argument strings of GF_EXPR_FUNCTIONS, which use just these four besides
  // '|', and parse_fixed skips the '|' itself. A new letter must be added here, or it would demand
  // a boolean.
  switch (c) {
    case 's': return GF_CLASS_STRING;
    case 'n': return GF_CLASS_NUMBER;
    case 'd': return GF_CLASS_DATE;
    case 't': return GF_CLASS_TIME;
    default: return GF_CLASS_BOOLEAN;
  }
}

/* The message for an argument that is not of class cls. */
static int class_message(int cls) {
  switch (cls) {
    case GF_CLASS_STRING: return GF_MSG_EXPECT_STRING;
    case GF_CLASS_NUMBER: return GF_MSG_EXPECT_NUMBER;
    case GF_CLASS_BOOLEAN: return GF_MSG_EXPECT_BOOLEAN;
    case GF_CLASS_TIME: return GF_MSG_EXPECT_TIME;
    default: return GF_MSG_EXPECT_DATE;
  }
}

static bool match_punct(GFExprParser* parser, const WCHAR* text) {
  return gfExprMatchToken(parser, text, VM_TOK_PUNCT) != 0;
}

/* One argument, after a comma unless it is the first: a sub-expression of class cls, or
 * of any class when cls is -1. None after an error. */
static GFExprNode* parse_argument(GFExprParser* parser, int cls, bool first) {
  if (!first && !match_punct(parser, u",")) {
    gfExprSetError(parser, GF_MSG_COMMA);
    return nullptr;
  }
  GFExprNode* argument = gfExprParseExpression(parser);
  // An error inside the sub-expression already has its message; returning here keeps the class
  // check below from setting another one over it.
  if (parser->failed) return nullptr;
  if (cls < 0) {
    // The expression parser can come back with nothing and yet not have failed. Setting the
    // message here keeps the rule that null from this function means an error.
    if (!argument) gfExprSetError(parser, GF_MSG_BAD_ARGUMENT);
    return argument;
  }
  if (gfExprResultClass(argument) != cls) {
    gfExprSetError(parser, class_message(cls));
    return nullptr;
  }
  return argument;
}

// Consumes the ")" that ends a call. The parse routines do this before they make the call's node,
// so an unclosed call leaves no node of its own behind.
static bool close_call(GFExprParser* parser) {
  if (vm_scan_accept(parser->scanner, VM_TOK_RPAREN)) return true;
  gfExprSetError(parser, GF_MSG_CLOSE_CALL);
  return false;
}

// The caller guarantees that count fits the node's args array; nothing is checked here. The node
// holds pointers to the arguments, not copies of them.
static GFExprNode* new_call(GFExprParser* parser, int kind, GFExprNode* const* args, int count) {
  GFExprCall* call = static_cast<GFExprCall*>(gfExprNewNode(parser, kind));
  if (!call) return nullptr;
  call->count = (int16_t)count;
  for (int i = 0; i < count; i++) call->args[i] = args[i];
  return call;
}

/* A function with a fixed list of argument classes. */
static GFExprNode* parse_fixed(GFExprParser* parser, int code, const char* classes) {
  // Has to hold the longest class string in the function list, which is four letters for
  // PROFILEINT, PROFILESTRING and REPLACE. The loop does not check the bound.
  GFExprNode* args[GF_CALL_ARGS];
  int count = 0;
  bool optional = false;
  for (const char* c = classes; *c; c++) {
    if (*c == '|') {
      optional = true;
      continue;
    }
    if (optional) {
      /* an optional argument is written after a comma; the first may stand alone */
      bool present =
          count == 0 ? vm_scan_peek(parser->scanner) != VM_TOK_RPAREN : match_punct(parser, u",");
      // The first missing optional argument ends the list. A token that is neither a comma nor ")"
      // also ends it, and close_call then reports the error.
      if (!present) break;
      if (count > 0) {
        // match_punct has just consumed the comma, so the argument is read as if it were the
        // first.
        if (!(args[count++] = parse_argument(parser, class_of_letter(*c), true))) return nullptr;
        continue;
      }
    }
    // Also reached by an optional argument that comes first, as in ISROWNEW(n). There count is 0,
    // so no comma is expected.
    if (!(args[count] = parse_argument(parser, class_of_letter(*c), count == 0))) return nullptr;
    count++;
  }
  if (!close_call(parser)) return nullptr;
  return new_call(parser, code, args, count);
}

/* The kind for a class from four kinds: number, string, date, time; other classes take
 * the number kind. */
static int typed_kind(int base, int cls) {
  switch (cls) {
    case GF_CLASS_STRING: return base + 1;
    case GF_CLASS_DATE: return base + 2;
    case GF_CLASS_TIME: return base + 3;
    default: return base;
  }
}

/* A function of one argument whose node kind follows the argument's class. */
static GFExprNode* parse_single_any(GFExprParser* parser, int code, int form) {
  GFExprNode* args[2] = {nullptr, nullptr};
  if (!(args[0] = parse_argument(parser, -1, true))) return nullptr;
  int cls = gfExprResultClass(args[0]), count = 1, kind = code;
  switch (form) {
    case F_HOUR:
      if (cls != GF_CLASS_TIME && cls != GF_CLASS_DATE) {
        gfExprSetError(parser, GF_MSG_EXPECT_TIME);
        return nullptr;
      }
      break;
    case F_ISNULL:
      // Times and dates share one kind here, whereas STRING below keeps them apart. Numbers, and
      // classes not listed, take the number kind.
      kind = cls == GF_CLASS_STRING                         ? GF_EK_ISNULL_STRING
             : cls == GF_CLASS_TIME || cls == GF_CLASS_DATE ? GF_EK_ISNULL_DATE
                                                            : GF_EK_ISNULL_NUMBER;
      break;
    case F_STRING:
      kind = cls == GF_CLASS_STRING ? GF_EK_STRING_OF_STRING
             : cls == GF_CLASS_TIME ? GF_EK_STRING_OF_TIME
             : cls == GF_CLASS_DATE ? GF_EK_STRING_OF_DATE
                                    : GF_EK_STRING_OF_NUMBER;
      // The format is optional for every class, a string argument included. Since the comma is
      // consumed by this test, the format is parsed as a first argument.
      if (match_punct(parser, u",")) {
        if (!(args[1] = parse_argument(parser, GF_CLASS_STRING, true))) return nullptr;
        count = 2;
      }
      break;
    case F_LOOKUPDISPLAY:
      // Tests the node's kind, not its class, so a computed value such as a sum is refused even if
      // its class would fit. It depends on the column kinds forming one unbroken range from
      // GF_EK_COL_NUMBER to GF_EK_COL_DATETIME.
      if (args[0]->kind < GF_EK_COL_NUMBER || args[0]->kind > GF_EK_COL_DATETIME) {
        gfExprSetError(parser, GF_MSG_BAD_ARGUMENT);
        return nullptr;
      }
      kind = GF_EK_LOOKUPDISPLAY;
      break;
    default: break;
  }
  return close_call(parser) ? new_call(parser, kind, args, count) : nullptr;
}

/* IF(boolean, a, b) with a and b of one class. */
static GFExprNode* parse_if(GFExprParser* parser) {
  GFExprNode* args[3];
  // The || chain stops at the first argument that fails, so the message that is set belongs to
  // that argument and nothing after it is parsed.
  if (!(args[0] = parse_argument(parser, GF_CLASS_BOOLEAN, true)) ||
      !(args[1] = parse_argument(parser, -1, false)) ||
      !(args[2] = parse_argument(parser, -1, false)))
    return nullptr;
  int cls = gfExprResultClass(args[1]);
  // The whole IF has one result class, fixed when it is parsed, so branches of mixed classes, such
  // as a number and a string, cannot be given a kind.
  if (cls != gfExprResultClass(args[2])) {
    gfExprSetError(parser, GF_MSG_IF_TYPES);
    return nullptr;
  }
  int kind = cls == GF_CLASS_STRING   ? GF_EK_IF_STRING
             : cls == GF_CLASS_BITMAP ? GF_EK_IF_BITMAP
             : cls == GF_CLASS_TIME   ? GF_EK_IF_TIME
             : cls == GF_CLASS_DATE   ? GF_EK_IF_DATE
                                      : GF_EK_IF_NUMBER;
  return close_call(parser) ? new_call(parser, kind, args, 3) : nullptr;
}

/* DATE, DATETIME and TIME: the form follows the class of the first argument. */
static GFExprNode* parse_date_function(GFExprParser* parser, int form) {
  GFExprNode* args[3];
  int count = 1, kind = -1;
  if (!(args[0] = parse_argument(parser, -1, true))) return nullptr;
  int cls = gfExprResultClass(args[0]);
  if (cls == GF_CLASS_STRING) {
    kind = form == F_DATE       ? GF_EK_DATE_OF_STRING
           : form == F_DATETIME ? GF_EK_DATETIME_OF_STRING
                                : GF_EK_TIME_OF_STRING;
  } else if (cls == GF_CLASS_DATE) {
    kind = form == F_DATE       ? GF_EK_DATE_OF_DATE
           : form == F_DATETIME ? GF_EK_DATETIME_OF_DATE
                                : GF_EK_TIME_OF_DATE;
    // Only a DATETIME whose first argument is a date looks for a time. After a string the comma is
    // left unread, so close_call refuses DATETIME('...', t).
    if (form == F_DATETIME && match_punct(parser, u",")) {
      if (!(args[count++] = parse_argument(parser, GF_CLASS_TIME, true))) return nullptr;
    }
  } else if (cls == GF_CLASS_NUMBER && form == F_DATE) {
    kind = GF_EK_DATE_OF_NUMBERS;
    if (!(args[1] = parse_argument(parser, GF_CLASS_NUMBER, false)) ||
        !(args[2] = parse_argument(parser, GF_CLASS_NUMBER, false)))
      return nullptr;
    count = 3;
  }
  if (kind < 0) {
    gfExprSetError(parser, GF_MSG_BAD_ARGUMENT);
    return nullptr;
  }
  return close_call(parser) ? new_call(parser, kind, args, count) : nullptr;
}

/* Reads an integer token as a 16-bit value; false when none follows. */
static bool read_small_int(GFExprParser* parser, int16_t* out) {
  VmToken* token = vm_scan_take(parser->scanner, VM_TOK_INT);
  // The length test comes first and keeps the conversion to at most five characters, so it cannot
  // overflow. 32767 is accepted, 32768 fails on its value, and 000001 fails on its length.
  bool ok = token && token->length <= 5 && qx_wtol(token->text) <= 32767;
  if (ok) *out = (int16_t)qx_wtol(token->text);
  vm_token_release(parser->heap, token);
  return ok;
}

/* CROSSTABSUM(n) and the like, or (n, m, 'expression'). */
static GFExprNode* parse_crosstab(GFExprParser* parser, int code) {
  int16_t first = 0, second = 0;
  VmToken* text = nullptr;
  if (!read_small_int(parser, &first)) {
    gfExprSetError(parser, GF_MSG_BAD_ARGUMENT);
    return nullptr;
  }
  int kind = code;
  if (match_punct(parser, u",")) {
    // The string token is taken last in the chain, so text is still null whenever this branch is
    // entered and there is no token to release.
    if (!read_small_int(parser, &second) || !match_punct(parser, u",") ||
        !(text = vm_scan_take(parser->scanner, VM_TOK_STRING))) {
      gfExprSetError(parser, GF_MSG_BAD_ARGUMENT);
      return nullptr;
    }
    // Moves the kind from one run of kinds to the other by its offset: the kind two places after
    // GF_EK_CROSSTAB_FIRST becomes the one two places after GF_EK_CROSSTAB_CELL_FIRST. Both runs
    // must therefore list the functions in the same order.
    kind = code - GF_EK_CROSSTAB_FIRST + GF_EK_CROSSTAB_CELL_FIRST;  /* the cell reference */
  }
  GFExprCrosstab* node =
      close_call(parser) ? static_cast<GFExprCrosstab*>(gfExprNewNode(parser, kind)) : nullptr;
  if (node) {
    node->first = first;
    node->second = second;
    if (text && !(node->text = gfExprNewText(parser, text->text))) node = nullptr;
  }
  // Reached with or without a node, so the token is given back also when close_call or an
  // allocation failed. It must come after the text has been handed to gfExprNewText.
  vm_token_release(parser->heap, text);
  return node;
}

/* ---- Aggregates ---------------------------------------------------------------------- */

/* The range clause: -1 without one; -4 after an error. */
int gfExprParseAggregateRange(GFExprParser* parser, bool* crosstab) {
  *crosstab = false;
  // No identifier means no clause, and nothing is consumed. An identifier other than "for" is an
  // error, so "distinct" without a range before it is refused here.
  if (vm_scan_peek(parser->scanner) != VM_TOK_IDENT) return -1;
  if (!gfExprMatchToken(parser, u"for", VM_TOK_IDENT)) {
    gfExprSetError(parser, GF_MSG_INVALID);
    return GF_EXPR_RANGE_ERROR;
  }
  int16_t level = 0;
  if (VmToken* word = vm_scan_take(parser->scanner, VM_TOK_IDENT)) {
    int range = GF_EXPR_RANGE_ERROR;
    // Ranges that are not groups are negative, leaving 0 and up for group indexes. "for all" gives
    // the same -1 as no clause at all, and "for crosstab" shares -3 with graph and object, so the
    // crosstab flag is what tells it from them.
    if (lstrcmpiW(word->text, u"all") == 0) range = -1;
    else if (lstrcmpiW(word->text, u"page") == 0) range = -2;
    else if (lstrcmpiW(word->text, u"graph") == 0 || lstrcmpiW(word->text, u"object") == 0)
      range = -3;
    else if (lstrcmpiW(word->text, u"crosstab") == 0) range = -3, *crosstab = true;
    // Has to be worked out before the token is released on the next line, since the comparison
    // reads the token's text.
    bool group = lstrcmpiW(word->text, u"group") == 0;
    vm_token_release(parser->heap, word);
    if (!group) {
      if (range == GF_EXPR_RANGE_ERROR) gfExprSetError(parser, GF_MSG_INVALID);
      return range;
    }
    if (!read_small_int(parser, &level)) {
      gfExprSetError(parser, GF_MSG_GROUP_LEVEL);
      return GF_EXPR_RANGE_ERROR;
    }
  } else if (!read_small_int(parser, &level)) {
    gfExprSetError(parser, GF_MSG_INVALID);
    return GF_EXPR_RANGE_ERROR;
  }
  // Levels are written from 1, and the result is an index from 0. With group_count 3, "for group
  // 3" returns 2, while levels 0 and 4 are refused. With no groups every level is refused.
  if (level < 1 || level > parser->symbols->group_count) {
    gfExprSetError(parser, GF_MSG_GROUP_LEVEL);
    return GF_EXPR_RANGE_ERROR;
  }
  return level - 1;
}

/* The DISTINCT clause after a range clause, or none; *ok false after an error. */
GFDistinctList* gfExprParseDistinct(GFExprParser* parser, bool* ok) {
  *ok = true;
  // Null with *ok true means that there is no clause, so callers have to test *ok and not the
  // pointer.
  if (vm_scan_peek(parser->scanner) != VM_TOK_IDENT) return nullptr;
  // Gathers the items first because the list is one block, a header with the items behind it,
  // whose size must be known when it is allocated.
  std::vector<GFDistinctItem> items;
  if (gfExprMatchToken(parser, u"distinct", VM_TOK_IDENT)) {
    do {
      GFExprNode* item = gfExprParseExpression(parser);
      int cls = gfExprResultClass(item);
      if (!item || (cls != GF_CLASS_STRING && cls != GF_CLASS_NUMBER && cls != GF_CLASS_TIME &&
                    cls != GF_CLASS_DATE)) {
        // Drops the items read so far, so that the empty test below serves as the one error exit.
        // A wrong keyword also ends there, having added no item.
        items.clear();
        break;
      }
      items.push_back({item, (int16_t)cls});
    } while (match_punct(parser, u","));
  }
  if (items.empty()) {
    gfExprSetError(parser, GF_MSG_BAD_ARGUMENT);
    *ok = false;
    return nullptr;
  }
  size_t bytes = sizeof(GFDistinctList) + items.size() * sizeof(GFDistinctItem);
  GFDistinctList* list = (GFDistinctList*)vm_mem_alloc(parser->heap, bytes, parser->group);
  if (!list) {
    gfExprSetError(parser, GF_MSG_OUT_OF_MEMORY);
    *ok = false;
    return nullptr;
  }
  list->count = (int16_t)items.size();
  memcpy(gfDistinctItems(list), items.data(), items.size() * sizeof(GFDistinctItem));
  return list;
}

/* The clauses after an aggregate's arguments: range, distinct (allowed when distinct is
 * given) and ")". False after an error. */
static bool parse_aggregate_tail(GFExprParser* parser, int16_t* range, bool* crosstab,
                                 GFDistinctList** distinct) {
  // Looked up before the range is parsed, because the result -1 cannot tell "for all" from no
  // clause, and DISTINCT is accepted only after a written range.
  bool had_range = vm_scan_peek(parser->scanner) == VM_TOK_IDENT;
  int r = gfExprParseAggregateRange(parser, crosstab);
  if (r == GF_EXPR_RANGE_ERROR) return false;
  *range = (int16_t)r;
  if (had_range && distinct) {
    bool ok;
    *distinct = gfExprParseDistinct(parser, &ok);
    if (!ok) return false;
  }
  if (close_call(parser)) return true;
  if (distinct) {
    // The list is a plain heap block and not a node recorded by the parser, so a failure before an
    // aggregate takes it over has to free it here.
    vm_mem_free(parser->heap, *distinct);
    *distinct = nullptr;
  }
  return false;
}

// Takes over the distinct list: it is stored in the node, or freed when no node can be made. The
// caller must not free it afterwards in either case.
static GFExprAggregate* new_aggregate(GFExprParser* parser, int kind, GFExprNode* argument,
                                      int16_t range, bool crosstab, GFDistinctList* distinct) {
  GFExprAggregate* node = static_cast<GFExprAggregate*>(gfExprNewNode(parser, kind));
  if (!node) {
    vm_mem_free(parser->heap, distinct);
    return nullptr;
  }
  node->argument = argument;
  node->range = range;
  node->crosstab = crosstab;
  node->distinct = distinct;
  return node;
}

/* An aggregate's argument: refused when it holds an aggregate itself. */
static GFExprNode* parse_aggregate_argument(GFExprParser* parser, int cls) {
  GFExprNode* argument = parse_argument(parser, cls, true);
  // Checked as soon as the argument is parsed, so SUM(SUM(x)) fails before its range clause is
  // read. An aggregate within ordinary arithmetic is caught too, if gfExprNeedsAllRows finds it in
  // the subtree.
  if (argument && gfExprNeedsAllRows(argument)) {
    gfExprSetError(parser, GF_MSG_NESTED_AGGREGATE);
    return nullptr;
  }
  return argument;
}

/* A copy of a subtree whose nodes are recorded like parsed ones. */
static GFExprNode* copy_tracked(GFExprParser* parser, GFExprNode* node) {
  GFExprNode* copy = gfExprCopyIn(parser->heap, parser->group, node);
  if (!copy) {
    gfExprSetError(parser, GF_MSG_OUT_OF_MEMORY);
    return nullptr;
  }
  // gfExprCopyIn makes the nodes outside the parser's usual path, so they have to be added to
  // parser->built by hand to be treated like the nodes that parsing made.
  gfExprCollectNodes(copy, parser->built);
  return copy;
}

static GFExprNode* parse_aggregate(GFExprParser* parser, int code, int form) {
  // SUM and the other F_AGGREGATE functions insist on a number, while COUNT, FIRST, LAST, MAX and
  // MIN take any class and settle on a kind after the tail has been read.
  GFExprNode* argument =
      parse_aggregate_argument(parser, form == F_AGGREGATE_ANY ? -1 : GF_CLASS_NUMBER);
  if (!argument) return nullptr;
  int16_t range;
  bool crosstab;
  GFDistinctList* distinct = nullptr;
  if (!parse_aggregate_tail(parser, &range, &crosstab, &distinct)) return nullptr;
  int kind = form == F_AGGREGATE_ANY ? typed_kind(code, gfExprResultClass(argument)) : code;
  return new_aggregate(parser, kind, argument, range, crosstab, distinct);
}

/* LARGE and SMALL: returned expression, sort expression, rank. */
static GFExprNode* parse_large_small(GFExprParser* parser, int code) {
  GFExprNode* returned = parse_argument(parser, -1, true);
  // Each argument is parsed only if the one before it succeeded, so the first error ends the call
  // and a null rank stands for a failure of any of the three.
  GFExprNode* sort = returned ? parse_argument(parser, -1, false) : nullptr;
  if (sort && gfExprNeedsAllRows(sort)) {
    gfExprSetError(parser, GF_MSG_NESTED_AGGREGATE);
    return nullptr;
  }
  GFExprNode* rank = sort ? parse_argument(parser, GF_CLASS_NUMBER, false) : nullptr;
  if (!rank) return nullptr;
  int16_t range;
  bool crosstab;
  GFDistinctList* distinct = nullptr;
  if (!parse_aggregate_tail(parser, &range, &crosstab, &distinct)) return nullptr;
  // The kind follows the class of the returned expression; the class of the sort expression plays
  // no part. LARGE(name, salary, 2) with a string name takes the string kind, base + 1.
  GFExprAggregate* node = new_aggregate(parser, typed_kind(code, gfExprResultClass(returned)),
                                        returned, range, crosstab, distinct);
  // These fields exist for LARGE and SMALL alone, so they are filled in here and new_aggregate
  // need not know them.
  if (node) node->sort = sort, node->rank = rank;
  return node;
}

/* PERCENT(x ...) becomes x / SUM(x ...); CUMULATIVEPERCENT(x ...) becomes
 * CUMULATIVESUM(x ...) / SUM(x ...). The SUM gets its own copy of x, so that the two
 * sides never share a subtree. */
static GFExprNode* parse_percent(GFExprParser* parser, int form) {
  GFExprNode* argument = parse_aggregate_argument(parser, GF_CLASS_NUMBER);
  if (!argument) return nullptr;
  int16_t range;
  bool crosstab;
  GFDistinctList* distinct = nullptr;
  // CUMULATIVEPERCENT passes null and so takes no DISTINCT; the word is then left unread and
  // close_call reports it.
  if (!parse_aggregate_tail(parser, &range, &crosstab, form == F_PERCENT ? &distinct : nullptr))
    return nullptr;
  if (form == F_PERCENT && crosstab) {
    vm_mem_free(parser->heap, distinct);
    gfExprSetError(parser, GF_MSG_PERCENT_CROSSTAB);
    return nullptr;
  }
  // Copied before either side is built, while the argument is still a bare subtree. The SUM gets
  // the copy, and the parsed original becomes the left side, directly or inside the CUMSUM.
  GFExprNode* copy = copy_tracked(parser, argument);
  GFExprNode* sum =
      copy ? new_aggregate(parser, GF_EK_SUM, copy, range, crosstab, distinct) : nullptr;
  if (!sum) return nullptr;
  GFExprNode* left = argument;
  if (form == F_CUMPERCENT &&
      !(left = new_aggregate(parser, GF_EK_CUMSUM, argument, range, crosstab, nullptr)))
    return nullptr;
  GFExprBinary* division = static_cast<GFExprBinary*>(gfExprNewNode(parser, GF_EK_DIVIDE));
  if (division) division->left = left, division->right = sum;
  return division;
}

/* ---- CASE ---------------------------------------------------------------------------- */

static const GFKeywordEntry case_relations[] = {
    {u"<", GF_EK_CASE_IS_LT, 0}, {u"<=", GF_EK_CASE_IS_LE, 0}, {u"<>", GF_EK_CASE_IS_NE, 0},
    {u"=", GF_EK_CASE_IS_EQ, 0}, {u">", GF_EK_CASE_IS_GT, 0},  {u">=", GF_EK_CASE_IS_GE, 0},
};

/* One CASE value list: items separated by commas, all of one class. */
GFExprNode* gfExprParseCaseValues(GFExprParser* parser) {
  // Takes single values, spans and relations, mixed freely: "1, 5 to 9, is > 20" yields a plain
  // number node, a GF_EK_CASE_RANGE node and a GF_EK_CASE_IS_GT node in one list.
  std::vector<GFExprNode*> items;
  do {
    GFExprNode* item;
    if (gfExprMatchToken(parser, u"is", VM_TOK_IDENT)) {
      VmToken* op = vm_scan_take(parser->scanner, VM_TOK_PUNCT);
      // The 6 is the length of case_relations and must change with it. The table is in ascending
      // order like the function table that goes through the same search, so a new entry has to
      // keep that order.
      int kind = op ? gfKeywordSearch(op->text, case_relations, 6) : GF_EK_FUNCTION_NONE;
      vm_token_release(parser->heap, op);
      if (kind == GF_EK_FUNCTION_NONE) {
        gfExprSetError(parser, GF_MSG_INVALID);
        return nullptr;
      }
      GFExprNode* value = gfExprParseExpression(parser);
      GFExprUnary* relation =
          value ? static_cast<GFExprUnary*>(gfExprNewNode(parser, kind)) : nullptr;
      if (relation) relation->operand = value;
      item = relation;
    } else {
      GFExprNode* low = gfExprParseExpression(parser);
      item = low;
      if (low && gfExprMatchToken(parser, u"to", VM_TOK_IDENT)) {
        GFExprNode* high = gfExprParseExpression(parser);
        // Both ends must be of one class, so "1 to 'z'" is refused. Whether low is below high is
        // not checked, as the ends are expressions and need not be constants.
        if (!high || gfExprResultClass(high) != gfExprResultClass(low)) {
          gfExprSetError(parser, GF_MSG_INVALID);
          return nullptr;
        }
        GFExprBinary* span = static_cast<GFExprBinary*>(gfExprNewNode(parser, GF_EK_CASE_RANGE));
        if (span) span->left = low, span->right = high;
        item = span;
      }
    }
    if (!item) {
      gfExprSetError(parser, GF_MSG_INVALID);
      return nullptr;
    }
    // Comparing with the first item is enough to keep the whole list in one class. That class is
    // stored in the list, and parse_case compares it with the class of the tested expression.
    if (!items.empty() && gfExprResultClass(item) != gfExprResultClass(items[0])) {
      gfExprSetError(parser, GF_MSG_INVALID);
      return nullptr;
    }
    items.push_back(item);
  } while (match_punct(parser, u","));
  GFExprValueList* list =
      static_cast<GFExprValueList*>(gfExprNewNode(parser, GF_EK_VALUE_LIST, (int)items.size()));
  if (!list) return nullptr;
  list->cls = gfExprResultClass(items[0]);
  memcpy(gfExprItems(list), items.data(), items.size() * sizeof(GFExprNode*));
  return list;
}

static GFExprNode* parse_case(GFExprParser* parser) {
  // No comma follows the tested expression; the first "when" comes straight after it.
  GFExprNode* tested = parse_argument(parser, -1, true);
  if (!tested) return nullptr;
  // Two classes are tracked separately. Values must match tested_class, while results must match
  // each other. In CASE(n when 1 then 'a' else 'b') the first is number and the second string. The
  // -1 lets the first branch choose the result class.
  int tested_class = gfExprResultClass(tested), result_class = -1;
  std::vector<GFCaseBranch> branches;
  GFExprNode* otherwise = nullptr;
  while (gfExprMatchToken(parser, u"when", VM_TOK_IDENT)) {
    GFExprNode* values = gfExprParseCaseValues(parser);
    if (!values) return nullptr;
    if (gfExprResultClass(values) != tested_class ||
        !gfExprMatchToken(parser, u"then", VM_TOK_IDENT)) {
      gfExprSetError(parser, GF_MSG_BAD_ARGUMENT);
      return nullptr;
    }
    GFExprNode* result = gfExprParseExpression(parser);
    if (parser->failed) return nullptr;
    if (!result || (result_class >= 0 && gfExprResultClass(result) != result_class)) {
      gfExprSetError(parser, GF_MSG_BAD_ARGUMENT);
      return nullptr;
    }
    result_class = gfExprResultClass(result);
    branches.push_back({values, result});
  }
  // At least one "when" is required. Besides refusing an empty CASE, this ensures that
  // result_class is set before the "else" is compared with it.
  if (branches.empty()) {
    gfExprSetError(parser, GF_MSG_BAD_ARGUMENT);
    return nullptr;
  }
  // Without an "else", otherwise stays null in the node, so whoever reads the node has to allow
  // for that.
  if (gfExprMatchToken(parser, u"else", VM_TOK_IDENT)) {
    otherwise = gfExprParseExpression(parser);
    if (parser->failed) return nullptr;
    if (gfExprResultClass(otherwise) != result_class) {
      gfExprSetError(parser, GF_MSG_BAD_ARGUMENT);
      return nullptr;
    }
  }
  int kind;
  // The result class selects the kind, replacing the GF_EK_CASE_NUMBER that the name stands for.
  // Boolean and bitmap results have no kind and are refused.
  switch (result_class) {
    case GF_CLASS_NUMBER: kind = GF_EK_CASE_NUMBER; break;
    case GF_CLASS_STRING: kind = GF_EK_CASE_STRING; break;
    case GF_CLASS_DATE: kind = GF_EK_CASE_DATE; break;
    case GF_CLASS_TIME: kind = GF_EK_CASE_TIME; break;
    default: gfExprSetError(parser, GF_MSG_BAD_ARGUMENT); return nullptr;
  }
  if (!close_call(parser)) return nullptr;
  GFExprCase* node = static_cast<GFExprCase*>(gfExprNewNode(parser, kind, (int)branches.size()));
  if (!node) return nullptr;
  node->tested = tested;
  node->otherwise = otherwise;
  // This is the class of the tested expression, not of the result, which the node's kind already
  // tells.
  node->cls = (int16_t)tested_class;
  memcpy(gfExprBranches(node), branches.data(), branches.size() * sizeof(GFCaseBranch));
  return node;
}

/* ---- Calls ---------------------------------------------------------------------------- */

int gfExprLookupFunction(GFExprParser* parser) {
  // A known name is consumed for good, and the caller goes on with gfExprParseBuiltinCall. An
  // unknown one is put back, so that it can still be read as something else, such as a script
  // function. The token is thus either released or handed back, not both.
  VmToken* token = vm_scan_take(parser->scanner, VM_TOK_IDENT);
  if (!token) return GF_EK_FUNCTION_NONE;
  int code = gfKeywordSearch(token->text, gfExprFunctionTable, gfExprFunctionCount);
  if (code == GF_EK_FUNCTION_NONE) vm_scan_unget(parser->scanner, token, VM_TOK_IDENT);
  else vm_token_release(parser->heap, token);
  return code;
}

GFExprNode* gfExprParseBuiltinCall(GFExprParser* parser, int code) {
  if (!vm_scan_accept(parser->scanner, VM_TOK_LPAREN)) {
    gfExprSetError(parser, GF_MSG_PAREN_AFTER_NAME);
    return nullptr;
  }
  const CallForm* form = form_of(code);
  // Codes that form_of does not know are treated like F_REFUSED names and end in the default case.
  // By then the "(" has been consumed, but no argument has been read.
  switch (form ? form->form : (uint8_t)F_REFUSED) {
    case F_FIXED: return parse_fixed(parser, code, form->args);
    case F_HOUR: case F_ISNULL: case F_STRING: case F_LOOKUPDISPLAY:
      return parse_single_any(parser, code, form->form);
    case F_IF: return parse_if(parser);
    case F_DATE: case F_DATETIME: case F_TIME: return parse_date_function(parser, form->form);
    case F_CROSSTAB: return parse_crosstab(parser, code);
    case F_CASE: return parse_case(parser);
    case F_GETROW:
      return close_call(parser) ? gfExprNewNode(parser, GF_EK_GETROW) : nullptr;
    case F_AGGREGATE: case F_AGGREGATE_ANY: return parse_aggregate(parser, code, form->form);
    case F_LARGE_SMALL: return parse_large_small(parser, code);
    case F_PERCENT: case F_CUMPERCENT: return parse_percent(parser, form->form);
    default:
      gfExprSetError(parser, GF_MSG_BAD_ARGUMENT);
      return nullptr;
  }
}

/* The virtual-machine type code that an argument of the class is passed as. */
static int16_t argument_type_code(int cls) {
  // external_kind maps each of these codes back to the class it came from, so arguments and
  // results agree; change the two together. Classes not listed, bitmaps among them, are passed as
  // 6, like strings.
  switch (cls) {
    case GF_CLASS_NUMBER: return 4;
    case GF_CLASS_BOOLEAN: return 7;
    case GF_CLASS_TIME: return 13;
    case GF_CLASS_DATE: return 14;
    default: return 6;
  }
}

/* Asks the virtual machine's call frame for a script function of the application: 0 with
 * its result type when one takes these arguments, else 2 (refused). */
static int resolve_in_frame(GFExprSymbols* symbols, const WCHAR* name, const int16_t* types,
                            int count, int16_t* return_type) {
  // Starts as refused, so the answer is 2 when there is no application to ask. Status 1 cannot
  // come from here, only from a registered function.
  int status = 2;
  void* handle = symbols->app ? vm_func_resolve(symbols->app, name, types, count, return_type, &status) : nullptr;
  // Only the result type and the status are wanted, so the handle is given back at once and the
  // node later carries just the name.
  if (handle) vm_func_release(symbols->app, handle);
  return handle && status == 0 ? 0 : 2;
}

/* Resolves a script function by name and argument types among the registered ones, then
 * among the functions the application registered with the call frame:
 * answers the status (0 accepted, 1 not a call, 2 refused) and the result type. A name
 * that is not registered is refused. */
static int resolve_function(GFExprSymbols* symbols, const WCHAR* name, const int16_t* types,
                            int count, int16_t* return_type) {
  if (!symbols->functions) return resolve_in_frame(symbols, name, types, count, return_type);
  for (GFSymbolFunction* f = (GFSymbolFunction*)vm_list_first(symbols->functions); f;
       f = (GFSymbolFunction*)vm_list_next(symbols->functions)) {
    // Functions of one name may be registered several times with different arguments, so a
    // mismatch below moves on to the next entry and does not refuse the call.
    if (qx_strcmpW(f->name, name) != 0) continue;
    // A negative arg_count accepts any arguments. Otherwise the codes must be equal one by one,
    // with no conversion: a number arrives as 4, so an entry that lists another numeric code does
    // not match it.
    if (f->arg_count >= 0 &&
        (f->arg_count != count || memcmp(f->arg_types, types, count * sizeof(int16_t))))
      continue;
    *return_type = f->return_type;
    // The first match decides, even when its status is 1 or 2; the call frame is asked only if no
    // entry matched.
    return f->status;
  }
  return resolve_in_frame(symbols, name, types, count, return_type);
}

/* The node kind for a script function's result type; -1 for a type with no class. */
static int external_kind(int type) {
  // Several type codes fold into one class here, so the exact numeric type is not kept in the
  // kind. A function whose result type is not listed is refused even though it was resolved.
  switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 9: case 10: return GF_EK_EXTERNAL_NUMBER;
    case 6: case 18: return GF_EK_EXTERNAL_STRING;
    case 7: return GF_EK_EXTERNAL_BOOLEAN;
    case 12: case 14: return GF_EK_EXTERNAL_DATE;
    case 13: return GF_EK_EXTERNAL_TIME;
    default: return -1;
  }
}

GFExprNode* gfExprParseExternalCall(GFExprParser* parser, VmToken* token) {
  // Takes over the token, which is put back below if this is no call and released otherwise. Null
  // without a message therefore leaves the caller free to read the identifier in another way.
  if (!token) return nullptr;
  if (!parser->app || vm_scan_peek(parser->scanner) != VM_TOK_LPAREN) {
    vm_scan_unget(parser->scanner, token, VM_TOK_IDENT);
    return nullptr;
  }
  WCHAR name[GF_EXTERNAL_NAME_MAX + 1];
  // Names beyond 150 characters are cut to fit the buffer, terminator included, so two longer
  // names that share their first 150 characters resolve alike. The copy is lower-cased, and this
  // form is both looked up and stored in the node.
  lstrcpynW(name, token->text, GF_EXTERNAL_NAME_MAX + 1);
  CharLowerW(name);
  vm_token_release(parser->heap, token);
  vm_scan_accept(parser->scanner, VM_TOK_LPAREN);
  std::vector<GFExprNode*> args;
  std::vector<int16_t> types;
  // An empty argument list has to be noticed before the loop, which demands an expression on every
  // pass. The loop consumes the commas itself, hence first is true.
  if (vm_scan_peek(parser->scanner) != VM_TOK_RPAREN) {
    do {
      GFExprNode* argument = parse_argument(parser, -1, true);
      if (!argument) return nullptr;
      args.push_back(argument);
      // Kept in step with args, one code for each argument, because resolve_function compares
      // codes by position and takes the count from this vector.
      types.push_back(argument_type_code(gfExprResultClass(argument)));
    } while (match_punct(parser, u","));
  }
  if (!close_call(parser)) return nullptr;
  int16_t return_type = 0;
  int status =
      resolve_function(parser->symbols, name, types.data(), (int)types.size(), &return_type);
  if (status == 1) return nullptr;  /* not a call: no node and no message */
  int kind = status == 0 ? external_kind(return_type) : -1;
  if (kind < 0) {
    gfExprSetError(parser, GF_MSG_BAD_ARGUMENT);
    return nullptr;
  }
  GFExprExternal* node =
      static_cast<GFExprExternal*>(gfExprNewNode(parser, kind, (int)args.size()));
  // name is a local buffer, so the node needs text of its own from gfExprNewText; pointing at the
  // buffer would leave it dangling after the return.
  if (!node || !(node->name = gfExprNewText(parser, name))) return nullptr;
  if (!args.empty())
    memcpy(gfExprExternalArgs(node), args.data(), args.size() * sizeof(GFExprNode*));
  return node;
}
