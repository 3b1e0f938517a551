/* functions.cpp - calls in expressions: the built-in function table and the argument
 * forms each function accepts, aggregates with their range and DISTINCT clauses and the
 * PERCENT rewrites, CASE with its value lists, and calls of registered script functions. */
#include <string.h>

#include "expr/parser.h"
#include "model/model.h"

#define GF_EXTERNAL_NAME_MAX 150          /* characters of an external function name kept */

/* The built-in functions, sorted as lstrcmpiW orders them. ORDER. */
const GFKeywordEntry gfExprFunctionTable[] = {
    {u"ABS", 138, 0}, {u"ACOS", 275, 0}, {u"ASC", 92, 0}, {u"ASIN", 274, 0}, {u"ATAN", 273, 0},
    {u"AVG", 54, 0}, {u"BITMAP", 166, 0}, {u"CASE", 258, 0}, {u"CEILING", 108, 0}, {u"CHAR", 93, 0},
    {u"COS", 109, 0}, {u"COUNT", 55, 0}, {u"CROSSTABAVG", 192, 0}, {u"CROSSTABCOUNT", 193, 0},
    {u"CROSSTABMAX", 198, 0}, {u"CROSSTABMIN", 194, 0}, {u"CROSSTABSUM", 191, 0},
    {u"CUMAVG", 61, 0}, {u"CUMCOUNT", 60, 0}, {u"CUMMAX", 63, 0}, {u"CUMMIN", 67, 0},
    {u"CUMPCT", 62, 0}, {u"CUMSUM", 59, 0}, {u"CUMULATIVEAVG", 61, 0}, {u"CUMULATIVECOUNT", 60, 0},
    {u"CUMULATIVEMAX", 63, 0}, {u"CUMULATIVEMIN", 67, 0}, {u"CUMULATIVEPERCENT", 62, 0},
    {u"CUMULATIVESUM", 59, 0}, {u"CURRENTROW", 270, 0}, {u"DATE", 160, 0}, {u"DATETIME", 161, 0},
    {u"DAY", 124, 0}, {u"DAYNAME", 127, 0}, {u"DAYNUMBER", 125, 0}, {u"DAYSAFTER", 126, 0},
    {u"DESCRIBE", 181, 0}, {u"EXP", 110, 0}, {u"FACT", 111, 0}, {u"FILL", 95, 0}, {u"FIRST", 71, 0},
    {u"GETROW", 148, 0}, {u"GETTEXT", 147, 0}, {u"HOUR", 132, 0}, {u"IF", 143, 0}, {u"INT", 112, 0},
    {u"INTEGER", 165, 0}, {u"ISDATE", 154, 0}, {u"ISNULL", 151, 0}, {u"ISNUMBER", 149, 0},
    {u"ISROWMODIFIED", 245, 0}, {u"ISROWNEW", 246, 0}, {u"ISSELECTED", 156, 0}, {u"ISTIME", 150, 0},
    {u"LARGE", 209, 0}, {u"LAST", 75, 0}, {u"LASTPOS", 272, 0}, {u"LEFT", 96, 0},
    {u"LEFTTRIM", 99, 0}, {u"LEN", 97, 0}, {u"LOG", 113, 0}, {u"LOGTEN", 114, 0}, {u"LONG", 163, 0},
    {u"LOOKUPDISPLAY", 189, 0}, {u"LOWER", 98, 0}, {u"MATCH", 146, 0}, {u"MAX", 83, 0},
    {u"MEDIAN", 217, 0}, {u"MID", 100, 0}, {u"MIN", 87, 0}, {u"MINUTE", 133, 0}, {u"MOD", 115, 0},
    {u"MODE", 218, 0}, {u"MONTH", 128, 0}, {u"NOW", 134, 0}, {u"NUMBER", 142, 0}, {u"PAGE", 168, 0},
    {u"PAGEACROSS", 243, 0}, {u"PAGECOUNT", 169, 0}, {u"PAGECOUNTACROSS", 244, 0},
    {u"PERCENT", 52, 0}, {u"PI", 116, 0}, {u"POS", 101, 0}, {u"PREVIOUS", 79, 0},
    {u"PROFILEINT", 158, 0}, {u"PROFILESTRING", 157, 0}, {u"RAND", 117, 0}, {u"REAL", 164, 0},
    {u"RELATIVEDATE", 129, 0}, {u"RELATIVETIME", 135, 0}, {u"REPLACE", 102, 0}, {u"RGB", 269, 0},
    {u"RIGHT", 103, 0}, {u"RIGHTTRIM", 104, 0}, {u"ROUND", 118, 0}, {u"ROWCOUNT", 190, 0},
    {u"ROWHEIGHT", 208, 0}, {u"SECOND", 136, 0}, {u"SECONDSAFTER", 137, 0}, {u"SIGN", 119, 0},
    {u"SIN", 120, 0}, {u"SMALL", 213, 0}, {u"SPACE", 105, 0}, {u"SQRT", 121, 0}, {u"STDEV", 171, 0},
    {u"STDEVP", 172, 0}, {u"STRING", 139, 0}, {u"SUM", 53, 0}, {u"TAN", 122, 0}, {u"TIME", 162, 0},
    {u"TODAY", 130, 0}, {u"TRIM", 106, 0}, {u"TRUNCATE", 123, 0}, {u"UPPER", 107, 0},
    {u"VAR", 173, 0}, {u"VARP", 174, 0}, {u"WORDCAP", 188, 0}, {u"YEAR", 131, 0},
};
const int16_t gfExprFunctionCount = sizeof gfExprFunctionTable / sizeof gfExprFunctionTable[0];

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

