/* expr.h - what the expression engine offers the other subsystems: the date and time
 * value, expression nodes and attribute roots, the column symbol table, the expression
 * compiler (attributes, statement lists, sort keys) and the tree utilities. */
#ifndef GF_EXPR_EXPR_H
#define GF_EXPR_EXPR_H

#include "qxce.h"
#include "qxvm25.h"

struct GFControl;
struct GFTable;
struct GFObject;

/* A date, a time or both: the virtual machine's record, one layout for both sides (12 bytes,
 * also stored in item slots, rows and compiled images). */
typedef VmDateTime GFDateTime;
static_assert(sizeof(GFDateTime) == 12, "GFDateTime is a 12-byte value");

#define GF_NO_DATE VM_NO_DATE             /* year marker 0x8001 */
#define GF_NO_TIME VM_NO_TIME             /* hour marker */

int gfCompareDate(const GFDateTime* a, const GFDateTime* b);
int gfCompareDatetime(const GFDateTime* a, const GFDateTime* b);
int gfCompareTime(const GFDateTime* a, const GFDateTime* b);

/* Modes of gfParseDateTimeText. */
#define GF_DT_DATETIME 1                  /* a date, optionally followed by a time */
#define GF_DT_DATE 2                      /* yyyy-mm-dd */
#define GF_DT_TIME 3                      /* h:mm[:ss[(:|.)fraction]] */
/* Reads a date and/or time text in the mode; 1 when it is valid, else 0 with *out set to
 * the null value (both markers). A date alone gets hour 255, a time alone the year marker. */
[[nodiscard]] int gfParseDateTimeText(const WCHAR* text, int mode, GFDateTime* out);

/* ---- Result classes and node kinds ------------------------------------------------ */

#define GF_CLASS_STRING 0
#define GF_CLASS_NUMBER 1
#define GF_CLASS_BOOLEAN 3
#define GF_CLASS_TIME 5
#define GF_CLASS_DATE 6                   /* date or datetime */
#define GF_CLASS_BITMAP 7
#define GF_CLASS_NONE 8                   /* no node, or a kind without a class */
#define GF_CLASS_FROM_NODE (-1)           /* kind table: the class is read from the node */

/* What the fields after a node's kind are; decides size, children and copy. */
enum GFExprShape : uint8_t {
  GF_SHAPE_NEVER,                         /* kinds that never appear as nodes */
  GF_SHAPE_BINARY,                        /* GFExprBinary */
  GF_SHAPE_UNARY,                         /* GFExprUnary */
  GF_SHAPE_TERNARY,                       /* GFExprTernary */
  GF_SHAPE_COLUMN,                        /* GFExprColumn */
  GF_SHAPE_NUMBER,                        /* GFExprNumber */
  GF_SHAPE_STRING,                        /* GFExprString */
  GF_SHAPE_DATE,                          /* GFExprDateLiteral */
  GF_SHAPE_ROOT,                          /* GFAttrValue (attribute roots, 182, 247) */
  GF_SHAPE_AGGREGATE,                     /* GFExprAggregate */
  GF_SHAPE_RESULT_REF,                    /* GFExprResultRef */
  GF_SHAPE_CALL,                          /* GFExprCall */
  GF_SHAPE_GETROW,                        /* GFExprGetRow */
  GF_SHAPE_CROSSTAB,                      /* GFExprCrosstab */
  GF_SHAPE_EXTERNAL,                      /* GFExprExternal + args */
  GF_SHAPE_NAMED,                         /* GFExprNamed */
  GF_SHAPE_ARGUMENT,                      /* GFExprArgument */
  GF_SHAPE_VALUE_LIST,                    /* GFExprValueList + items */
  GF_SHAPE_CASE                           /* GFExprCase + branches */
};

/* Every node kind, once: K(name, number, shape, result class), shape GF_SHAPE_x and class
 * GF_CLASS_x. Numbers ascend; a number not listed is a kind that never appears as a node, and
 * so are the NEVER rows, which name built-in function ids that are rewritten or refused. Kinds
 * of one family by class go number, string, date, time (typed_kind in functions.cpp). */
