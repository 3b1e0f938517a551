/* expr.h - what the expression engine offers the other subsystems: the date and time
 * value, expression nodes and attribute roots, the column symbol table, the expression
 * compiler (attributes, statement lists, sort keys) and the tree utilities. */
#ifndef GF_EXPR_EXPR_H
#define GF_EXPR_EXPR_H

#include "qxce.h"
#include "qxvm25.h"

struct GFControl;
struct GFTable;

/* A date, a time or both (12 bytes, also stored in rows and compiled images). */
struct GFDateTime {
  int32_t microseconds;                   /* 0..999999 */
  int16_t year;                           /* year - 1900; GF_NO_DATE: no date */
  uint8_t month;                          /* 0..11 */
  uint8_t day;                            /* 1..31 */
  uint8_t hour;                           /* 0..23; GF_NO_TIME: no time */
  uint8_t minute;
  uint8_t second;
  uint8_t reserved;                       /* carried along on copies */
};
static_assert(sizeof(GFDateTime) == 12, "GFDateTime is a 12-byte value");

#define GF_NO_DATE (-32767)               /* year marker 0x8001 */
#define GF_NO_TIME 255

int gfCompareDate(const GFDateTime* a, const GFDateTime* b);
int gfCompareDatetime(const GFDateTime* a, const GFDateTime* b);
int gfCompareTime(const GFDateTime* a, const GFDateTime* b);

/* Modes of gfParseDateTimeText. */
#define GF_DT_DATETIME 1                  /* a date, optionally followed by a time */
#define GF_DT_DATE 2                      /* yyyy-mm-dd */
#define GF_DT_TIME 3                      /* h:mm[:ss[(:|.)fraction]] */
/* Reads a date and/or time text in the mode; 1 when it is valid, else 0 with *out set to
 * the null value (both markers). A date alone gets hour 255, a time alone the year marker. */
int gfParseDateTimeText(const WCHAR* text, int mode, GFDateTime* out);

/* ---- Result classes and node kinds ------------------------------------------------ */

#define GF_CLASS_STRING 0
#define GF_CLASS_NUMBER 1
#define GF_CLASS_BOOLEAN 3
#define GF_CLASS_TIME 5
#define GF_CLASS_DATE 6                   /* date or datetime */
#define GF_CLASS_BITMAP 7
#define GF_CLASS_NONE 8                   /* no node, or a kind without a class */

/* Node kinds that code outside the parser names; the full list is the kind table in tree.cpp. */
#define GF_EK_LT 0                        /* number comparisons 0..5: < <= <> = > >= */
#define GF_EK_STRING_CMP 6                /* + comparison: string comparisons 6..11 */
#define GF_EK_TIME_CMP 12                 /* time comparisons 12..17 */
#define GF_EK_DATE_CMP 18                 /* date comparisons 18..23 */
#define GF_EK_COL_NUMBER 24               /* column references 24..28 */
#define GF_EK_COL_STRING 25
#define GF_EK_COL_DATE 26
#define GF_EK_COL_TIME 27
#define GF_EK_COL_DATETIME 28
#define GF_EK_NUMBER 29                   /* literals */
#define GF_EK_STRING 30
#define GF_EK_DATE 31
#define GF_EK_TIME 32
#define GF_EK_DATETIME 33
#define GF_EK_AND 44
#define GF_EK_OR 45
#define GF_EK_NOT 46
#define GF_EK_NEGATE 47
#define GF_EK_MULTIPLY 48
#define GF_EK_ADD 49
#define GF_EK_SUBTRACT 50
#define GF_EK_DIVIDE 51
#define GF_EK_SUM 53
#define GF_EK_CUMSUM 59
#define GF_EK_AGGR_RESULT 91              /* bound aggregate result reference */
#define GF_EK_CONCAT 94
#define GF_EK_GETROW 148
#define GF_EK_POWER 159
#define GF_EK_CUMSUM_RESULT 170
#define GF_EK_FUNCTION_NONE 175           /* not a built-in function; also "any" expected kind */
#define GF_EK_STATEMENT_LIST 182
#define GF_EK_EXTERNAL_STRING 183         /* external calls 183..187 */
#define GF_EK_EXTERNAL_DATE 184
#define GF_EK_EXTERNAL_NUMBER 185
#define GF_EK_EXTERNAL_BOOLEAN 186
#define GF_EK_EXTERNAL_TIME 187
#define GF_EK_COMPUTE_NUMBER 204          /* named computed fields 204..207 */
#define GF_EK_COMPUTE_STRING 205
#define GF_EK_COMPUTE_DATE 206
#define GF_EK_COMPUTE_TIME 207
#define GF_EK_ARG_NUMBER 239              /* retrieval arguments 239..242 */
#define GF_EK_ARG_STRING 240
#define GF_EK_ARG_DATE 241
#define GF_EK_ARG_TIME 242
#define GF_EK_DEFERRED_ANY 247            /* placeholder root of the "any" kind */
#define GF_EK_LIKE 248
#define GF_EK_IN_NUMBER 249               /* IN: 249 number, 251 string, 252 date, 253 time */
#define GF_EK_VALUE_LIST 250
#define GF_EK_BETWEEN_NUMBER 254          /* 254..257: number, string, date, time */
#define GF_EK_CASE_NUMBER 258             /* 258..261: number, string, date, time */
#define GF_EK_CASE_RANGE 262              /* low TO high inside a CASE value list */
#define GF_EK_CASE_IS_EQ 263              /* IS =, >=, >, <=, <, <> : 263..268 */
#define GF_EK_STRING_COLUMN_EQ 271        /* string column = string literal */
#define GF_EK_KIND_COUNT 276              /* kinds are 0..275 */