/* Argument forms by function code: 's' string, 'n' number, 'd' date, 't' time. */
struct CallForm {
  int16_t code;
  uint8_t form;
  const char* args;  /* F_FIXED only */
};

static const CallForm call_forms[] = {
    {92, F_FIXED, "s"},   {97, F_FIXED, "s"},   {142, F_FIXED, "s"},  {163, F_FIXED, "s"},
    {164, F_FIXED, "s"},  {165, F_FIXED, "s"},  /* ASC LEN NUMBER LONG REAL INTEGER */
    {98, F_FIXED, "s"},   {107, F_FIXED, "s"},  {106, F_FIXED, "s"},  {99, F_FIXED, "s"},
    {104, F_FIXED, "s"},  {188, F_FIXED, "s"},  {181, F_FIXED, "s"},  /* LOWER .. DESCRIBE */
    {149, F_FIXED, "s"},  {154, F_FIXED, "s"},  {150, F_FIXED, "s"},  /* ISNUMBER ISDATE ISTIME */
    {166, F_FIXED, "s"},                                            /* BITMAP */
    {138, F_FIXED, "n"},  {275, F_FIXED, "n"},  {274, F_FIXED, "n"},  {273, F_FIXED, "n"},
    {108, F_FIXED, "n"},  {109, F_FIXED, "n"},  {110, F_FIXED, "n"},  {111, F_FIXED, "n"},
    {112, F_FIXED, "n"},  {113, F_FIXED, "n"},  {114, F_FIXED, "n"},  {116, F_FIXED, "n"},
    {117, F_FIXED, "n"},  {119, F_FIXED, "n"},  {120, F_FIXED, "n"},  {121, F_FIXED, "n"},
    {122, F_FIXED, "n"},                                            /* ABS .. TAN */
    {93, F_FIXED, "n"},   {105, F_FIXED, "n"},                      /* CHAR SPACE */
    {124, F_FIXED, "d"},  {125, F_FIXED, "d"},  {128, F_FIXED, "d"},  {131, F_FIXED, "d"},
    {127, F_FIXED, "d"},                                            /* DAY .. YEAR, DAYNAME */
    {132, F_HOUR, ""},    {133, F_HOUR, ""},    {136, F_HOUR, ""},
    {95, F_FIXED, "sn"},  {96, F_FIXED, "sn"},  {103, F_FIXED, "sn"}, /* FILL LEFT RIGHT */
    {146, F_FIXED, "ss"},                                           /* MATCH */
    {115, F_FIXED, "nn"}, {118, F_FIXED, "nn"}, {123, F_FIXED, "nn"}, /* MOD ROUND TRUNCATE */
    {126, F_FIXED, "dd"}, {129, F_FIXED, "dn"}, {135, F_FIXED, "tn"}, {137, F_FIXED, "tt"},
    {100, F_FIXED, "sn|n"}, {101, F_FIXED, "ss|n"}, {272, F_FIXED, "ss|n"},
    {102, F_FIXED, "snns"}, {157, F_FIXED, "ssss"}, {158, F_FIXED, "sssn"}, {269, F_FIXED, "nnn"},
    {130, F_FIXED, ""},   {134, F_FIXED, ""},   {147, F_FIXED, ""},   {168, F_FIXED, ""},
    {169, F_FIXED, ""},   {243, F_FIXED, ""},   {244, F_FIXED, ""},   {190, F_FIXED, ""},
    {208, F_FIXED, ""},   {270, F_FIXED, ""},                       /* no arguments */
    {148, F_GETROW, ""},
    {156, F_FIXED, "|n"}, {245, F_FIXED, "|n"}, {246, F_FIXED, "|n"}, /* ISSELECTED .. ISROWNEW */
    {151, F_ISNULL, ""},  {139, F_STRING, ""},  {143, F_IF, ""},
    {160, F_DATE, ""},    {161, F_DATETIME, ""}, {162, F_TIME, ""},  {189, F_LOOKUPDISPLAY, ""},
    {191, F_CROSSTAB, ""}, {192, F_CROSSTAB, ""}, {193, F_CROSSTAB, ""}, {194, F_CROSSTAB, ""},
    {198, F_CROSSTAB, ""}, {258, F_CASE, ""},
    {60, F_REFUSED, ""},  {61, F_REFUSED, ""},  {63, F_REFUSED, ""},  {67, F_REFUSED, ""},
    {79, F_REFUSED, ""},                                            /* CUM..., PREVIOUS */
    {53, F_AGGREGATE, ""}, {54, F_AGGREGATE, ""}, {59, F_AGGREGATE, ""}, {171, F_AGGREGATE, ""},
    {172, F_AGGREGATE, ""}, {173, F_AGGREGATE, ""}, {174, F_AGGREGATE, ""},
    {217, F_AGGREGATE, ""}, {218, F_AGGREGATE, ""},
    {55, F_AGGREGATE_ANY, ""}, {71, F_AGGREGATE_ANY, ""}, {75, F_AGGREGATE_ANY, ""},
    {83, F_AGGREGATE_ANY, ""}, {87, F_AGGREGATE_ANY, ""},
    {209, F_LARGE_SMALL, ""}, {213, F_LARGE_SMALL, ""},
    {52, F_PERCENT, ""},  {62, F_CUMPERCENT, ""},
};