#define GF_EXPR_KINDS(K) \
  K(GF_EK_LT, 0, BINARY, BOOLEAN) /* number comparisons: < <= <> = > >= */ \
  K(GF_EK_LE, 1, BINARY, BOOLEAN) \
  K(GF_EK_NE, 2, BINARY, BOOLEAN) \
  K(GF_EK_EQ, 3, BINARY, BOOLEAN) \
  K(GF_EK_GT, 4, BINARY, BOOLEAN) \
  K(GF_EK_GE, 5, BINARY, BOOLEAN) \
  K(GF_EK_STRING_LT, 6, BINARY, BOOLEAN) /* string comparisons */ \
  K(GF_EK_STRING_LE, 7, BINARY, BOOLEAN) \
  K(GF_EK_STRING_NE, 8, BINARY, BOOLEAN) \
  K(GF_EK_STRING_EQ, 9, BINARY, BOOLEAN) \
  K(GF_EK_STRING_GT, 10, BINARY, BOOLEAN) \
  K(GF_EK_STRING_GE, 11, BINARY, BOOLEAN) \
  K(GF_EK_TIME_LT, 12, BINARY, BOOLEAN) /* time comparisons */ \
  K(GF_EK_TIME_LE, 13, BINARY, BOOLEAN) \
  K(GF_EK_TIME_NE, 14, BINARY, BOOLEAN) \
  K(GF_EK_TIME_EQ, 15, BINARY, BOOLEAN) \
  K(GF_EK_TIME_GT, 16, BINARY, BOOLEAN) \
  K(GF_EK_TIME_GE, 17, BINARY, BOOLEAN) \
  K(GF_EK_DATE_LT, 18, BINARY, BOOLEAN) /* date comparisons */ \
  K(GF_EK_DATE_LE, 19, BINARY, BOOLEAN) \
  K(GF_EK_DATE_NE, 20, BINARY, BOOLEAN) \
  K(GF_EK_DATE_EQ, 21, BINARY, BOOLEAN) \
  K(GF_EK_DATE_GT, 22, BINARY, BOOLEAN) \
  K(GF_EK_DATE_GE, 23, BINARY, BOOLEAN) \
  K(GF_EK_COL_NUMBER, 24, COLUMN, NUMBER) /* column references */ \
  K(GF_EK_COL_STRING, 25, COLUMN, STRING) \
  K(GF_EK_COL_DATE, 26, COLUMN, DATE) \
  K(GF_EK_COL_TIME, 27, COLUMN, TIME) \
  K(GF_EK_COL_DATETIME, 28, COLUMN, DATE) \
  K(GF_EK_NUMBER, 29, NUMBER, NUMBER) /* literals */ \
  K(GF_EK_STRING, 30, STRING, STRING) \
  K(GF_EK_DATE, 31, DATE, DATE) \
  K(GF_EK_TIME, 32, DATE, TIME) \
  K(GF_EK_DATETIME, 33, DATE, DATE) \
  K(GF_ATTR_BOOL, 34, ROOT, BOOLEAN) /* attribute roots (also expected kinds of the compiler) */ \
  K(GF_ATTR_NUMBER, 35, ROOT, NUMBER) \
  K(GF_ATTR_INT, 36, ROOT, NONE) /* int32 with a unit */ \
  K(GF_ATTR_STRING, 37, ROOT, STRING) \
  K(GF_ATTR_FORMAT, 38, ROOT, STRING) /* display format */ \
  K(GF_ATTR_DATE, 39, ROOT, DATE) \
  K(GF_ATTR_TIME, 40, ROOT, TIME) \
  K(GF_ATTR_DATETIME, 41, ROOT, DATE) /* date or datetime */ \
  K(GF_ATTR_BITMAP, 42, ROOT, BITMAP) \
  K(GF_ATTR_POINTER, 43, ROOT, NONE) /* mouse pointer name */ \
  K(GF_EK_AND, 44, BINARY, BOOLEAN) /* operators */ \
  K(GF_EK_OR, 45, BINARY, BOOLEAN) \
  K(GF_EK_NOT, 46, UNARY, BOOLEAN) \
  K(GF_EK_NEGATE, 47, UNARY, NUMBER) \
  K(GF_EK_MULTIPLY, 48, BINARY, NUMBER) \
  K(GF_EK_ADD, 49, BINARY, NUMBER) \
  K(GF_EK_SUBTRACT, 50, BINARY, NUMBER) \
  K(GF_EK_DIVIDE, 51, BINARY, NUMBER) \
  K(GF_EK_PERCENT, 52, NEVER, NONE) /* PERCENT: rewritten, never a node */ \
  K(GF_EK_SUM, 53, AGGREGATE, NUMBER) /* aggregates */ \
  K(GF_EK_AVG, 54, AGGREGATE, NUMBER) \
  K(GF_EK_COUNT_NUMBER, 55, AGGREGATE, NUMBER) /* COUNT by argument class */ \
  K(GF_EK_COUNT_STRING, 56, AGGREGATE, NUMBER) \
  K(GF_EK_COUNT_DATE, 57, AGGREGATE, NUMBER) \
  K(GF_EK_COUNT_TIME, 58, AGGREGATE, NUMBER) \
  K(GF_EK_CUMSUM, 59, AGGREGATE, NUMBER) \
  K(GF_EK_CUMCOUNT, 60, NEVER, NONE) /* cumulative functions other than the sum: refused */ \
  K(GF_EK_CUMAVG, 61, NEVER, NONE) \
  K(GF_EK_CUMPERCENT, 62, NEVER, NONE) /* CUMULATIVEPERCENT: rewritten, never a node */ \
  K(GF_EK_CUMMAX, 63, NEVER, NONE) \
  K(GF_EK_CUMMIN, 67, NEVER, NONE) \
  K(GF_EK_FIRST_NUMBER, 71, AGGREGATE, NUMBER) /* FIRST, LAST, MAX, MIN by argument class */ \
  K(GF_EK_FIRST_STRING, 72, AGGREGATE, STRING) \
  K(GF_EK_FIRST_DATE, 73, AGGREGATE, DATE) \
  K(GF_EK_FIRST_TIME, 74, AGGREGATE, TIME) \
  K(GF_EK_LAST_NUMBER, 75, AGGREGATE, NUMBER) \
  K(GF_EK_LAST_STRING, 76, AGGREGATE, STRING) \
  K(GF_EK_LAST_DATE, 77, AGGREGATE, DATE) \
  K(GF_EK_LAST_TIME, 78, AGGREGATE, TIME) \
  K(GF_EK_PREVIOUS, 79, NEVER, NONE) /* PREVIOUS: refused */ \
  K(GF_EK_MAX_NUMBER, 83, AGGREGATE, NUMBER) \
  K(GF_EK_MAX_STRING, 84, AGGREGATE, STRING) \
  K(GF_EK_MAX_DATE, 85, AGGREGATE, DATE) \
  K(GF_EK_MAX_TIME, 86, AGGREGATE, TIME) \
  K(GF_EK_MIN_NUMBER, 87, AGGREGATE, NUMBER) \
  K(GF_EK_MIN_STRING, 88, AGGREGATE, STRING) \
  K(GF_EK_MIN_DATE, 89, AGGREGATE, DATE) \
  K(GF_EK_MIN_TIME, 90, AGGREGATE, TIME) \
  K(GF_EK_AGGR_RESULT, 91, RESULT_REF, NONE) /* bound aggregate result reference */ \
  K(GF_EK_ASC, 92, CALL, NUMBER) /* built-in function calls */ \
  K(GF_EK_CHAR, 93, CALL, STRING) \
  K(GF_EK_CONCAT, 94, BINARY, STRING) \
  K(GF_EK_FILL, 95, CALL, STRING) \
  K(GF_EK_LEFT, 96, CALL, STRING) \
  K(GF_EK_LEN, 97, CALL, NUMBER) \
  K(GF_EK_LOWER, 98, CALL, STRING) \
  K(GF_EK_LEFTTRIM, 99, CALL, STRING) \
  K(GF_EK_MID, 100, CALL, STRING) \
  K(GF_EK_POS, 101, CALL, NUMBER) \
  K(GF_EK_REPLACE, 102, CALL, STRING) \
  K(GF_EK_RIGHT, 103, CALL, STRING) \
  K(GF_EK_RIGHTTRIM, 104, CALL, STRING) \
  K(GF_EK_SPACE, 105, CALL, STRING) \
  K(GF_EK_TRIM, 106, CALL, STRING) \
  K(GF_EK_UPPER, 107, CALL, STRING) \
  K(GF_EK_CEILING, 108, CALL, NUMBER) \
  K(GF_EK_COS, 109, CALL, NUMBER) \
  K(GF_EK_EXP, 110, CALL, NUMBER) \
  K(GF_EK_FACT, 111, CALL, NUMBER) \
  K(GF_EK_INT, 112, CALL, NUMBER) \
  K(GF_EK_LOG, 113, CALL, NUMBER) \
  K(GF_EK_LOGTEN, 114, CALL, NUMBER) \
  K(GF_EK_MOD, 115, CALL, NUMBER) \
  K(GF_EK_PI, 116, CALL, NUMBER) \
  K(GF_EK_RAND, 117, CALL, NUMBER) \
  K(GF_EK_ROUND, 118, CALL, NUMBER) \
  K(GF_EK_SIGN, 119, CALL, NUMBER) \
  K(GF_EK_SIN, 120, CALL, NUMBER) \
  K(GF_EK_SQRT, 121, CALL, NUMBER) \
  K(GF_EK_TAN, 122, CALL, NUMBER) \
  K(GF_EK_TRUNCATE, 123, CALL, NUMBER) \
  K(GF_EK_DAY, 124, CALL, NUMBER) \
  K(GF_EK_DAYNUMBER, 125, CALL, NUMBER) \
  K(GF_EK_DAYSAFTER, 126, CALL, NUMBER) \
  K(GF_EK_DAYNAME, 127, CALL, STRING) \
  K(GF_EK_MONTH, 128, CALL, NUMBER) \
  K(GF_EK_RELATIVEDATE, 129, CALL, DATE) \
  K(GF_EK_TODAY, 130, CALL, DATE) \
  K(GF_EK_YEAR, 131, CALL, NUMBER) \
  K(GF_EK_HOUR, 132, CALL, NUMBER) \
  K(GF_EK_MINUTE, 133, CALL, NUMBER) \
  K(GF_EK_NOW, 134, CALL, TIME) \
  K(GF_EK_RELATIVETIME, 135, CALL, TIME) \
  K(GF_EK_SECOND, 136, CALL, NUMBER) \
  K(GF_EK_SECONDSAFTER, 137, CALL, NUMBER) \
  K(GF_EK_ABS, 138, CALL, NUMBER) \
  K(GF_EK_STRING_OF_NUMBER, 139, CALL, STRING) /* STRING by argument class */ \
  K(GF_EK_STRING_OF_DATE, 140, CALL, STRING) \
  K(GF_EK_STRING_OF_TIME, 141, CALL, STRING) \
  K(GF_EK_NUMBER_OF_STRING, 142, CALL, NUMBER) \
  K(GF_EK_IF_NUMBER, 143, CALL, NUMBER) /* IF by result class */ \
  K(GF_EK_IF_STRING, 144, CALL, STRING) \
  K(GF_EK_IF_BITMAP, 145, CALL, BITMAP) \
  K(GF_EK_MATCH, 146, CALL, BOOLEAN) \
  K(GF_EK_GETTEXT, 147, CALL, STRING) \
  K(GF_EK_GETROW, 148, GETROW, NUMBER) \
  K(GF_EK_ISNUMBER, 149, CALL, BOOLEAN) \
  K(GF_EK_ISTIME, 150, CALL, BOOLEAN) \
  K(GF_EK_ISNULL_NUMBER, 151, CALL, BOOLEAN) /* ISNULL by argument class */ \
  K(GF_EK_ISNULL_STRING, 152, CALL, BOOLEAN) \
  K(GF_EK_ISNULL_DATE, 153, CALL, BOOLEAN) \
  K(GF_EK_ISDATE, 154, CALL, BOOLEAN) \
  K(GF_EK_ISDATETIME, 155, NEVER, NONE) /* text is a valid datetime */ \
  K(GF_EK_ISSELECTED, 156, CALL, BOOLEAN) \
  K(GF_EK_PROFILESTRING, 157, CALL, STRING) \
  K(GF_EK_PROFILEINT, 158, CALL, NUMBER) \
  K(GF_EK_POWER, 159, BINARY, NUMBER) /* ^ */ \
  K(GF_EK_DATE_OF_STRING, 160, CALL, DATE) \
  K(GF_EK_DATETIME_OF_STRING, 161, CALL, DATE) \
  K(GF_EK_TIME_OF_STRING, 162, CALL, TIME) \
  K(GF_EK_LONG, 163, CALL, NUMBER) \
  K(GF_EK_REAL, 164, CALL, NUMBER) \
  K(GF_EK_INTEGER, 165, CALL, NUMBER) \
  K(GF_EK_BITMAP, 166, CALL, BITMAP) \
  K(GF_EK_PAGE, 168, CALL, NUMBER) \
  K(GF_EK_PAGECOUNT, 169, CALL, NUMBER) \
  K(GF_EK_CUMSUM_RESULT, 170, RESULT_REF, NONE) /* bound cumulative-sum result reference */ \
  K(GF_EK_STDEV, 171, AGGREGATE, NUMBER) \
  K(GF_EK_STDEVP, 172, AGGREGATE, NUMBER) \
  K(GF_EK_VAR, 173, AGGREGATE, NUMBER) \
  K(GF_EK_VARP, 174, AGGREGATE, NUMBER) \
  K(GF_EK_FUNCTION_NONE, 175, NEVER, NONE) /* no built-in function; also kind "any" */ \
  K(GF_EK_DATE_OF_DATE, 176, CALL, DATE) /* DATE, TIME, DATETIME of dates and numbers */ \
  K(GF_EK_DATE_OF_NUMBERS, 177, CALL, DATE) \
  K(GF_EK_TIME_OF_DATE, 178, CALL, TIME) \
  K(GF_EK_DATETIME_OF_DATE, 179, CALL, DATE) \
  K(GF_EK_STRING_OF_STRING, 180, CALL, STRING) \
  K(GF_EK_DESCRIBE, 181, CALL, STRING) \
  K(GF_EK_STATEMENT_LIST, 182, ROOT, FROM_NODE) /* statement list */ \
  K(GF_EK_EXTERNAL_STRING, 183, EXTERNAL, STRING) /* external (script) calls by result type */ \
  K(GF_EK_EXTERNAL_DATE, 184, EXTERNAL, DATE) \
  K(GF_EK_EXTERNAL_NUMBER, 185, EXTERNAL, NUMBER) \
  K(GF_EK_EXTERNAL_BOOLEAN, 186, EXTERNAL, BOOLEAN) \
  K(GF_EK_EXTERNAL_TIME, 187, EXTERNAL, TIME) \
  K(GF_EK_WORDCAP, 188, CALL, STRING) \
  K(GF_EK_LOOKUPDISPLAY, 189, CALL, STRING) \
  K(GF_EK_ROWCOUNT, 190, CALL, NUMBER) \
  K(GF_EK_CROSSTAB_SUM, 191, CROSSTAB, NUMBER) /* crosstab functions of one number */ \
  K(GF_EK_CROSSTAB_AVG, 192, CROSSTAB, NUMBER) \
  K(GF_EK_CROSSTAB_COUNT, 193, CROSSTAB, NUMBER) \
  K(GF_EK_CROSSTAB_MIN, 194, CROSSTAB, NUMBER) \
  K(GF_EK_CROSSTAB_F5, 195, CROSSTAB, NUMBER) \
  K(GF_EK_CROSSTAB_F6, 196, CROSSTAB, NUMBER) \
  K(GF_EK_CROSSTAB_F7, 197, CROSSTAB, NUMBER) \
  K(GF_EK_CROSSTAB_MAX, 198, CROSSTAB, NUMBER) \
  K(GF_EK_CROSSTAB_F9, 199, CROSSTAB, NUMBER) \
  K(GF_EK_CROSSTAB_F10, 200, CROSSTAB, NUMBER) \
  K(GF_EK_CROSSTAB_F11, 201, CROSSTAB, NUMBER) \
  K(GF_EK_IF_DATE, 202, CALL, DATE) \
  K(GF_EK_IF_TIME, 203, CALL, TIME) \
  K(GF_EK_COMPUTE_NUMBER, 204, NAMED, NUMBER) /* named computed fields */ \
  K(GF_EK_COMPUTE_STRING, 205, NAMED, STRING) \
  K(GF_EK_COMPUTE_DATE, 206, NAMED, DATE) \
  K(GF_EK_COMPUTE_TIME, 207, NAMED, TIME) \
  K(GF_EK_ROWHEIGHT, 208, CALL, NUMBER) \
  K(GF_EK_LARGE_NUMBER, 209, AGGREGATE, NUMBER) /* LARGE, SMALL by class of what they return */ \
  K(GF_EK_LARGE_STRING, 210, AGGREGATE, STRING) \
  K(GF_EK_LARGE_DATE, 211, AGGREGATE, DATE) \
  K(GF_EK_LARGE_TIME, 212, AGGREGATE, TIME) \
  K(GF_EK_SMALL_NUMBER, 213, AGGREGATE, NUMBER) \
  K(GF_EK_SMALL_STRING, 214, AGGREGATE, STRING) \
  K(GF_EK_SMALL_DATE, 215, AGGREGATE, DATE) \
  K(GF_EK_SMALL_TIME, 216, AGGREGATE, TIME) \
  K(GF_EK_MEDIAN, 217, AGGREGATE, NUMBER) \
  K(GF_EK_MODE, 218, AGGREGATE, NUMBER) \
  K(GF_EK_CROSSTAB_CELL_SUM, 228, CROSSTAB, NUMBER) /* crosstab cell references (n, m, text) */ \
  K(GF_EK_CROSSTAB_CELL_AVG, 229, CROSSTAB, NUMBER) \
  K(GF_EK_CROSSTAB_CELL_COUNT, 230, CROSSTAB, NUMBER) \
  K(GF_EK_CROSSTAB_CELL_MIN, 231, CROSSTAB, NUMBER) \
  K(GF_EK_CROSSTAB_CELL_F5, 232, CROSSTAB, NUMBER) \
  K(GF_EK_CROSSTAB_CELL_F6, 233, CROSSTAB, NUMBER) \
  K(GF_EK_CROSSTAB_CELL_F7, 234, CROSSTAB, NUMBER) \
  K(GF_EK_CROSSTAB_CELL_MAX, 235, CROSSTAB, NUMBER) \
  K(GF_EK_CROSSTAB_CELL_F9, 236, CROSSTAB, NUMBER) \
  K(GF_EK_CROSSTAB_CELL_F10, 237, CROSSTAB, NUMBER) \
  K(GF_EK_CROSSTAB_CELL_F11, 238, CROSSTAB, NUMBER) \
  K(GF_EK_ARG_NUMBER, 239, ARGUMENT, NUMBER) /* retrieval arguments */ \
  K(GF_EK_ARG_STRING, 240, ARGUMENT, STRING) \
  K(GF_EK_ARG_DATE, 241, ARGUMENT, DATE) \
  K(GF_EK_ARG_TIME, 242, ARGUMENT, TIME) \
  K(GF_EK_PAGEACROSS, 243, CALL, NUMBER) \
  K(GF_EK_PAGECOUNTACROSS, 244, CALL, NUMBER) \
  K(GF_EK_ISROWMODIFIED, 245, CALL, BOOLEAN) \
  K(GF_EK_ISROWNEW, 246, CALL, BOOLEAN) \
  K(GF_EK_DEFERRED_ANY, 247, ROOT, NONE) /* placeholder root of the "any" kind */ \
  K(GF_EK_LIKE, 248, TERNARY, BOOLEAN) \
  K(GF_EK_IN_NUMBER, 249, BINARY, BOOLEAN) /* IN by class */ \
  K(GF_EK_VALUE_LIST, 250, VALUE_LIST, FROM_NODE) /* value list of IN and CASE */ \
  K(GF_EK_IN_STRING, 251, BINARY, BOOLEAN) \
  K(GF_EK_IN_DATE, 252, BINARY, BOOLEAN) \
  K(GF_EK_IN_TIME, 253, BINARY, BOOLEAN) \
  K(GF_EK_BETWEEN_NUMBER, 254, TERNARY, BOOLEAN) /* BETWEEN by class */ \
  K(GF_EK_BETWEEN_STRING, 255, TERNARY, BOOLEAN) \
  K(GF_EK_BETWEEN_DATE, 256, TERNARY, BOOLEAN) \
  K(GF_EK_BETWEEN_TIME, 257, TERNARY, BOOLEAN) \
  K(GF_EK_CASE_NUMBER, 258, CASE, NUMBER) /* CASE by result class */ \
  K(GF_EK_CASE_STRING, 259, CASE, STRING) \
  K(GF_EK_CASE_DATE, 260, CASE, DATE) \
  K(GF_EK_CASE_TIME, 261, CASE, TIME) \
  K(GF_EK_CASE_RANGE, 262, BINARY, FROM_NODE) /* low TO high inside a CASE value list */ \
  K(GF_EK_CASE_IS_EQ, 263, UNARY, FROM_NODE) /* IS =, >=, >, <=, <, <> of a CASE value list */ \
  K(GF_EK_CASE_IS_GE, 264, UNARY, FROM_NODE) \
  K(GF_EK_CASE_IS_GT, 265, UNARY, FROM_NODE) \
  K(GF_EK_CASE_IS_LE, 266, UNARY, FROM_NODE) \
  K(GF_EK_CASE_IS_LT, 267, UNARY, FROM_NODE) \
  K(GF_EK_CASE_IS_NE, 268, UNARY, FROM_NODE) \
  K(GF_EK_RGB, 269, CALL, NUMBER) \
  K(GF_EK_CURRENTROW, 270, CALL, NUMBER) \
  K(GF_EK_STRING_COLUMN_EQ, 271, BINARY, BOOLEAN) /* string column = string literal */ \
  K(GF_EK_LASTPOS, 272, CALL, NUMBER) \
  K(GF_EK_ATAN, 273, CALL, NUMBER) \
  K(GF_EK_ASIN, 274, CALL, NUMBER) \
  K(GF_EK_ACOS, 275, CALL, NUMBER)