/* Attribute root kinds (also the expected kinds of the compiler). */
#define GF_ATTR_BOOL 34
#define GF_ATTR_NUMBER 35                 /* double */
#define GF_ATTR_INT 36                    /* int32 with a unit */
#define GF_ATTR_STRING 37
#define GF_ATTR_FORMAT 38                 /* display format */
#define GF_ATTR_DATE 39
#define GF_ATTR_TIME 40
#define GF_ATTR_DATETIME 41               /* date or datetime */
#define GF_ATTR_BITMAP 42
#define GF_ATTR_POINTER 43                /* mouse pointer name */
#define GF_ATTR_ANY 175                   /* expected kind: the root that fits the class */

#define GF_ATTR_DEFERRED 0x8000u /* flags: compile deferred, only the source text is held */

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

/* The evaluation context of every evaluator. */
struct GFEvalContext {
  GFControl* control;
  int32_t row;                            /* 0-based in the primary buffer */
  GFTable* table;
};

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
int gfSymbolsAddColumn(GFExprSymbols* symbols, const WCHAR* name, int type, int width);
/* Declares a named computed field with its root (class from the root), or without a root
 * with its data type (1 string, 3 date, 5 time, other number); a name declared again takes
 * the new root. 0, or -1 on memory. */
int gfSymbolsAddCompute(GFExprSymbols* symbols, const WCHAR* name, GFAttrValue* root,
                        int data_type);
/* Declares the next retrieval argument (type 1 string, 2 number, 3 datetime, 4 date, 5
 * time). Answers its index, or -1 on memory. */
int gfSymbolsAddArgument(GFExprSymbols* symbols, const WCHAR* name, int type, int is_array);
/* Registers a script function that external calls may resolve to: the result type code
 * (1-5, 9, 10 number; 6, 18 string; 7 boolean; 12, 14 date; 13 time), the status resolving
 * answers and, unless arg_count is -1, the argument type codes it requires (4 number, 7
 * boolean, 13 time, 14 date, 6 other). 0, or -1 on memory. */
int gfSymbolsAddFunction(GFExprSymbols* symbols, const WCHAR* name, int return_type, int status,
                         int arg_count, const int16_t* arg_types);
/* The column entry of column n, or none. */
GFSymbolColumn* gfSymbolsColumn(GFExprSymbols* symbols, int n);

/* ---- Compiler ------------------------------------------------------------------------ */

#define GF_EXPR_ERROR_SIZE 256            /* error buffers hold 255 characters and the zero */

/* Compiles symbols->text into a root of the expected kind (GF_ATTR_*, GF_ATTR_ANY or
 * GF_EK_STATEMENT_LIST). With form set, the text before the first tab is the constant and
 * the text after it the expression. On failure the buffer receives the first error's
 * message (always terminated) and no root is answered; an empty text answers no root
 * and leaves the buffer empty. On success symbols->data_kind and result_width describe
 * the result. The root belongs to the caller (gfExprFree). */