static const CallForm* form_of(int code) {
  for (const CallForm& form : call_forms)
    if (form.code == code) return &form;
  return nullptr;
}

/* ---- Arguments --------------------------------------------------------------------- */

static int class_of_letter(char c) {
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
  if (parser->failed) return nullptr;
  if (cls < 0) {
    if (!argument) gfExprSetError(parser, GF_MSG_BAD_ARGUMENT);
    return argument;
  }
  if (gfExprResultClass(argument) != cls) {
    gfExprSetError(parser, class_message(cls));
    return nullptr;
  }
  return argument;
}

static bool close_call(GFExprParser* parser) {
  if (vm_scan_accept(parser->scanner, VM_TOK_RPAREN)) return true;
  gfExprSetError(parser, GF_MSG_CLOSE_CALL);
  return false;
}

static GFExprNode* new_call(GFExprParser* parser, int kind, GFExprNode* const* args, int count) {
  GFExprCall* call = static_cast<GFExprCall*>(gfExprNewNode(parser, kind));
  if (!call) return nullptr;
  call->count = (int16_t)count;
  for (int i = 0; i < count; i++) call->args[i] = args[i];
  return call;
}

/* A function with a fixed list of argument classes. */
static GFExprNode* parse_fixed(GFExprParser* parser, int code, const char* classes) {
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
      if (!present) break;
      if (count > 0) {
        if (!(args[count++] = parse_argument(parser, class_of_letter(*c), true))) return nullptr;
        continue;
      }
    }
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
      kind = cls == GF_CLASS_STRING                         ? 152
             : cls == GF_CLASS_TIME || cls == GF_CLASS_DATE ? 153
                                                            : 151;
      break;
    case F_STRING:
      kind = cls == GF_CLASS_STRING ? 180
             : cls == GF_CLASS_TIME ? 141
             : cls == GF_CLASS_DATE ? 140
                                    : 139;
      if (match_punct(parser, u",")) {
        if (!(args[1] = parse_argument(parser, GF_CLASS_STRING, true))) return nullptr;
        count = 2;
      }
      break;
    case F_LOOKUPDISPLAY:
      if (args[0]->kind < GF_EK_COL_NUMBER || args[0]->kind > GF_EK_COL_DATETIME) {
        gfExprSetError(parser, GF_MSG_BAD_ARGUMENT);
        return nullptr;
      }
      kind = 189;
      break;
    default: break;
  }
  return close_call(parser) ? new_call(parser, kind, args, count) : nullptr;
}