#define GF_EK_ENUMERATOR(name, number, shape, cls) name = number,
enum GFExprKind : int16_t {
  GF_EXPR_KINDS(GF_EK_ENUMERATOR)
  GF_EK_KIND_COUNT = 276,                 /* kinds are 0..275 */
  GF_EK_STRING_CMP = GF_EK_STRING_LT,     /* first of each comparison family: + comparison */
  GF_EK_TIME_CMP = GF_EK_TIME_LT,
  GF_EK_DATE_CMP = GF_EK_DATE_LT,
  GF_EK_CROSSTAB_FIRST = GF_EK_CROSSTAB_SUM,    /* crosstab functions 191..201 */
  GF_EK_CROSSTAB_LAST = GF_EK_CROSSTAB_F11,
  GF_EK_CROSSTAB_CELL_FIRST = GF_EK_CROSSTAB_CELL_SUM,  /* crosstab cell references 228..238 */
  GF_EK_CROSSTAB_CELL_LAST = GF_EK_CROSSTAB_CELL_F11,
  GF_ATTR_ANY = GF_EK_FUNCTION_NONE       /* expected kind: the root that fits the class */
};

/* The shape of a kind; GF_SHAPE_NEVER for a kind outside 0..275 or one that is never a node. */
GFExprShape gfExprKindShape(int kind);