GFAttrValue* gfCompileAttr(GFExprSymbols* symbols, int kind, int form, WCHAR* error);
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
/* 1 when the tree holds an aggregate or an aggregate result reference. */
int gfExprNeedsAllRows(const GFExprNode* node);
/* Appends name + ".fun" (a heap text in the list's heap and group) for every external call. */
void gfExprCollectFunctions(VmList* list, const GFExprNode* node);

/* ---- Evaluators ------------------------------------------------------------------------
 * Each evaluates a tree for one row of a control. None reports an error: a failure gives
 * the null value of its kind (the null number, no text, both date-time markers, false). */

#define GF_NULL_NUMBER 1.7976931348623157e308  /* the null number, largest finite double */
#define GF_CASE_NONE 0xFFFF                     /* gfEvalCaseBranch: no clause matches */

/* Results of one aggregate list, filled by the aggregate computation: count, then count
 * slot pointers after the record (a double, a GFRefString, a GFDateTime or, for a
 * cumulative sum, a GFCumulativeResult; NULL for an empty slot). */
struct alignas(void*) GFAggregateResults {
  int16_t count;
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

/* One loaded mouse pointer of the control's pointer chain (control->pointers). */
struct GFPointerEntry {
  GFPointerEntry* next;
  int32_t uses;
  WCHAR* name;                            /* heap copy, as written */
  HCURSOR cursor;                         /* 0 until loaded */
  int16_t system;                         /* 1: a system pointer name */
};

/* ---- Attribute readers -------------------------------------------------------------------
 * Read a root for the control's current row. A root without expression is read once; the
 * readers keep the cached fields current and clear needs_eval when the value cannot
 * change any more. A root whose expression gives null answers its constant. */
int32_t gfEvalIntAttr(GFControl* control, GFAttrValue* root);     /* pixels for unit kinds */
int32_t gfIntAttrConstant(GFControl* control, GFAttrValue* root); /* the constant, in pixels */
/* Replaces the integer root in *slot by one of the same kind without expression that
 * keeps a copy of the source text, the cached and constant values and takes the unit kind;
 * the old root is freed. Out of memory leaves the slot as it was. */
void gfIntAttrToConstant(GFControl* control, GFAttrValue** slot, int unit);
double gfEvalDoubleAttr(GFControl* control, GFAttrValue* root);
/* The root's cached text (owned by the root; valid until the next read); NULL for none. */
const WCHAR* gfEvalStringAttr(GFControl* control, GFAttrValue* root);
GFDateTime gfEvalDatetimeAttr(GFControl* control, GFAttrValue* root);
/* The compiled display format of a format root (38), compiled again on every read; owned
 * by the root. NULL when there is none. */
const WCHAR* gfEvalFormatAttr(GFControl* control, GFAttrValue* root);
/* The cursor of a pointer root (43), through the control's pointer cache. */
HCURSOR gfEvalPointerAttr(GFControl* control, GFAttrValue* root);
/* Any root's value as a new heap text (control's heap, group 0; vm_mem_free); NULL for
 * null or no root. */
WCHAR* gfEvalAttrText(GFControl* control, GFAttrValue* root);
/* The display text of a computed field for the current row (limited to the last row), in
 * its display format; a new heap text (group 0). *status receives the formatter's answer
 * (a colour the format names, or 0). */
struct GFComputeObject;
WCHAR* gfComputeDisplayText(GFControl* control, GFComputeObject* compute, uint32_t* status);
/* Destroys the cursors of the control's pointer chain and frees the chain (the control's
 * end calls it). */
void gfPointerChainFree(GFControl* control);

/* ---- Tree utilities for label replicas and aggregate sharing ---------------------------- */

/* Stores index into the row offset of every row-relative node of the tree. */
void gfExprSetCellIndex(GFControl* control, GFExprNode* tree, int16_t index);
/* 1 when two trees are structurally equal, else 0. */
int gfExprSameTree(const GFExprNode* a, const GFExprNode* b);
/* The aggregate nodes of one range in slot order; count items follow the record. Once a
 * cumulative sum is in the list nothing more is shared in it. */
struct alignas(void*) GFAggregateList {
  int16_t count;
  int16_t cumulative;                     /* 1: the list holds a cumulative sum */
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
/* The aggregate node a result reference (91, 170) stands for, or NULL. */
GFExprNode* gfAggregateOfResult(GFControl* control, const GFExprNode* ref);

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