/* IF(boolean, a, b) with a and b of one class. */
static GFExprNode* parse_if(GFExprParser* parser) {
  GFExprNode* args[3];
  if (!(args[0] = parse_argument(parser, GF_CLASS_BOOLEAN, true)) ||
      !(args[1] = parse_argument(parser, -1, false)) ||
      !(args[2] = parse_argument(parser, -1, false)))
    return nullptr;
  int cls = gfExprResultClass(args[1]);
  if (cls != gfExprResultClass(args[2])) {
    gfExprSetError(parser, GF_MSG_IF_TYPES);
    return nullptr;
  }
  int kind = cls == GF_CLASS_STRING   ? 144
             : cls == GF_CLASS_BITMAP ? 145
             : cls == GF_CLASS_TIME   ? 203
             : cls == GF_CLASS_DATE   ? 202
                                      : 143;
  return close_call(parser) ? new_call(parser, kind, args, 3) : nullptr;
}

/* DATE, DATETIME and TIME: the form follows the class of the first argument. */
static GFExprNode* parse_date_function(GFExprParser* parser, int form) {
  GFExprNode* args[3];
  int count = 1, kind = -1;
  if (!(args[0] = parse_argument(parser, -1, true))) return nullptr;
  int cls = gfExprResultClass(args[0]);
  if (cls == GF_CLASS_STRING) {
    kind = form == F_DATE ? 160 : form == F_DATETIME ? 161 : 162;
  } else if (cls == GF_CLASS_DATE) {
    kind = form == F_DATE ? 176 : form == F_DATETIME ? 179 : 178;
    if (form == F_DATETIME && match_punct(parser, u",")) {
      if (!(args[count++] = parse_argument(parser, GF_CLASS_TIME, true))) return nullptr;
    }
  } else if (cls == GF_CLASS_NUMBER && form == F_DATE) {
    kind = 177;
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
    if (!read_small_int(parser, &second) || !match_punct(parser, u",") ||
        !(text = vm_scan_take(parser->scanner, VM_TOK_STRING))) {
      gfExprSetError(parser, GF_MSG_BAD_ARGUMENT);
      return nullptr;
    }
    kind = code + 37;  /* 191..198 -> 228..235 */
  }
  GFExprCrosstab* node =
      close_call(parser) ? static_cast<GFExprCrosstab*>(gfExprNewNode(parser, kind)) : nullptr;
  if (node) {
    node->first = first;
    node->second = second;
    if (text && !(node->text = gfExprNewText(parser, text->text))) node = nullptr;
  }
  vm_token_release(parser->heap, text);
  return node;
}

/* ---- Aggregates ---------------------------------------------------------------------- */