/* Unit kinds of integer roots. */
#define GF_UNIT_NONE 0
#define GF_UNIT_HORIZONTAL 1
#define GF_UNIT_VERTICAL 2

/* The reference-counted text of a string literal: the scanner's token, shared with it. */
typedef VmToken GFRefString;

/* ---- Nodes ------------------------------------------------------------------------
 * Every node starts with its kind; the fields that follow depend on it. Nodes are zeroed
 * blocks of the control's heap and group. Records with a trailing array keep it directly
 * after the record in the same block (gfExprItems and friends reach it); such records are
 * pointer-aligned so that the array is too. */

struct GFExprNode {
  int16_t kind;
};

/* Comparisons, AND, OR, arithmetic, power, concatenation, 271, IN (tested, list), 262. */
struct GFExprBinary : GFExprNode {
  GFExprNode* left;
  GFExprNode* right;
};

/* NOT, unary minus, the relations 263..268 of a CASE value list. */
struct GFExprUnary : GFExprNode {
  GFExprNode* operand;
};

/* LIKE {text, pattern, escape or none}; BETWEEN {tested, lower, upper}. */
struct GFExprTernary : GFExprNode {
  GFExprNode* first;
  GFExprNode* second;
  GFExprNode* third;
};

/* Column references 24..28. */
struct GFExprColumn : GFExprNode {
  int16_t column;                         /* 1-based column index */
  int16_t original;                       /* 1: the value as retrieved */
  int16_t offset;                         /* row offset ([n] / [-n]) */
};

struct GFExprNumber : GFExprNode {
  double value;
};

struct GFExprString : GFExprNode {
  GFRefString* text;                      /* one reference owned by the node */
};

/* Date, time and datetime literals 31..33. */
struct GFExprDateLiteral : GFExprNode {
  GFDateTime value;
};

/* One item of a DISTINCT clause. */
struct GFDistinctItem {
  GFExprNode* expression;
  int16_t cls;                            /* its result class */
};
/* The DISTINCT clause of an aggregate: the count, then count items after the record. */
struct alignas(void*) GFDistinctList {
  int16_t count;
};

/* Aggregates (53..59, 71..78, 83..90, 171..174, 217, 218) and LARGE/SMALL (209..216). */
struct GFExprAggregate : GFExprNode {
  GFExprNode* argument;                   /* LARGE/SMALL: the returned expression */
  GFDistinctList* distinct;               /* or none */
  int16_t range;                          /* -1 all, -2 page, -3 graph/object/crosstab, n group */
  int16_t crosstab;                       /* 1: the range was written "crosstab" */
  GFExprNode* sort;                       /* LARGE/SMALL only */
  GFExprNode* rank;                       /* LARGE/SMALL only */
};

/* Bound aggregate and cumulative-sum result references 91, 170. */
struct GFExprResultRef : GFExprNode {
  int16_t range;
  int16_t slot;
};

/* Built-in function calls: up to four arguments in argument order. */
#define GF_CALL_ARGS 4
struct GFExprCall : GFExprNode {
  int16_t count;
  GFExprNode* args[GF_CALL_ARGS];
};

struct GFExprGetRow : GFExprNode {
  int16_t offset;
};

/* Crosstab functions 191..201 {n} and 228..238 {n, m, expression text}. */
struct GFExprCrosstab : GFExprNode {
  int16_t first;
  int16_t second;
  WCHAR* text;                            /* heap copy; none for 191..201 */
  int16_t cell;                           /* the row offset of the label replica that
                                             evaluates it (gfExprSetCellIndex); 0 else */
};

/* External (script) calls 183..187; count argument trees follow the record. */
struct GFExprExternal : GFExprNode {
  WCHAR* name;                            /* lower-cased heap copy */
  int16_t count;
};

/* Named computed fields 204..207. */
struct GFExprNamed : GFExprNode {
  WCHAR* name;                            /* lower-cased heap copy */
};

/* Retrieval arguments 239..242. */
struct GFExprArgument : GFExprNode {
  int16_t index;                          /* 0-based in the argument list */
};

/* Value list 250 (IN and CASE branches); count item trees follow the record. */
struct alignas(void*) GFExprValueList : GFExprNode {
  uint16_t count;
  int16_t cls;                            /* class of the items */
};

/* One CASE branch. */
struct GFCaseBranch {
  GFExprNode* values;                     /* a value list (250) */
  GFExprNode* result;
};
/* CASE 258..261; count branches follow the record. */
struct GFExprCase : GFExprNode {
  GFExprNode* tested;
  GFExprNode* otherwise;                  /* ELSE result, or none */
  uint16_t count;
  int16_t cls;                            /* class of the tested expression */
};

/* The attribute root (kinds 34..43), and with the same record the statement list (182)
 * and the deferred "any" placeholder (247). All roots have one size, so a compiled root
 * can be copied over a placeholder that others already hold. */
struct GFAttrValue : GFExprNode {
  uint16_t flags;                         /* GF_ATTR_DEFERRED */
  WCHAR* source;                          /* heap copy of the text as written (constant, tab too) */
  GFExprNode* expression;                 /* or none */
  int16_t needs_eval;                     /* 1: a reader must evaluate again */
  int16_t shared;                         /* 1: owned elsewhere, left alone by gfExprFree */
  /* the kind's own fields */
  int16_t bool_constant;                  /* 34: 1 true, 0 false */
  double number_cache;                    /* 35 */
  double number_constant;
  int32_t int_cache;                      /* 36 */
  int32_t int_constant;
  int16_t unit;                           /* 36: GF_UNIT_* */
  uint8_t data_kind;                      /* 38: column type code of the values formatted */
  WCHAR* text_cache;                      /* 37, 43 */
  WCHAR* text_constant;                   /* 37, 38, 43 */
  void* format_cache;                     /* 38: compiled display format (owned by the readers) */
  void* pointer_entry;                    /* 43: entry of the control's pointer chain */
  GFDateTime datetime_cache;              /* 39..41 */
  GFDateTime datetime_constant;
  int16_t item_count;                     /* 182: number of items */
  GFAttrValue** items;                    /* 182: the item roots (own block) */
};

/* The trailing arrays. */
inline GFExprNode** gfExprItems(GFExprValueList* list) { return (GFExprNode**)(list + 1); }
inline GFExprNode** gfExprExternalArgs(GFExprExternal* call) { return (GFExprNode**)(call + 1); }
inline GFCaseBranch* gfExprBranches(GFExprCase* node) { return (GFCaseBranch*)(node + 1); }
inline GFDistinctItem* gfDistinctItems(GFDistinctList* list) { return (GFDistinctItem*)(list + 1); }

/* Compiled sort keys: count, then count keys after the record. */
struct GFSortKey {
  GFAttrValue* root;
  uint8_t descending;
};
struct alignas(void*) GFSortKeys {
  int16_t count;
};
inline GFSortKey* gfSortKeyItems(GFSortKeys* keys) { return (GFSortKey*)(keys + 1); }

/* The evaluation context of every evaluator and attribute reader: the control, its table,
 * the row evaluated for and, while a validation rule judges a text, that text. The row is
 * named by the caller (the row painted, laid out or hit); the table's current row is the
 * cursor and is read only where the cursor is meant. */