/* The range clause: -1 without one; -4 after an error. */
int gfExprParseAggregateRange(GFExprParser* parser, bool* crosstab) {
  *crosstab = false;
  if (vm_scan_peek(parser->scanner) != VM_TOK_IDENT) return -1;
  if (!gfExprMatchToken(parser, u"for", VM_TOK_IDENT)) {
    gfExprSetError(parser, GF_MSG_INVALID);
    return -4;
  }
  int16_t level = 0;
  if (VmToken* word = vm_scan_take(parser->scanner, VM_TOK_IDENT)) {
    int range = -4;
    if (lstrcmpiW(word->text, u"all") == 0) range = -1;
    else if (lstrcmpiW(word->text, u"page") == 0) range = -2;
    else if (lstrcmpiW(word->text, u"graph") == 0 || lstrcmpiW(word->text, u"object") == 0)
      range = -3;
    else if (lstrcmpiW(word->text, u"crosstab") == 0) range = -3, *crosstab = true;
    bool group = lstrcmpiW(word->text, u"group") == 0;
    vm_token_release(parser->heap, word);
    if (!group) {
      if (range == -4) gfExprSetError(parser, GF_MSG_INVALID);
      return range;
    }
    if (!read_small_int(parser, &level)) {
      gfExprSetError(parser, GF_MSG_GROUP_LEVEL);
      return -4;
    }
  } else if (!read_small_int(parser, &level)) {
    gfExprSetError(parser, GF_MSG_INVALID);
    return -4;
  }
  if (level < 1 || level > parser->symbols->group_count) {
    gfExprSetError(parser, GF_MSG_GROUP_LEVEL);
    return -4;
  }
  return level - 1;
}