struct GFEvalContext {
  GFControl* control;
  int32_t row;                            /* 0-based in the primary buffer; -1 none */
  GFTable* table;
  const WCHAR* accepted_text = nullptr;   /* the text being accepted (may be NULL) */
  bool accepting = false;                 /* GETTEXT() answers accepted_text, not the editor */
};
/* A context for row of the control's table. */
GFEvalContext gfEvalRow(GFControl* control, int32_t row);
/* A context for the control's current row (the cursor; -1 without a table). */
GFEvalContext gfEvalCursor(GFControl* control);

/* ---- Column symbol table ----------------------------------------------------------- */

/* One column as the compiler sees it. */
struct GFSymbolColumn {
  uint8_t type;                           /* column type code */
  uint8_t referenced;                     /* 1: an expression refers to the column */
  WCHAR* name;                            /* lower-cased; the hash key */
  int16_t index;                          /* column number */
  int16_t width;                          /* display width in characters */
};

/* A named computed field: its root when known, else its declared kind and data type. */
struct GFSymbolCompute {
  WCHAR* name;                            /* lower-cased; the hash key */
  GFAttrValue* root;                      /* the compute's expression root, or none */
  int16_t item_kind;                      /* without a root: 2 = computed field */
  int16_t data_type; /* without a root: 1 string, 3 date, 5 time, other number */
};

/* A retrieval argument: type 1 string, 2 number, 3 datetime, 4 date, 5 time. */
struct GFSymbolArgument {
  WCHAR* name;
  int16_t type;
  int16_t is_array;
};

/* A script function registered for external calls. */
struct GFSymbolFunction {
  WCHAR* name;                            /* lower-cased */
  int16_t return_type;                    /* virtual-machine type code of the result */
  int16_t status; /* what resolving answers: 0 accepted, 1 not a call, other refused */
  int16_t arg_count;                      /* -1: any arguments; else the count required */
  int16_t arg_types[8]; /* type codes required (arg_count <= 8), when arg_count >= 0 */
};

struct GFExprSymbols {
  VM_HEAP heap;                           /* the control's heap and group: every node goes there */
  VM_GROUP group;
  const VmAppContext* app;                /* none: external functions are unknown */
  const WCHAR* text;                      /* text of the compile in progress (set by the caller) */
  int16_t result_width;                   /* display width of the last compile */
  int16_t column_count;                   /* columns of the table, column 0 included */
  int16_t number_limit; /* "#n" reaches columns 1 .. number_limit - 1; 0: every column */
  int16_t group_count;                    /* bound of the group level in aggregate ranges */
  uint8_t data_kind; /* last result: 1 string/boolean/bitmap, 2 number, 3 date, 5 time */
  VmHash* columns;                        /* GFSymbolColumn by name */
  VmHash* computes;                       /* GFSymbolCompute by name, or none */
  int16_t argument_count;                 /* retrieval arguments, or -1 when there is no list */
  GFSymbolArgument* arguments;            /* own block */
  GFSymbolColumn** entries;               /* entries[n] for columns 1..n; own block */
  int16_t entry_capacity;
  VmList* functions;                      /* GFSymbolFunction, or none */
  uint32_t serial;                        /* unique to this table in the process */
  uint32_t open_names;                    /* identifiers compiled that were no column: they
                                             may read otherwise once more is declared */
};

/* Builds or rebuilds the control's symbol table (control->symbols) and answers it. It
 * holds the control's group count and application context; the columns and arguments of
 * the control's table are declared with the gfSymbolsAdd* calls. */
GFExprSymbols* gfColumnSymbolTable(GFControl* control);
/* A fresh symbol table in heap and group, for about column_hint columns. NULL on memory. */
GFExprSymbols* gfSymbolsCreate(VM_HEAP heap, VM_GROUP group, int32_t column_hint);
/* Frees a symbol table and everything it made. */
void gfSymbolsFree(GFExprSymbols* symbols);
/* Declares the next column (numbers start at 1): name (lower-cased copy is kept), type code
 * and display width. A column without a name, or with the name of an earlier one, is
 * reached by number only. Answers the column number, or -1 on memory. */
[[nodiscard]] int gfSymbolsAddColumn(GFExprSymbols* symbols, const WCHAR* name, int type, int width);
/* Declares a named computed field with its root (class from the root), or without a root
 * with its data type (1 string, 3 date, 5 time, other number); a name declared again takes
 * the new root. 0, or -1 on memory. */
[[nodiscard]] int gfSymbolsAddCompute(GFExprSymbols* symbols, const WCHAR* name, GFAttrValue* root,
                                      int data_type);
/* Declares the next retrieval argument (type 1 string, 2 number, 3 datetime, 4 date, 5
 * time). Answers its index, or -1 on memory. */
[[nodiscard]] int gfSymbolsAddArgument(GFExprSymbols* symbols, const WCHAR* name, int type, int is_array);
/* Registers a script function that external calls may resolve to: the result type code
 * (1-5, 9, 10 number; 6, 18 string; 7 boolean; 12, 14 date; 13 time), the status resolving
 * answers and, unless arg_count is -1, the argument type codes it requires (4 number, 7
 * boolean, 13 time, 14 date, 6 other). 0, or -1 on memory. */
[[nodiscard]] int gfSymbolsAddFunction(GFExprSymbols* symbols, const WCHAR* name, int return_type, int status,
                                       int arg_count, const int16_t* arg_types);
/* The column entry of column n, or none. */
GFSymbolColumn* gfSymbolsColumn(GFExprSymbols* symbols, int n);

/* ---- Function prototypes ------------------------------------------------------------- */

#define GF_EXPR_PROTOTYPE_COUNT 107       /* prototypes an expression painter offers */
#define GF_EXPR_PROTOTYPE_MAX 80          /* characters of a prototype with its range, and the zero */

/* Prototype index (0 .. GF_EXPR_PROTOTYPE_COUNT - 1, alphabetical) as written, an aggregate
 * with "%s" where its range goes; NULL out of range. */
const WCHAR* gfExprPrototype(int index);
/* Prototype index with its range filled in: "group n" for a range n of 1 or more, "crosstab"
 * for -3, "page" for -2, "all" otherwise. Writes at most size - 1 units and the zero into
 * out; answers the length (0 for an index out of range). */
int gfExprPrototypeText(int index, int range, WCHAR* out, int size);

/* ---- Compiler ------------------------------------------------------------------------ */

#define GF_EXPR_ERROR_SIZE 256            /* error buffers hold 255 characters and the zero */

/* Compiles symbols->text into a root of the expected kind (GF_ATTR_*, GF_ATTR_ANY or
 * GF_EK_STATEMENT_LIST). With form set, the text before the first tab is the constant and
 * the text after it the expression. On failure the buffer receives the first error's
 * message (always terminated) and no root is answered; an empty text answers no root
 * and leaves the buffer empty. On success symbols->data_kind and result_width describe
 * the result. The root belongs to the caller (gfExprFree). */
GFAttrValue* gfCompileAttr(GFExprSymbols* symbols, int kind, int form, WCHAR* error);
/* What gfCompileAttr with the form set makes of a text that is a constant alone, made
** without the parser: an integer (kind GF_ATTR_INT) written as plain digits with an optional
** minus sign within 32 bits, or a string, pointer name or display format without a tab. The
** same root and the same symbols->data_kind and result_width. NULL for any other kind or text
** (it may still compile: gfCompileAttr decides) and when memory runs out. */
GFAttrValue* gfConstantAttr(GFExprSymbols* symbols, int kind, const WCHAR* text);
/* Whether the constant of an integer attribute's text (the text before a tab) is within
 * 32 bits: a larger one would be cut to another number. A constant that is no number
 * answers true and is left to the compiler. Shared by the syntax reader and Modify. */
bool gfIntConstantFits(const WCHAR* text);
/* Compiles text for the control (building its symbol table when it has none); integer and
 * display-format kinds use the constant-and-expression form. An error is shown in a
 * message box unless the control is quiet. */
GFAttrValue* gfCompileExpr(GFControl* control, const WCHAR* text, int kind);
/* A root of the kind that keeps symbols->text and has no expression. */
GFAttrValue* gfNewEmptyAttr(GFExprSymbols* symbols, int kind);
/* A root that reads column n of the current row; none (14031) for a column type with no class. */
GFAttrValue* gfColumnRefAttr(GFExprSymbols* symbols, int n);
/* Compiles symbols->text as sort keys ("expr [a|d|ascending|descending], ..."). Answers
 * the keys when keep is set; none when keep is clear, when the text is empty or fails. */
GFSortKeys* gfCompileSortSpec(GFExprSymbols* symbols, int keep);
void gfSortKeysFree(VM_HEAP heap, GFSortKeys* keys);
/* The display width of a tree in characters (capped at 32000; 255 when not known). */
int gfExprDisplayWidth(GFExprSymbols* symbols, const GFExprNode* node);
int gfExprResultWidth(GFControl* control, const GFExprNode* node);
/* The key text of an attribute in the constant index: its source text. */
const WCHAR* gfAttrSourceKey(const void* attribute);

/* ---- Tree utilities ------------------------------------------------------------------ */

int16_t gfExprResultClass(const GFExprNode* node);
size_t gfExprNodeSize(const GFExprNode* node);
/* A deep copy in the control's heap and group. Literal texts gain a reference; names and
 * source texts are copied, so the copy and the original are freed independently. Kinds
 * without a copy rule (43, 91, 170, 247) answer none. */
GFExprNode* gfExprCopy(GFControl* control, const GFExprNode* node);
GFExprNode* gfExprCopyIn(VM_HEAP heap, VM_GROUP group, const GFExprNode* node);
/* Frees a tree (without recursion, so any depth is fine). A root marked shared is left alone. */
void gfExprFree(GFControl* control, GFExprNode* node);
void gfExprFreeIn(VM_HEAP heap, GFExprNode* node);
/* Frees the texts a root owns (source, cached and constant texts, statement items
 * array) and clears them; the root record and its expression stay. */
void gfAttrReleaseTexts(VM_HEAP heap, GFAttrValue* root);
/* 1 when gfExprCopyIn copies every node of the tree (no kind without a copy rule). */
int gfExprCopyable(const GFExprNode* node);
/* 1 when the tree holds an aggregate or an aggregate result reference. */
int gfExprNeedsAllRows(const GFExprNode* node);
/* Appends name + ".fun" (a heap text in the list's heap and group) for every external call. */
void gfExprCollectFunctions(VmList* list, const GFExprNode* node);

/* ---- Evaluators ------------------------------------------------------------------------
 * Each evaluates a tree for one row of a control. None reports an error: a failure gives
 * the null value of its kind (the null number, no text, both date-time markers, false). */

#define GF_NULL_NUMBER 1.7976931348623157e308  /* the null number, largest finite double */
#define GF_CASE_NONE 0xFFFF                     /* gfEvalCaseBranch: no clause matches */

/* Three-way order of two values: -1, 0, 1, or GF_UNORDERED for numbers of which one is
 * NaN. NaN is not null, and by IEEE comparison it equals nothing, itself included. */
#define GF_UNORDERED 2
inline int gfOrderNumbers(double a, double b) {
  return a < b ? -1 : a > b ? 1 : a == b ? 0 : GF_UNORDERED;
}
/* Whether a comparison holds for an order (-1, 0, 1 or GF_UNORDERED). The relations go by
 * their offset in the comparison kinds: 0 <, 1 <=, 2 <>, 3 =, 4 >, 5 >=. Unordered values
 * satisfy only <>. */
inline bool gfRelationHolds(int relation, int order) {
  switch (relation) {
    case 0: return order == -1;
    case 1: return order == -1 || order == 0;
    case 2: return order != 0;
    case 3: return order == 0;
    case 4: return order == 1;
    default: return order == 1 || order == 0;
  }
}

/* Results of one aggregate list, filled by the aggregate computation: count, then count
 * slot pointers after the record (a double, a GFRefString, a GFDateTime or, for a
 * cumulative sum, a GFCumulativeResult; NULL for an empty slot). The rows of one group
 * hold the same array: holders counts them, and the last to let go frees it. */
struct alignas(void*) GFAggregateResults {
  int16_t count;
  int32_t holders;                        /* 1 when made; gfAggregateResultsHold adds one */
};
inline void** gfAggregateSlots(GFAggregateResults* results) { return (void**)(results + 1); }
/* A running sum over rows first .. end - 1: values[row - first]. */
struct GFCumulativeResult {
  int32_t first;
  int32_t end;                            /* exclusive */
  int32_t refs;
  double* values;
};

double gfEvalNumber(const GFExprNode* node, const GFEvalContext* ctx);
/* The number of a stored item of a column type (2, 10, 11, 12, 13); null otherwise. */
double gfItemToNumber(const void* value, int type);
/* 1 true, 0 false; a script function's other answers pass through (-1 is the third state). */
int16_t gfEvalBool(const GFExprNode* node, const GFEvalContext* ctx);
GFDateTime* gfEvalDatetime(GFDateTime* out, const GFExprNode* node, const GFEvalContext* ctx);
/* A counted text the caller owns (gfRefStringRelease), or NULL for the null text. */
GFRefString* gfEvalString(const GFExprNode* node, const GFEvalContext* ctx);
/* Any expression as display text (numbers, dates and times with the default formats,
 * booleans as "true"/"false"); owned by the caller. */
GFRefString* gfEvalToText(const GFExprNode* node, const GFEvalContext* ctx);
/* The 0-based WHEN clause of a CASE node that matches, or GF_CASE_NONE. */
uint16_t gfEvalCaseBranch(const GFExprCase* node, const GFEvalContext* ctx);
/* Drops one reference of an evaluator's text; frees it at zero. NULL: nothing. */
void gfRefStringRelease(GFControl* control, GFRefString* text);
/* A LIKE pattern compiled into tokens (heap block of the control, free with vm_mem_free),
 * or NULL when the pattern is invalid. escape NULL: no character escapes. */
WCHAR* gfLikeCompile(const GFEvalContext* ctx, const WCHAR* pattern, const WCHAR* escape);
/* 1 when the whole text matches the compiled pattern. */
int gfLikeMatch(const WCHAR* text, const WCHAR* compiled);
/* When the compiled pattern is literal units and one final "%" (a prefix test), rewrites it
 * in place to just those units and answers their count; otherwise -1, the pattern kept. */
int32_t gfLikeLiteralPrefix(WCHAR* compiled);

/* One loaded mouse pointer of the control's pointer chain (control->pointers). */
struct GFPointerEntry {
  GFPointerEntry* next;
  int32_t uses;
  WCHAR* name;                            /* heap copy, as written */
  HCURSOR cursor;                         /* 0 until loaded */
  int16_t system;                         /* 1: a system pointer name */
};

/* ---- Attribute readers -------------------------------------------------------------------
 * Read a root for the row of the context. A root without expression is read once; the
 * readers keep the cached fields current and clear needs_eval when the value cannot
 * change any more. A root whose expression gives null answers its constant. */
int32_t gfEvalIntAttr(const GFEvalContext* ctx, GFAttrValue* root);     /* pixels for unit kinds */
int32_t gfIntAttrConstant(GFControl* control, GFAttrValue* root); /* the constant, in pixels */
/* Replaces the integer root in *slot by one of the same kind without expression that
 * keeps a copy of the source text, the cached and constant values and takes the unit kind;
 * the old root is freed. Out of memory leaves the slot as it was. */
void gfIntAttrToConstant(GFControl* control, GFAttrValue** slot, int unit);
/* Sets a constant integer root to a pixel value: the constant in its unit kind (the
 * control's units for a horizontal or vertical one) and the text "%ld" of it. */
void gfIntAttrSetPixels(GFControl* control, GFAttrValue* root, int32_t pixels);
double gfEvalDoubleAttr(const GFEvalContext* ctx, GFAttrValue* root);
/* The root's cached text (owned by the root; valid until the next read); NULL for none. */
const WCHAR* gfEvalStringAttr(const GFEvalContext* ctx, GFAttrValue* root);
GFDateTime gfEvalDatetimeAttr(const GFEvalContext* ctx, GFAttrValue* root);
/* The compiled display format of a format root (38), compiled again on every read; owned
 * by the root. NULL when there is none. */
const WCHAR* gfEvalFormatAttr(const GFEvalContext* ctx, GFAttrValue* root);
/* The compiled format of root: the one compiled before while the root needs no evaluation
 * (a constant format that is not regional), else gfEvalFormatAttr's. */
const WCHAR* gfFormatAttr(const GFEvalContext* ctx, GFAttrValue* root);
/* The cursor of a pointer root (43), through the control's pointer cache. */
HCURSOR gfEvalPointerAttr(const GFEvalContext* ctx, GFAttrValue* root);
/* Any root's value as a new heap text (control's heap, group 0; vm_mem_free); NULL for
 * null or no root. */
WCHAR* gfEvalAttrText(const GFEvalContext* ctx, GFAttrValue* root);
/* The display text of a computed field for the context's row (limited to the last row), in
 * its display format; a new heap text (group 0). *status receives the formatter's answer
 * (a colour the format names, or 0). */
struct GFComputeObject;
WCHAR* gfComputeDisplayText(const GFEvalContext* ctx, GFComputeObject* compute, uint32_t* status);
/* Destroys the cursors of the control's pointer chain and frees the chain (the control's
 * end calls it). */
void gfPointerChainFree(GFControl* control);

/* ---- Tree utilities for label replicas and aggregate sharing ---------------------------- */