/* The DISTINCT clause after a range clause, or none; *ok false after an error. */
GFDistinctList* gfExprParseDistinct(GFExprParser* parser, bool* ok) {
  *ok = true;
  if (vm_scan_peek(parser->scanner) != VM_TOK_IDENT) return nullptr;
  std::vector<GFDistinctItem> items;
  if (gfExprMatchToken(parser, u"distinct", VM_TOK_IDENT)) {
    do {
      GFExprNode* item = gfExprParseExpression(parser);
      int cls = gfExprResultClass(item);
      if (!item || (cls != GF_CLASS_STRING && cls != GF_CLASS_NUMBER && cls != GF_CLASS_TIME &&
                    cls != GF_CLASS_DATE)) {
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
  bool had_range = vm_scan_peek(parser->scanner) == VM_TOK_IDENT;
  int r = gfExprParseAggregateRange(parser, crosstab);
  if (r == -4) return false;
  *range = (int16_t)r;
  if (had_range && distinct) {
    bool ok;
    *distinct = gfExprParseDistinct(parser, &ok);
    if (!ok) return false;
  }
  if (close_call(parser)) return true;
  if (distinct) {
    vm_mem_free(parser->heap, *distinct);
    *distinct = nullptr;
  }
  return false;
}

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
  gfExprCollectNodes(copy, parser->built);
  return copy;
}

static GFExprNode* parse_aggregate(GFExprParser* parser, int code, int form) {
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
  GFExprAggregate* node = new_aggregate(parser, typed_kind(code, gfExprResultClass(returned)),
                                        returned, range, crosstab, distinct);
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
  if (!parse_aggregate_tail(parser, &range, &crosstab, form == F_PERCENT ? &distinct : nullptr))
    return nullptr;
  if (form == F_PERCENT && crosstab) {
    vm_mem_free(parser->heap, distinct);
    gfExprSetError(parser, GF_MSG_PERCENT_CROSSTAB);
    return nullptr;
  }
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
    {u"<", 267, 0}, {u"<=", 266, 0}, {u"<>", 268, 0},
    {u"=", 263, 0}, {u">", 265, 0},  {u">=", 264, 0},
};

/* One CASE value list: items separated by commas, all of one class. */
GFExprNode* gfExprParseCaseValues(GFExprParser* parser) {
  std::vector<GFExprNode*> items;
  do {
    GFExprNode* item;
    if (gfExprMatchToken(parser, u"is", VM_TOK_IDENT)) {
      VmToken* op = vm_scan_take(parser->scanner, VM_TOK_PUNCT);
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
  GFExprNode* tested = parse_argument(parser, -1, true);
  if (!tested) return nullptr;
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
  if (branches.empty()) {
    gfExprSetError(parser, GF_MSG_BAD_ARGUMENT);
    return nullptr;
  }
  if (gfExprMatchToken(parser, u"else", VM_TOK_IDENT)) {
    otherwise = gfExprParseExpression(parser);
    if (parser->failed) return nullptr;
    if (gfExprResultClass(otherwise) != result_class) {
      gfExprSetError(parser, GF_MSG_BAD_ARGUMENT);
      return nullptr;
    }
  }
  int kind;
  switch (result_class) {
    case GF_CLASS_NUMBER: kind = 258; break;
    case GF_CLASS_STRING: kind = 259; break;
    case GF_CLASS_DATE: kind = 260; break;
    case GF_CLASS_TIME: kind = 261; break;
    default: gfExprSetError(parser, GF_MSG_BAD_ARGUMENT); return nullptr;
  }
  if (!close_call(parser)) return nullptr;
  GFExprCase* node = static_cast<GFExprCase*>(gfExprNewNode(parser, kind, (int)branches.size()));
  if (!node) return nullptr;
  node->tested = tested;
  node->otherwise = otherwise;
  node->cls = (int16_t)tested_class;
  memcpy(gfExprBranches(node), branches.data(), branches.size() * sizeof(GFCaseBranch));
  return node;
}

/* ---- Calls ---------------------------------------------------------------------------- */

int gfExprLookupFunction(GFExprParser* parser) {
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
  switch (cls) {
    case GF_CLASS_NUMBER: return 4;
    case GF_CLASS_BOOLEAN: return 7;
    case GF_CLASS_TIME: return 13;
    case GF_CLASS_DATE: return 14;
    default: return 6;
  }
}

/* Resolves a script function by name and argument types among the registered ones:
 * answers the status (0 accepted, 1 not a call, 2 refused) and the result type. A name
 * that is not registered is refused. */
static int resolve_function(GFExprSymbols* symbols, const WCHAR* name, const int16_t* types,
                            int count, int16_t* return_type) {
  if (!symbols->functions) return 2;
  for (GFSymbolFunction* f = (GFSymbolFunction*)vm_list_first(symbols->functions); f;
       f = (GFSymbolFunction*)vm_list_next(symbols->functions)) {
    if (qx_strcmpW(f->name, name) != 0) continue;
    if (f->arg_count >= 0 &&
        (f->arg_count != count || memcmp(f->arg_types, types, count * sizeof(int16_t))))
      continue;
    *return_type = f->return_type;
    return f->status;
  }
  return 2;
}

/* The node kind for a script function's result type; -1 for a type with no class. */
static int external_kind(int type) {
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
  if (!token) return nullptr;
  if (!parser->app || vm_scan_peek(parser->scanner) != VM_TOK_LPAREN) {
    vm_scan_unget(parser->scanner, token, VM_TOK_IDENT);
    return nullptr;
  }
  WCHAR name[GF_EXTERNAL_NAME_MAX + 1];
  lstrcpynW(name, token->text, GF_EXTERNAL_NAME_MAX + 1);
  CharLowerW(name);
  vm_token_release(parser->heap, token);
  vm_scan_accept(parser->scanner, VM_TOK_LPAREN);
  std::vector<GFExprNode*> args;
  std::vector<int16_t> types;
  if (vm_scan_peek(parser->scanner) != VM_TOK_RPAREN) {
    do {
      GFExprNode* argument = parse_argument(parser, -1, true);
      if (!argument) return nullptr;
      args.push_back(argument);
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
  if (!node || !(node->name = gfExprNewText(parser, name))) return nullptr;
  if (!args.empty())
    memcpy(gfExprExternalArgs(node), args.data(), args.size() * sizeof(GFExprNode*));
  return node;
}