/* Stores index into the row offset of every row-relative node of the tree: column
 * references, GETROW, and the cell field of the crosstab functions and cell references. */
void gfExprSetCellIndex(GFControl* control, GFExprNode* tree, int16_t index);
/* 1 when two trees are structurally equal, else 0. */
int gfExprSameTree(const GFExprNode* a, const GFExprNode* b);
/* An integer argument as the repaint dependency code asks for it: the request names a
 * kind (INT, LONG or INTEGER), flags, an extra word and the 32-bit integer it points to;
 * the value record takes them with the integer itself. */
struct GFExprIntRequest {
  int16_t kind;
  uint16_t flags;
  int16_t extra;                          /* 0 for a plain integer */
  const int32_t* value;
};
struct GFExprIntValue {
  int16_t kind;
  uint16_t flags;
  int16_t extra;
  int32_t value;
};
/* Fills out from a request of kind INT (112), LONG (163) or INTEGER (165) with extra 0
 * and a value to read, and answers 0; any other request answers -1 with only kind and
 * flags copied. */
[[nodiscard]] int gfExprIntArg(GFExprIntValue* out, const GFExprIntRequest* request);
/* The aggregate nodes of one range in slot order; count items follow the record. Once a
 * cumulative sum is in the list nothing more is shared in it. */
struct alignas(void*) GFAggregateList {
  int16_t count;
  int16_t cumulative;                     /* 1: the list holds a cumulative sum */
  int32_t capacity;                       /* item words allocated after the record */
  int32_t index_size;                     /* entries of index; 0 none */
  int32_t* index;                         /* items by structural hash: slot + 1 (0 empty), then
                                           * index_size words of hash tags */
};
inline GFExprNode** gfAggregateItems(GFAggregateList* list) { return (GFExprNode**)(list + 1); }
/* Adds an aggregate node to a list (NULL: a new list) and answers the list, which may have
 * moved. *slot receives the node's slot: an equal node's slot when sharing is allowed (the
 * new node is then freed), else a new last slot; -1 when out of memory (list unchanged). */
GFAggregateList* gfAggregateListAdd(GFControl* control, GFAggregateList* list, GFExprNode* node,
                                    int16_t* slot, int no_share);
/* Replaces every aggregate of the tree by a result reference (91; 170 for a cumulative
 * sum) to its slot in the list of its range: the table's report list (-1), the control's
 * page (-2) and object (-3) lists, the group of that level (n). Object ranges, LARGE and
 * SMALL never share. Answers the tree, or the reference that replaced its root. */
GFExprNode* gfExprBindAggregates(GFControl* control, GFExprNode* tree);
/* What binding one tree made, kept so that an equal tree binds again without searching the
 * lists: the range, slot and list item of each of its aggregates in binding order. state is
 * 0 until a tree was bound with it, 1 when it holds a binding that can be given again, -1
 * when the tree's binding cannot be (an aggregate that never shares, a list that did not
 * search for an equal item, more aggregates than it holds). */
#define GF_BIND_RECORD_MAX 8
struct GFBindRecord {
  int8_t state;
  int8_t count;
  struct {
    int16_t range;
    int16_t slot;
    const GFExprNode* item;
  } at[GF_BIND_RECORD_MAX];
};
/* gfExprBindAggregates for trees that are all equal (copies of one tree), with record shared
 * among them (NULL: none). A holding record is given again while each of its slots still
 * holds its item and its list still shares (no cumulative sum added since): binding the
 * tree would then find those same slots first, as the lists only grow. Otherwise the tree
 * binds as gfExprBindAggregates binds it, and an empty record keeps what that made. */
GFExprNode* gfExprBindAggregatesRecorded(GFControl* control, GFExprNode* tree, GFBindRecord* record);
/* The aggregate node a result reference (91, 170) stands for, or NULL. */
GFExprNode* gfAggregateOfResult(GFControl* control, const GFExprNode* ref);

/* Structural hash of a tree: equal trees (gfExprSameTree) hash alike. */
uint64_t gfExprTreeHash(const GFExprNode* node);
/* The child trees of a node in operand order, read without building anything. */
int gfExprChildCount(const GFExprNode* node);
GFExprNode* gfExprChildAt(const GFExprNode* node, int i);
/* The columns that a tree reads in the row it is evaluated for, each once in the order
 * met, at most max of them, into columns; answers how many. A column read at a row offset
 * or as retrieved, and the arguments of aggregates (they read every row of their range),
 * are not counted; nor are the columns behind a computed field's name. */
int gfExprRowColumns(const GFExprNode* node, int16_t* columns, int max);

/* ---- Aggregates --------------------------------------------------------------------------
 * A result array holds one slot per list item (see GFAggregateResults) and, after the slot
 * pointers, one tag byte per slot saying what the slot points to, so that an array can be
 * released by whoever holds it (a row, a table, a control) without its list. */
enum GFResultSlotTag : uint8_t {
  GF_SLOT_TAG_EMPTY = 0,
  GF_SLOT_TAG_NUMBER = 1,                 /* an 8-byte block holding a double */
  GF_SLOT_TAG_STRING = 2,                 /* a GFRefString; the array holds one reference */
  GF_SLOT_TAG_DATETIME = 3,               /* a 12-byte GFDateTime block */
  GF_SLOT_TAG_CUMULATIVE = 4              /* a GFCumulativeResult, reference-counted */
};
inline uint8_t* gfAggregateSlotTags(GFAggregateResults* results) {
  return (uint8_t*)(gfAggregateSlots(results) + results->count);
}
/* A zeroed result array of count slots in the heap (group 0), with one holder; NULL when
 * out of memory. */
GFAggregateResults* gfAggregateResultsNew(VM_HEAP heap, int16_t count);
/* Lets go of an array: the last holder releases every slot and the array itself. NULL:
 * nothing. */
void gfAggregateResultsFree(VM_HEAP heap, GFAggregateResults* results);
/* One more holder of an array (NULL stays NULL); answers the array. */
inline GFAggregateResults* gfAggregateResultsHold(GFAggregateResults* results) {
  if (results) results->holders++;
  return results;
}
/* Empties one slot (drops its reference or frees its block). */
void gfAggregateSlotRelease(VM_HEAP heap, GFAggregateResults* results, int slot);

/* Computes every item of list over primary rows first .. end - 1 into results (reused when
 * its count fits and nobody else holds it, else let go and replaced) and answers the array, NULL when the list is
 * empty or memory ran out. The context's row is not changed: the members walk with an
 * evaluation row of their own. */
GFAggregateResults* gfAggregateRangeResults(const GFEvalContext* ctx, GFAggregateList* list,
                                            GFAggregateResults* results, int32_t first,
                                            int32_t end);
/* Computes the items first_item .. end_item - 1 of list into the same slots of results. */
void gfAggregateItemsCompute(const GFEvalContext* ctx, GFAggregateList* list,
                             GFAggregateResults* results, int32_t first_item, int32_t end_item,
                             int32_t first, int32_t end);
/* The object's own slice of the control's object list (graph, crosstab, OLE) over rows
 * first .. end - 1 into the control's object results; other objects: nothing. */
void gfAggregateEvaluate(GFControl* control, GFObject* object, int32_t first, int32_t end);
/* Rows the aggregate members have evaluated since the process started (a measure of how
 * much a recomputation touched). */
int64_t gfAggregateRowsVisited(void);
/* The report list over all primary rows into the table's report results. */
void gfReportAggregateResults(GFControl* control);
/* The page list over the rows on display into the control's page results. */
void gfPageAggregateResults(GFControl* control);

/* Sorted value arrays of LARGE, SMALL, MEDIAN and MODE. */
struct GFAggrSortEntry {
  int32_t row;
  union {
    GFRefString* text;                    /* class 0; NULL for null */
    double number;                        /* class 1 */
    GFDateTime datetime;                  /* classes 5 and 6 */
  };
};
struct GFAggrSortContext {
  GFAggrSortEntry** entries;              /* in ascending comparator order after the sort */
  GFAggrSortEntry* block;
  int32_t count;
  int16_t descending;
  int16_t cls;                            /* class of the sorted expression */
  GFControl* control;
};
GFAggrSortContext* gfAggrSortedValues(const GFEvalContext* ctx, const GFExprNode* expression,
                                      const GFExprAggregate* item, int32_t first, int32_t end);
void gfAggrSortedValuesFree(GFAggrSortContext* sorted);
int32_t gfAggrFirstNonNullEntry(const GFAggrSortContext* sorted);
extern "C" int gfTableAggrSortCmp(void* context, const void* a, const void* b);

/* The default display formats, compiled once (they do not depend on the control): which 0
 * number ("[GENERAL]"), 1 datetime, 2 date, 3 time; NULL when one does not compile. */
enum { GF_DEFAULT_NUMBER = 0, GF_DEFAULT_DATETIME = 1, GF_DEFAULT_DATE = 2, GF_DEFAULT_TIME = 3 };
const WCHAR* gfDefaultDisplayFormat(int which);

/* ---- The view seam ------------------------------------------------------------------------
 * What the expression and data layers ask of the window and its layout, installed by the
 * view layer. Until it is installed (and whenever an entry is NULL) the defaults answer:
 * pages from the rows alone (the page each row's layout recorded, else one page), and
 * invalidations recorded as repaint marks that tests and hosts read. */
struct GFViewSeam {
  /* PAGE, PAGECOUNT, PAGEACROSS or PAGECOUNTACROSS (the kind) for the context row, counted
     for target (what the control draws for while it is evaluated; NULL without a control) */
  double (*page_function)(const GFEvalContext* ctx, int kind, const struct GFOutputTarget* target);
  /* invalidates one object in one row (-1: the rows on display); border 0 leaves it out */
  void (*invalidate_object_row)(GFControl* control, GFObject* object, int32_t row, int border);
  /* invalidates the whole window */
  void (*invalidate)(GFControl* control);
  /* lays the rows out again after they changed or their group breaks moved, and sizes the
     scroll bars to them (the scroll position kept within the new range) */
  void (*rows_regrouped)(GFControl* control);
  /* a compiled definition's objects are in place: the view lays out what it derives from
     them (the grid columns of the grid styles); 0, or 1 when memory ran out */
  int (*objects_resolved)(GFControl* control);
  /* the defining objects of the grid column table, left to right, into objects (the first
     max of them): their number, or -1 when the control has no grid column table */
  int (*grid_column_objects)(GFControl* control, GFObject** objects, int max);
  /* a crosstab retrieve's stand-in for its rows: take 1 brings the window up to date and
     keeps a copy of its client area, which every paint shows instead of the rows (the
     table is the source table while the rows come); take 0 deletes the copy */
  void (*crosstab_snapshot)(GFControl* control, int take);
  /* the rows of a control changed outside its window's messages: when it is a drop-down
     child, its owner repaints the cells that show its values */
  void (*dropdown_changed)(GFControl* control);
};
/* Installs the seam (copied); NULL goes back to the defaults. */
void gfSetViewSeam(const GFViewSeam* seam);

/* DESCRIBE(s) asks Describe, which property access (above this layer) answers: the answer
 * for the control as a new text in its heap, NULL when there is none. Property access
 * installs it; until then, and inside GF_DESCRIBE_DEPTH_MAX nested calls (a Describe that
 * evaluates an expression calling DESCRIBE again), DESCRIBE gives null. */
typedef WCHAR* (*GFExprDescribeFn)(GFControl* control, const WCHAR* request);
extern GFExprDescribeFn gfExprDescribe;
#define GF_DESCRIBE_DEPTH_MAX 8
/* The control's default display formats, as texts: number, datetime, date, time. */
#define GF_DEFAULT_NUMBER_FORMAT u"[GENERAL]"
#define GF_DEFAULT_DATETIME_FORMAT u"[SHORTDATE] [TIME]"
#define GF_DEFAULT_DATE_FORMAT u"[SHORTDATE]"
#define GF_DEFAULT_TIME_FORMAT u"[TIME]"
/* A display format compiled for a column type (char, the number types, datetime, date,
 * time), in a buffer of the text's length + 20 grown by 30 while too small: a new text in
 * the control's heap. An absent or invalid format gives NULL for char and the control's
 * default format of the type otherwise; other types, and running out of memory, NULL. */
WCHAR* gfCompileDisplayFormat(GFControl* control, const WCHAR* format, int type);
/* A match pattern compiled for vm_pattern_match (a buffer of its length, 2 when empty,
 * grown by 30): a new text in the control's heap; NULL when absent or invalid. */
WCHAR* gfCompileMatchPattern(GFControl* control, const WCHAR* pattern);
/* GETTEXT() in a context that carries no accepted text asks editing (above this layer),
 * which installs this: the text an accept of the control is taking while its events run,
 * else the open cell editor's text, as a new text in the control's heap; NULL when there is
 * none. Until then, GETTEXT gives null there. */
typedef WCHAR* (*GFExprEditorTextFn)(GFControl* control);
extern GFExprEditorTextFn gfExprEditorText;
/* LOOKUPDISPLAY(column): the display text of the item of (row, column) as a new text in the
 * control's heap, NULL for none. Painting installs it; until then LOOKUPDISPLAY gives
 * null. */
typedef WCHAR* (*GFExprLookupDisplayFn)(GFControl* control, int32_t row, int column);
extern GFExprLookupDisplayFn gfExprLookupDisplay;
const GFViewSeam* gfGetViewSeam(void);

/* One recorded invalidation of the default seam: object NULL and row -1 for the window. */
struct GFRepaintMark {
  GFControl* control;
  GFObject* object;
  int32_t row;
};
/* The marks recorded since the last clear, in order; *count receives their number. */
const GFRepaintMark* gfRepaintMarks(int32_t* count);
void gfRepaintMarksClear(void);
/* The 1-based current row of the control, with the row offset of the current cell's
 * column object when rows lie across a line (n-up); 0 without rows or a current row. */
int32_t gfGetCurrentRow(GFControl* control);
/* The page functions answered from the rows alone (the default of the seam; the target
 * changes nothing). */
double gfPageFunctionFromRows(const GFEvalContext* ctx, int kind, const struct GFOutputTarget* target);

/* ---- Dependency lists ----------------------------------------------------------------------
 * Each list is a head pointer: the column entries' dependents, the table's row dependents,
 * the control's page, timer and current-row dependents. An object has at most one node in
 * each list. */
struct GFDependNode {
  GFDependNode* next;
  GFDependNode* prev;
  GFObject* object;
  int16_t column;                         /* the column object's column, when the node was made
                                             through that column's computation; else 0 */
  int16_t flags;                          /* GF_DEPEND_OTHER_ROW */
};
/* Adds the object at the head of a list (merging flags when the head names it already) and
 * answers the list's previous head. */
GFDependNode* gfDependAdd(GFControl* control, GFDependNode** head, GFObject* object, int flags,
                          int16_t column);
void gfDependUnlink(GFControl* control, GFDependNode** head, GFDependNode* node);
/* Registers an object in every list its attribute trees call for (binding their aggregates
 * first); gfDependRegisterAll registers every object of the control. */
void gfDependRegister(GFControl* control, GFObject* object);
void gfDependRegisterAll(GFControl* control);
/* The same when the caller knows which objects hold a root that reads anything (an
 * expression or a statement list, itself or in a font, column or list the object uses: the
 * caller answers for all of them): those are walked, the rest only join the lists their
 * kind and place put them in. */
void gfDependRegisterAllReading(GFControl* control, GFObject* const* reading, size_t count);
void gfDependRegisterColumnObject(GFControl* control, GFObject* object, int column);
void gfDependWalk(GFControl* control, GFObject* object, GFAttrValue* tree);
/* Removes every node of the object from every list. NULL: nothing. */
void gfDependUnregister(GFControl* control, GFObject* object);
/* Removes, in one pass over every list, the nodes of the objects made at run time (label
 * replicas, GF_OF_GENERATED), before those objects are freed. */
void gfDependUnregisterGenerated(GFControl* control);
/* Invalidates every compute object of the control, in object order, in the rows on
 * display: computed fields repaint after a change their dependency lists do not name (the
 * selection that ISSELECTED reads). */
void gfInvalidateAllComputes(GFControl* control);
/* Invalidates every dependent of a list in one row (-1: the rows on display) through the
 * view seam; a node that reads other rows invalidates the window first. Nothing while
 * redraw is off, unless the control has a graph or blob columns. */
void gfInvalidateDependents(GFControl* control, GFDependNode* list, int32_t row);
void gfInvalidateObjectRow(GFControl* control, GFObject* object, int32_t row, int border);

/* The variance of a run of values, kept as a running mean and sum of squared deviations
 * (stable for large, close values: 1e9+1, 1e9+2, 1e9+3 give VAR 1). Start zeroed. */
struct GFVariance {
  int64_t count;
  double mean;
  double m2;                              /* sum of squared deviations from the mean */
};
void gfVarianceAdd(GFVariance* variance, double value);
/* STDEV (171), STDEVP (172), VAR (173), VARP (174) of the values added: null without
 * values, 0 for one; STDEV of a variance that is not positive is 0. */
double gfVarianceResult(const GFVariance* variance, int kind);
/* Appends one DISTINCT key part to a key (NULL: the first part) as its length, ':' and the
 * text, so that the parts "ab" + "c" and "a" + "bc" make different keys. Answers the new
 * key (heap and group; the old one is freed), NULL when out of memory. */
WCHAR* gfDistinctKeyAppend(VM_HEAP heap, VM_GROUP group, WCHAR* key, const WCHAR* part);

#endif
