/* parser.cpp - the expression parser: an operator-precedence loop over the text scanner
 * with an operand and an operator stack, the unary rule, primaries (literals, column
 * references, named computed fields, retrieval arguments) and the typing of operators. */
#include <string.h>

#include "expr/parser.h"
#include "model/model.h"

// Longer number tokens are cut, not refused: parse_literal copies at most this many characters
// into a stack buffer and converts only those.
#define GF_NUMBER_TOKEN_MAX 255           /* characters of a number token read */
#define GF_COMPUTE_NAME_MAX 50            /* computed-field names are cut to this */
#define GF_NAME_MAX 255                   /* longest identifier looked up as a column */

/* The operators, sorted as lstrcmpiW orders them ("^" sorts before the letters). ORDER. */
const GFKeywordEntry gfExprOperatorTable[] = {
    {u"*", GF_EK_MULTIPLY, 0},        {u"+", GF_EK_ADD, 0},     {u"-", GF_EK_SUBTRACT, 0},
    {u"/", GF_EK_DIVIDE, 0},          {u"<", GF_EK_LT, 0},      {u"<=", GF_EK_LE, 0},
    {u"<>", GF_EK_NE, 0},             {u"=", GF_EK_EQ, 0},      {u">", GF_EK_GT, 0},
    {u">=", GF_EK_GE, 0},             {u"^", GF_EK_POWER, 0},   {u"AND", GF_EK_AND, 0},
    {u"BETWEEN", GF_EK_BETWEEN_NUMBER, 0}, {u"IN", GF_EK_IN_NUMBER, 0}, {u"LIKE", GF_EK_LIKE, 0},
    {u"NOT", GF_EK_NOT, 0},           {u"OR", GF_EK_OR, 0},
};
// Derived from the array, so a new row needs no second edit; the row still has to go in at its
// sorted place.
const int16_t gfExprOperatorCount = sizeof gfExprOperatorTable / sizeof gfExprOperatorTable[0];

/* Precedence of an operator code; -1 for a code without one. */
static int precedence(int code) {
  // A higher number binds tighter: in 1 + 2 * 3 the "*" (6) is reduced before the "+" (5). AND and
  // OR share level 1, so a OR b AND c groups from the left as (a OR b) AND c.
  switch (code) {
    case GF_EK_AND: case GF_EK_OR: return 1;                          /* AND OR */
    case GF_EK_LT: case GF_EK_LE: case GF_EK_NE: case GF_EK_EQ: case GF_EK_GT: case GF_EK_GE:
      return 2;  /* comparisons */
    // Must stay below the level of LIKE, IN and BETWEEN. parse_operator_loop pushes NOT just
    // before one of these, and the lower level keeps NOT on the stack until the test above it has
    // been built.
    case GF_EK_NOT: return 3;                                   /* NOT */
    case GF_EK_LIKE: case GF_EK_IN_NUMBER: case GF_EK_IN_STRING: case GF_EK_IN_DATE:
    case GF_EK_IN_TIME: /* LIKE, IN */
    // The number, string, date and time kinds must share one level, because retype_top swaps one
    // for another while the operator is already on the stack.
    case GF_EK_BETWEEN_NUMBER: case GF_EK_BETWEEN_STRING: case GF_EK_BETWEEN_DATE:
    case GF_EK_BETWEEN_TIME: return 4;  /* BETWEEN */
    case GF_EK_ADD: case GF_EK_SUBTRACT: return 5;                          /* + - */
    case GF_EK_MULTIPLY: case GF_EK_DIVIDE: return 6;                          /* * / */
    case GF_EK_POWER: return 7;                                  /* ^ */
    default: return -1;
  }
}

/* The comparison that NOT turns code into: < >=, <= >, <> =, = <>, > <=, >= <. */
static const int16_t opposite_comparison[6] = {5, 4, 3, 2, 1, 0};

/* ---- Parser state ---------------------------------------------------------------------- */

void gfExprParserInit(GFExprParser* parser, GFExprSymbols* symbols) {
  parser->heap = symbols->heap;
  parser->group = symbols->group;
  // Parsing takes its tokens from parser->scanner, so the caller has to set it after this call and
  // before the first parse function.
  parser->scanner = nullptr;
  parser->symbols = symbols;
  parser->app = symbols->app;
  parser->error[0] = 0;
}

// Releases the nodes of a compile, also those that never got attached to a parent. Every node
// pointer handed out earlier, including a result of gfExprParseExpression, is invalid afterwards.
void gfExprParserDiscard(GFExprParser* parser) {
  /* Children are not followed: every node of the compile is in the list exactly once. */
  for (GFExprNode* node : parser->built) gfExprFreeShallow(parser->heap, node);
  // Emptying the list makes a second call do nothing instead of releasing the same nodes again.
  parser->built.clear();
}

// The first error wins: once failed is set, later calls return at once. Callers up the chain can
// therefore report their own general message without hiding the more exact one found deeper down.
void gfExprSetError(GFExprParser* parser, int number) {
  if (parser->failed) return;
  parser->failed = true;
  // A message number that cannot be loaded still leaves a readable text, so error is filled
  // whenever failed is set here.
  if (gfLoadString(number, parser->error, GF_EXPR_ERROR_SIZE) == 0)
    qx_snprintfW(parser->error, GF_EXPR_ERROR_SIZE, u"Message %d not in resource file.", number);
}

// Creates a node of the given kind; n is the number of trailing entries and matters to value
// lists, external calls and CASE nodes. On null the error is already set, so callers only need to
// stop.
GFExprNode* gfExprNewNode(GFExprParser* parser, int kind, int n) {
  size_t size = gfExprKindSize(kind, n);
  GFExprNode* node = size ? (GFExprNode*)vm_mem_alloc(parser->heap, size, parser->group) : nullptr;
  if (!node) {
    // Two failures meet here: a size of 0 means gfExprKindSize has no size for the kind, any other
    // size means the allocation failed.
    gfExprSetError(parser, size ? GF_MSG_OUT_OF_MEMORY : GF_MSG_PRECEDENCE);
    return nullptr;
  }
  // Zeroing gives pointers and counts that the caller does not fill a defined null or 0.
  memset((void*)node, 0, size);
  node->kind = (int16_t)kind;
  // The node is registered before anyone links it into a tree, so a parse that fails halfway can
  // simply drop its pointers and leave the release to gfExprParserDiscard.
  parser->built.push_back(node);
  /* Trailing counts are set now so that the node's size is right when it is released. */
  if (kind == GF_EK_VALUE_LIST) static_cast<GFExprValueList*>(node)->count = (uint16_t)n;
  else if (kind >= GF_EK_EXTERNAL_STRING && kind <= GF_EK_EXTERNAL_TIME)
    static_cast<GFExprExternal*>(node)->count = (int16_t)n;
  else if (kind >= GF_EK_CASE_NUMBER && kind <= GF_EK_CASE_TIME)
    static_cast<GFExprCase*>(node)->count = (uint16_t)n;
  return node;
}

// The copy is not entered in the built list, so the caller has to store the pointer in a node, as
// parse_compute_name does. Null means that the error is set.
WCHAR* gfExprNewText(GFExprParser* parser, const WCHAR* text) {
  WCHAR* copy = vm_mem_strdup(parser->heap, text, parser->group);
  if (!copy) gfExprSetError(parser, GF_MSG_OUT_OF_MEMORY);
  return copy;
}

int gfKeywordSearch(const WCHAR* text, const GFKeywordEntry* table, int16_t count) {
  int16_t id = gfKeywordLookup(text, table, count);
  // "No match" cannot be expressed as 0, because operator codes start at 0 with "<". Each negative
  // lookup result becomes GF_EK_FUNCTION_NONE, the one value callers compare with.
  return id < 0 ? (int)GF_EK_FUNCTION_NONE : id;
}

// Consumes the next token only if both its kind and its text fit, ignoring case. On 0 the scanner
// stands where it was, so alternatives can be tried one after another.
int gfExprMatchToken(GFExprParser* parser, const WCHAR* text, int kind) {
  VmToken* token = vm_scan_take(parser->scanner, kind);
  if (!token) return 0;
  if (lstrcmpiW(token->text, text) == 0) {
    vm_token_release(parser->heap, token);
    return 1;
  }
  // The token goes back under the kind it was taken with, so that the next take or peek sees it
  // unchanged.
  vm_scan_unget(parser->scanner, token, kind);
  return 0;
}

/* ---- Dates and times --------------------------------------------------------------- */

int gfParseDateTimeText(const WCHAR* text, int mode, GFDateTime* out) {
  // The result is copied as raw bytes below, which works only while both structures have the same
  // size and layout.
  static_assert(sizeof(VmDateTime) == sizeof(GFDateTime), "one layout for dates and times");
  // The output is set to the null value before parsing, so a missing or invalid text leaves a
  // defined null date and time, never a half-filled one.
  const GFDateTime null_value = {0, GF_NO_DATE, 0, 0, GF_NO_TIME, 0, 0, 0};
  *out = null_value;
  VmDateTime value;
  if (!text || vm_datetime_parse(&value, text, mode) != 0) return 0;
  memcpy(out, &value, sizeof value);
  return 1;
}

/* ---- Stacks and reduction ---------------------------------------------------------------- */

static void push_operand(GFExprParser* parser, GFExprNode* node) {
  parser->operands.push_back(node);
}

static GFExprNode* pop_operand(GFExprParser* parser) {
  // Operands below operand_base belong to an enclosing expression. In 1 + (2) the 1 lies below the
  // base while the parentheses are parsed, and the inner frame must not pop it.
  if (parser->operands.size() <= parser->operand_base) {
    gfExprSetError(parser, GF_MSG_OPERAND_UNDERFLOW);
    return nullptr;
  }
  GFExprNode* node = parser->operands.back();
  parser->operands.pop_back();
  return node;
}

static GFExprNode* new_binary(GFExprParser* parser, int kind, GFExprNode* left, GFExprNode* right) {
  GFExprBinary* node = static_cast<GFExprBinary*>(gfExprNewNode(parser, kind));
  if (node) {
    node->left = left;
    node->right = right;
  }
  return node;
}

/* A comparison typed by the class of its operands. */
static GFExprNode* build_comparison(GFExprParser* parser, int code, GFExprNode* left,
                                    GFExprNode* right) {
  // Both sides must have the same class; nothing is converted, so comparing a number with a string
  // ends in GF_MSG_TYPES_MATCH.
  int cls = gfExprResultClass(left);
  if (cls != gfExprResultClass(right)) {
    gfExprSetError(parser, GF_MSG_TYPES_MATCH);
    return nullptr;
  }
  int kind;
  // The kind is computed by adding an offset to the number comparison. This relies on the string,
  // time and date kinds each listing the six comparisons in the same order as the number kinds.
  switch (cls) {
    case GF_CLASS_NUMBER: kind = code; break;
    case GF_CLASS_STRING: kind = code + GF_EK_STRING_CMP; break;
    case GF_CLASS_TIME: kind = code + GF_EK_TIME_CMP; break;
    case GF_CLASS_DATE: kind = code + GF_EK_DATE_CMP; break;
    // Equal classes are not enough: two boolean operands pass the test above and are refused here.
    default: gfExprSetError(parser, GF_MSG_EXPECT_NUMBER); return nullptr;
  }
  if (kind == GF_EK_STRING_EQ) {  /* string = : column and literal become GF_EK_STRING_COLUMN_EQ */
    // Equality is symmetric, so 'x' = #2 is turned round to #2 = 'x'. The special kind then always
    // has the column on the left and the literal on the right.
    if (left->kind == GF_EK_STRING && right->kind == GF_EK_COL_STRING) std::swap(left, right);
    if (left->kind == GF_EK_COL_STRING && right->kind == GF_EK_STRING)
      kind = GF_EK_STRING_COLUMN_EQ;
  }
  return new_binary(parser, kind, left, right);
}

/* Pops the top operator of the frame and pushes the node it builds. */
static void reduce_one(GFExprParser* parser) {
  // operator_base plays the same part as operand_base in pop_operand: operators below it wait for
  // the enclosing expression.
  if (parser->operators.size() <= parser->operator_base) {
    gfExprSetError(parser, GF_MSG_OPERATOR_UNDERFLOW);
    return;
  }
  GFOperator op = parser->operators.back();
  parser->operators.pop_back();
  // NOT takes a single operand. It gets onto this stack only from the infix forms NOT LIKE, NOT IN
  // and NOT BETWEEN; a leading NOT is built directly by gfExprParseUnary.
  if (op.code == GF_EK_NOT) {
    GFExprNode* operand = pop_operand(parser);
    if (!operand) return;
    GFExprUnary* node = static_cast<GFExprUnary*>(gfExprNewNode(parser, GF_EK_NOT));
    // The comma keeps both actions under the if, so a failed allocation pushes nothing.
    if (node) node->operand = operand, push_operand(parser, node);
    return;
  }
  // The right operand was pushed last and so comes off first. Swapping the two pops would turn a -
  // b into b - a.
  GFExprNode* right = pop_operand(parser);
  GFExprNode* left = right ? pop_operand(parser) : nullptr;
  if (!left) return;
  int lc = gfExprResultClass(left), rc = gfExprResultClass(right);
  GFExprNode* node = nullptr;
  switch (op.code) {
    case GF_EK_LT: case GF_EK_LE: case GF_EK_NE: case GF_EK_EQ: case GF_EK_GT: case GF_EK_GE:
      node = build_comparison(parser, op.code, left, right);
      break;
    case GF_EK_AND: case GF_EK_OR:
      if (lc != GF_CLASS_BOOLEAN || rc != GF_CLASS_BOOLEAN)
        gfExprSetError(parser, GF_MSG_EXPECT_BOOLEAN);
      else node = new_binary(parser, op.code, left, right);
      break;
    case GF_EK_MULTIPLY: case GF_EK_SUBTRACT: case GF_EK_DIVIDE: case GF_EK_POWER:
      if (lc != GF_CLASS_NUMBER || rc != GF_CLASS_NUMBER)
        gfExprSetError(parser, GF_MSG_EXPECT_NUMBER);
      else node = new_binary(parser, op.code, left, right);
      break;
    // "+" adds only when both sides are numbers; one string on either side makes it a
    // concatenation. As reduction runs from the left, 1 + 2 + 'a' adds 1 and 2 first and then
    // joins that sum with 'a'.
    case GF_EK_ADD:
      if (lc == GF_CLASS_NUMBER && rc == GF_CLASS_NUMBER)
        node = new_binary(parser, GF_EK_ADD, left, right);
      else if (lc == GF_CLASS_STRING || rc == GF_CLASS_STRING)
        node = new_binary(parser, GF_EK_CONCAT, left, right);
      else gfExprSetError(parser, GF_MSG_EXPECT_NUMBER);
      break;
    case GF_EK_LIKE:
      if (lc != GF_CLASS_STRING || rc != GF_CLASS_STRING) {
        gfExprSetError(parser, GF_MSG_EXPECT_STRING);
      } else if (GFExprTernary* like =
                     static_cast<GFExprTernary*>(gfExprNewNode(parser, GF_EK_LIKE))) {
        // The third part is the ESCAPE expression that continue_like left in the operator's extra
        // field; it is null when no ESCAPE was written.
        like->first = left, like->second = right, like->third = op.extra;
        node = like;
      }
      break;
    case GF_EK_IN_NUMBER: case GF_EK_IN_STRING: case GF_EK_IN_DATE: case GF_EK_IN_TIME:
      if (lc != rc) gfExprSetError(parser, GF_MSG_INVALID);
      else node = new_binary(parser, op.code, left, right);
      break;
    case GF_EK_BETWEEN_NUMBER: case GF_EK_BETWEEN_STRING: case GF_EK_BETWEEN_DATE:
    case GF_EK_BETWEEN_TIME:
      if (lc != rc) {
        gfExprSetError(parser, GF_MSG_INVALID);
      } else if (GFExprTernary* between =
                     static_cast<GFExprTernary*>(gfExprNewNode(parser, op.code))) {
        // Left is the tested value and right the lower bound, both from the operand stack. The
        // upper bound travelled in extra, because the stack supplies just two operands here.
        between->first = left, between->second = right, between->third = op.extra;
        node = between;
      }
      break;
    default: gfExprSetError(parser, GF_MSG_PRECEDENCE); break;
  }
  // A branch that reported an error leaves node null, so nothing is pushed; the loops that call
  // this function stop on failed.
  if (node) push_operand(parser, node);
}

/* Reduces while the frame's top operator binds at least as tightly, then pushes code. */
static bool push_operator(GFExprParser* parser, int code) {
  // Reducing on equal precedence groups operators from the left: 8 - 3 - 2 becomes (8 - 3) - 2 =
  // 3. The same holds for "^", so 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2 = 64.
  int p = precedence(code);
  if (p < 0) {
    gfExprSetError(parser, GF_MSG_PRECEDENCE);
    return false;
  }
  while (!parser->failed && parser->operators.size() > parser->operator_base &&
         precedence(parser->operators.back().code) >= p)
    reduce_one(parser);
  if (parser->failed) return false;
  // extra starts as null; continue_like and continue_between fill it in once their additional
  // operand has been parsed.
  parser->operators.push_back({(int16_t)code, nullptr});
  return true;
}

/* ---- Operators ------------------------------------------------------------------------ */

/* The code of the next operator token, taken; -1 (token given back) when none follows. */
static int read_operator(GFExprParser* parser) {
  int kind = VM_TOK_PUNCT;
  VmToken* token = vm_scan_take(parser->scanner, kind);
  // kind is reassigned inside the call so that the unget below returns the token under the kind
  // that actually matched.
  if (!token) token = vm_scan_take(parser->scanner, kind = VM_TOK_IDENT);
  if (!token) return -1;
  int code = gfKeywordSearch(token->text, gfExprOperatorTable, gfExprOperatorCount);
  // A token that is no operator, such as a comma or the word ESCAPE, ends the current expression
  // and stays in the scanner for the caller that expects it.
  if (code == GF_EK_FUNCTION_NONE) {
    vm_scan_unget(parser->scanner, token, kind);
    return -1;
  }
  vm_token_release(parser->heap, token);
  return code;
}

/* Retypes the IN or BETWEEN on top of the operator stack by a class: base is the number
 * kind, then string, date, time. */
static bool retype_top(GFExprParser* parser, int cls, const int16_t kinds[4]) {
  // IN and BETWEEN are pushed as the number kind first, since their class is known only after the
  // following operands are parsed. The operator must be on top of the stack again when this is
  // called.
  int kind;
  switch (cls) {
    case GF_CLASS_NUMBER: kind = kinds[0]; break;
    case GF_CLASS_STRING: kind = kinds[1]; break;
    case GF_CLASS_DATE: kind = kinds[2]; break;
    case GF_CLASS_TIME: kind = kinds[3]; break;
    default: gfExprSetError(parser, GF_MSG_INVALID); return false;
  }
  parser->operators.back().code = (int16_t)kind;
  return true;
}

static bool match_punct(GFExprParser* parser, const WCHAR* text) {
  return gfExprMatchToken(parser, text, VM_TOK_PUNCT) != 0;
}

/* LIKE: the pattern is a whole sub-expression, then an optional ESCAPE expression. */
static bool continue_like(GFExprParser* parser) {
  // The operator goes on the stack before the pattern is parsed, so tighter operators on its left
  // are reduced first: in a + b LIKE c the sum is the tested value.
  if (!push_operator(parser, GF_EK_LIKE)) return false;
  // The pattern is parsed in a frame of its own, so 'A' + '%' needs no parentheses. That frame
  // restores the stack sizes on leaving, which puts LIKE back on top for the ESCAPE part.
  GFExprNode* pattern = gfExprParseExpression(parser);
  if (!pattern) return false;
  push_operand(parser, pattern);
  if (gfExprMatchToken(parser, u"escape", VM_TOK_IDENT)) {
    GFExprNode* escape = gfExprParseExpression(parser);
    if (!escape) {
      // Has an effect only when nothing follows ESCAPE; if the sub-expression already failed, its
      // own message stays.
      gfExprSetError(parser, GF_MSG_INVALID);
      return false;
    }
    parser->operators.back().extra = escape;
  }
  return true;
}

/* IN: "(" items ")" of one class; the value list becomes the right operand. */
static bool continue_in(GFExprParser* parser) {
  if (!push_operator(parser, GF_EK_IN_NUMBER)) return false;
  if (!vm_scan_accept(parser->scanner, VM_TOK_LPAREN)) {
    gfExprSetError(parser, GF_MSG_INVALID);
    return false;
  }
  // The items are gathered outside the operand stack, because the operator may find only one right
  // operand there: the finished list.
  std::vector<GFExprNode*> items;
  do {
    GFExprNode* item = gfExprParseExpression(parser);
    if (!item) {
      // A missing first item is not reported here but by the empty test after the loop; either way
      // IN () and IN (1,) both fail.
      if (!items.empty()) gfExprSetError(parser, GF_MSG_INVALID);  /* a comma without an item */
      break;
    }
    items.push_back(item);
  } while (match_punct(parser, u","));
  if (parser->failed) return false;
  // The node stores its count in 16 bits without sign, hence the limit of 0xFFFF items.
  if (items.empty() || items.size() > 0xFFFF || !vm_scan_accept(parser->scanner, VM_TOK_RPAREN)) {
    gfExprSetError(parser, GF_MSG_INVALID);
    return false;
  }
  // The first item sets the class for the whole list: (1, 2) makes a number list, while (1, 'a')
  // is refused.
  int cls = gfExprResultClass(items[0]);
  for (GFExprNode* item : items)
    if (gfExprResultClass(item) != cls) {
      gfExprSetError(parser, GF_MSG_INVALID);
      return false;
    }
  GFExprValueList* list =
      static_cast<GFExprValueList*>(gfExprNewNode(parser, GF_EK_VALUE_LIST, (int)items.size()));
  if (!list) return false;
  list->cls = (int16_t)cls;
  // The item pointers are copied into the space behind the node, which gfExprNewNode sized from
  // the same item count.
  memcpy(gfExprItems(list), items.data(), items.size() * sizeof(GFExprNode*));
  push_operand(parser, list);
  static const int16_t in_kinds[4] = {GF_EK_IN_NUMBER, GF_EK_IN_STRING, GF_EK_IN_DATE,
                                      GF_EK_IN_TIME};
  return retype_top(parser, cls, in_kinds);
}

/* BETWEEN: two unary operands around the word AND. */
static bool continue_between(GFExprParser* parser) {
  if (!push_operator(parser, GF_EK_BETWEEN_NUMBER)) return false;
  // Bounds are read as unary operands so that they stop before the word AND. In x BETWEEN 1 AND 5
  // AND y = 2 the first AND separates the bounds and the second is the logical operator. A bound
  // such as 1 + 2 therefore needs parentheses.
  GFExprNode* low = gfExprParseUnary(parser);
  if (!low) return false;
  push_operand(parser, low);
  if (!gfExprMatchToken(parser, u"and", VM_TOK_IDENT)) {
    gfExprSetError(parser, GF_MSG_INVALID);
    return false;
  }
  GFExprNode* high = gfExprParseUnary(parser);
  if (!high) {
    gfExprSetError(parser, GF_MSG_INVALID);
    return false;
  }
  // BETWEEN is still on top, since parsing a unary operand leaves both stacks at their former
  // size.
  parser->operators.back().extra = high;
  static const int16_t between_kinds[4] = {GF_EK_BETWEEN_NUMBER, GF_EK_BETWEEN_STRING,
                                           GF_EK_BETWEEN_DATE, GF_EK_BETWEEN_TIME};
  // The lower bound decides the kind; reduce_one later checks that the tested value has the same
  // class.
  return retype_top(parser, gfExprResultClass(low), between_kinds);
}

/* Parses the operands and operators of one frame; false when the expression failed. */
static bool parse_operator_loop(GFExprParser* parser) {
  GFExprNode* first = gfExprParseUnary(parser);
  // Nothing parsable at the start returns false without setting an error, so the caller can tell
  // an empty expression from a faulty one.
  if (!first) return false;
  push_operand(parser, first);
  for (;;) {
    int code = read_operator(parser);
    // The end of the operators is a normal end. Whether the token that follows is acceptable is
    // for the caller to decide.
    if (code < 0) return true;
    if (code == GF_EK_NOT) {
      int next = read_operator(parser);
      // Codes 0 to 5 are the six comparisons and serve as index into opposite_comparison. For a
      // NOT < b, next is 0 and code becomes 5, so a single ">=" is built and no NOT node.
      if (next >= 0 && next <= 5) {
        code = opposite_comparison[next];
      } else if (next == GF_EK_LIKE || next == GF_EK_IN_NUMBER || next == GF_EK_BETWEEN_NUMBER) {
        // These tests have no opposite kind, so NOT is pushed below them. a NOT LIKE b leaves NOT
        // (3) under LIKE (4); LIKE is reduced first and NOT then wraps its result.
        if (!push_operator(parser, GF_EK_NOT)) return false;
        code = next;
      } else {
        gfExprSetError(parser, GF_MSG_INVALID);
        return false;
      }
    }
    bool ok;
    switch (code) {
      case GF_EK_LIKE: ok = continue_like(parser); break;
      case GF_EK_IN_NUMBER: ok = continue_in(parser); break;
      case GF_EK_BETWEEN_NUMBER: ok = continue_between(parser); break;
      default: {
        ok = push_operator(parser, code);
        GFExprNode* operand = ok ? gfExprParseUnary(parser) : nullptr;
        if (operand) push_operand(parser, operand);
        ok = operand != nullptr;
        break;
      }
    }
    if (!ok) {
      // Covers the operator without an operand, as in 1 +, where parsing just found nothing; an
      // error reported earlier is kept.
      gfExprSetError(parser, GF_MSG_CONTINUATION);
      return false;
    }
  }
}

// Parses one expression in a frame of its own on the shared stacks. Parentheses, NOT, list items
// and LIKE patterns all come back here, so the bases must be saved and restored around each level.
GFExprNode* gfExprParseExpression(GFExprParser* parser) {
  if (parser->failed) return nullptr;
  // Each nested level recurses on the call stack; the limit turns very deep nesting into an
  // ordinary parse error.
  if (parser->depth >= GF_PARSE_MAX_DEPTH) {
    gfExprSetError(parser, GF_MSG_INVALID);
    return nullptr;
  }
  size_t saved_operator_base = parser->operator_base, saved_operand_base = parser->operand_base;
  parser->operator_base = parser->operators.size();
  parser->operand_base = parser->operands.size();
  parser->depth++;
  GFExprNode* result = nullptr;
  bool parsed = parse_operator_loop(parser);
  // push_operator reduces only when another operator arrives, so the last ones are still waiting
  // here. For 1 + 2 * 3 both are left: "*" is reduced first, then "+".
  while (parsed && !parser->failed && parser->operators.size() > parser->operator_base)
    reduce_one(parser);
  size_t left = parser->operands.size() - parser->operand_base;
  if (parsed && !parser->failed) {
    // A complete expression leaves exactly one operand, its root.
    if (left == 1) result = parser->operands.back();
    else gfExprSetError(parser, GF_MSG_STACK);
  }
  // Both stacks are cut back on success and on failure alike, so the enclosing frame finds its own
  // entries on top. Dropped nodes are not lost, as they remain in the built list.
  parser->operators.resize(parser->operator_base);
  parser->operands.resize(parser->operand_base);
  parser->operator_base = saved_operator_base;
  parser->operand_base = saved_operand_base;
  parser->depth--;
  // Null with failed unset means that no expression started here; null with failed set means an
  // error. Callers that need an expression have to report the first case themselves.
  return parser->failed ? nullptr : result;
}

/* ---- Primaries ------------------------------------------------------------------------- */

/* Reads an optional row offset "[n]" or "[-n]"; false after an error. */
static bool read_row_offset(GFExprParser* parser, int16_t* offset) {
  *offset = 0;
  // The offset is optional: without "[" nothing is consumed and the offset is 0.
  if (!match_punct(parser, u"[")) return true;
  bool negative = match_punct(parser, u"-");
  VmToken* number = vm_scan_take(parser->scanner, VM_TOK_INT);
  // Five digits at most keep the value at 99999 or less before conversion; the test below then
  // narrows it to 32767, so that it also fits the 16-bit field when negated.
  bool ok = number && number->length <= 5 && match_punct(parser, u"]");
  if (ok) {
    long n = qx_wtol(number->text);
    ok = n <= 32767;
    *offset = (int16_t)(negative ? -n : n);
  }
  vm_token_release(parser->heap, number);
  if (!ok) gfExprSetError(parser, GF_MSG_COLUMN);
  return ok;
}

/* The reference node to column n, after its row offset; none after an error. */
static GFExprNode* finish_column_ref(GFExprParser* parser, GFSymbolColumn* column, int original) {
  int16_t offset;
  // The offset is read first, because it follows the reference in the text whatever type the
  // column has.
  if (!read_row_offset(parser, &offset)) return nullptr;
  int kind;
  switch (column->type) {
    case 1: kind = GF_EK_COL_STRING; break;
    case 2: case 10: case 11: case 12: case 13: kind = GF_EK_COL_NUMBER; break;
    case 3: kind = GF_EK_COL_DATETIME; break;
    case 4: kind = GF_EK_COL_DATE; break;
    case 5: kind = GF_EK_COL_TIME; break;
    default: gfExprSetError(parser, GF_MSG_COLUMN); return nullptr;
  }
  // Set only once the column type is known to be usable in an expression.
  column->referenced = 1;
  GFExprColumn* node = static_cast<GFExprColumn*>(gfExprNewNode(parser, kind));
  if (node) {
    node->column = column->index;
    node->original = (int16_t)original;
    node->offset = offset;
  }
  return node;
}

/* "#n", optionally ".original", then a row offset. */
static GFExprNode* parse_column_number(GFExprParser* parser) {
  VmToken* token = vm_scan_take(parser->scanner, VM_TOK_COLNUM);
  // A number of more than five characters becomes -1, which the range test below turns into a
  // column error.
  long n = token->length <= 5 ? qx_wtol(token->text) : -1;
  vm_token_release(parser->heap, token);
  int original = 0;
  if (vm_scan_accept(parser->scanner, VM_TOK_DOT)) {
    if (!gfExprMatchToken(parser, u"original", VM_TOK_IDENT)) {
      gfExprSetError(parser, GF_MSG_COLUMN);
      return nullptr;
    }
    original = 1;
  }
  // A number_limit other than 0 takes the place of the column count as the bound.
  int limit = parser->symbols->number_limit ? parser->symbols->number_limit
                                             : parser->symbols->column_count;
  GFSymbolColumn* column = n >= 1 && n < limit ? gfSymbolsColumn(parser->symbols, (int)n)
                                               : nullptr;
  if (!column) {
    gfExprSetError(parser, GF_MSG_COLUMN);
    return nullptr;
  }
  return finish_column_ref(parser, column, original);
}

/* Splits a dotted identifier into the column name it may name: name, name.original,
 * prefix.name, prefix.name.original. False when the shape names no column. */
static bool column_name_of(const WCHAR* text, WCHAR* name, int* original) {
  const WCHAR* parts[4];
  int lengths[4], count = 0;
  for (const WCHAR* p = text;; count++) {
    // A fourth part means that the text cannot be a column reference.
    if (count == 3) return false;
    const WCHAR* dot = qx_strchrW(p, u'.');
    parts[count] = p;
    lengths[count] = dot ? (int)(dot - p) : lstrlenW(p);
    if (!dot) {
      // The break skips the loop's own increment, so the last part has to be counted here.
      count++;
      break;
    }
    p = dot + 1;
  }
  auto is_original = [&](int i) {
    return lengths[i] == 8 && qx_strncmpiW(parts[i], u"original", 8) == 0;
  };
  int pick;
  *original = 0;
  if (count == 1) {
    // A single part is always the name, so a column that is itself called "original" can be
    // referenced.
    pick = 0;
  } else if (count == 2) {
    *original = is_original(1);
    // name.original picks part 0, while dept.name picks part 1 and drops the prefix. With three
    // parts, dept.name.original picks the middle one.
    pick = *original ? 0 : 1;
  } else {
    if (!is_original(2)) return false;
    *original = 1;
    pick = 1;
  }
  // The caller's buffer holds GF_NAME_MAX characters and the terminator; a longer name counts as
  // no match and is not cut.
  if (lengths[pick] > GF_NAME_MAX) return false;
  memcpy(name, parts[pick], lengths[pick] * sizeof(WCHAR));
  name[lengths[pick]] = 0;
  CharLowerW(name);
  return true;
}

/* A column named by the identifier; none (token kept by the caller) when it is not one. */
static GFExprNode* parse_column_name(GFExprParser* parser, VmToken* token, bool* taken) {
  WCHAR name[GF_NAME_MAX + 1];
  int original;
  if (!parser->symbols->columns || !column_name_of(token->text, name, &original)) return nullptr;
  GFSymbolColumn* column = (GFSymbolColumn*)vm_hash_find(parser->symbols->columns, name);
  // Returning with taken still false tells parse_identifier that it keeps the token and may try
  // the next meaning.
  if (!column) return nullptr;
  *taken = true;
  // From here on the token is gone. taken stays true even if the row offset or the node fails, so
  // the caller must return the result and not use the token again.
  vm_token_release(parser->heap, token);
  return finish_column_ref(parser, column, original);
}

/* A named computed field: the name up to its first dot, at most 50 characters. */
static GFExprNode* parse_compute_name(GFExprParser* parser, VmToken* token, bool* taken) {
  if (!parser->symbols->computes) return nullptr;
  WCHAR name[GF_COMPUTE_NAME_MAX + 1];
  lstrcpynW(name, token->text, GF_COMPUTE_NAME_MAX + 1);
  // The cut to 50 characters comes before the search for the dot, so a dot beyond that length has
  // no effect.
  if (WCHAR* dot = (WCHAR*)qx_strchrW(name, u'.')) *dot = 0;
  CharLowerW(name);
  GFSymbolCompute* compute = (GFSymbolCompute*)vm_hash_find(parser->symbols->computes, name);
  if (!compute) return nullptr;
  int kind;
  if (compute->root) {
    // A deferred field counts as not found: the token stays with the caller, which goes on to the
    // arguments.
    if (compute->root->flags & GF_ATTR_DEFERRED) return nullptr;
    // The class is taken from the expression below the root if there is one, otherwise from the
    // root itself.
    const GFExprNode* of = compute->root->expression ? compute->root->expression : compute->root;
    switch (gfExprResultClass(of)) {
      case GF_CLASS_STRING: kind = GF_EK_COMPUTE_STRING; break;
      case GF_CLASS_TIME: kind = GF_EK_COMPUTE_TIME; break;
      case GF_CLASS_DATE: kind = GF_EK_COMPUTE_DATE; break;
      default: kind = GF_EK_COMPUTE_NUMBER; break;
    }
  } else {
    // Without a compiled root, only items of kind 2 can be named, and their declared data type
    // gives the class.
    if (compute->item_kind != 2) return nullptr;
    switch (compute->data_type) {
      case 1: kind = GF_EK_COMPUTE_STRING; break;
      case 3: kind = GF_EK_COMPUTE_DATE; break;
      case 5: kind = GF_EK_COMPUTE_TIME; break;
      default: kind = GF_EK_COMPUTE_NUMBER; break;
    }
  }
  *taken = true;
  vm_token_release(parser->heap, token);
  GFExprNamed* node = static_cast<GFExprNamed*>(gfExprNewNode(parser, kind));
  // The node keeps the lower-case name and no pointer to the computed field.
  if (node && !(node->name = gfExprNewText(parser, name))) return nullptr;
  return node;
}

/* A retrieval argument by name (the first of that name; an array is not a variable). */
static GFExprNode* parse_argument_name(GFExprParser* parser, VmToken* token, bool* taken) {
  GFExprSymbols* symbols = parser->symbols;
  for (int i = 0; i < symbols->argument_count; i++) {
    const GFSymbolArgument* argument = &symbols->arguments[i];
    // The first argument with the name decides. If it is an array or has an unsupported type, the
    // search ends without a match, and a later argument of the same name is not tried.
    if (lstrcmpiW(argument->name, token->text) != 0) continue;
    int kind;
    switch (argument->type) {
      case 1: kind = GF_EK_ARG_STRING; break;
      case 2: kind = GF_EK_ARG_NUMBER; break;
      case 3: case 4: kind = GF_EK_ARG_DATE; break;
      case 5: kind = GF_EK_ARG_TIME; break;
      default: return nullptr;
    }
    if (argument->is_array) return nullptr;
    *taken = true;
    vm_token_release(parser->heap, token);
    GFExprArgument* node = static_cast<GFExprArgument*>(gfExprNewNode(parser, kind));
    // The node refers to the argument by its position in the symbols' argument array, so that
    // order must not change while the node is in use.
    if (node) node->index = (int16_t)i;
    return node;
  }
  return nullptr;
}

/* An identifier: a column, a computed field or an argument unless "(" follows; else a call. */
static GFExprNode* parse_identifier(GFExprParser* parser) {
  VmToken* token = vm_scan_take(parser->scanner, VM_TOK_IDENT);
  // The identifier has to be taken before the peek, since the token after it decides between a
  // name and a call.
  bool call = vm_scan_peek(parser->scanner) == VM_TOK_LPAREN;
  if (!call) {
    bool taken = false;
    // The order sets the priority: a column hides a computed field of the same name, and a
    // computed field hides an argument.
    GFExprNode* node = parse_column_name(parser, token, &taken);
    // Counts every plain identifier that is no column, even if a computed field or an argument
    // then matches.
    if (!taken) parser->symbols->open_names++;
    if (!taken) node = parse_compute_name(parser, token, &taken);
    if (!taken) node = parse_argument_name(parser, token, &taken);
    // A null node with taken set is an error already reported; the token has been released and
    // must not be given back below.
    if (taken) return node;
  }
  // The function lookup reads the name from the scanner, so the token goes back first. If no
  // built-in function matches, it is taken once more for the external call.
  vm_scan_unget(parser->scanner, token, VM_TOK_IDENT);
  int code = gfExprLookupFunction(parser);
  if (code != GF_EK_FUNCTION_NONE) return gfExprParseBuiltinCall(parser, code);
  parser->symbols->open_names++;   /* the application's functions may change */
  return gfExprParseExternalCall(parser, vm_scan_take(parser->scanner, VM_TOK_IDENT));
}

static GFExprNode* parse_literal(GFExprParser* parser, int token_kind) {
  VmToken* token = vm_scan_take(parser->scanner, token_kind);
  GFExprNode* node = nullptr;
  switch (token_kind) {
    case VM_TOK_STRING:
      if (GFExprString* s = static_cast<GFExprString*>(gfExprNewNode(parser, GF_EK_STRING))) {
        // This path returns before the common release at the end, which would drop the reference
        // that the node now holds.
        s->text = token;  /* the node keeps the token's reference */
        return s;
      }
      break;
    case VM_TOK_INT: case VM_TOK_NUMBER:
      if (GFExprNumber* n = static_cast<GFExprNumber*>(gfExprNewNode(parser, GF_EK_NUMBER))) {
        WCHAR text[GF_NUMBER_TOKEN_MAX + 1];
        lstrcpynW(text, token->text, GF_NUMBER_TOKEN_MAX + 1);
        n->value = qx_wcstod(text, nullptr);
        node = n;
      }
      break;
    default: {
      int kind = token_kind == VM_TOK_DATE   ? GF_EK_DATE
                 : token_kind == VM_TOK_TIME ? GF_EK_TIME
                                             : GF_EK_DATETIME;
      int mode = token_kind == VM_TOK_DATE   ? GF_DT_DATE
                 : token_kind == VM_TOK_TIME ? GF_DT_TIME
                                             : GF_DT_DATETIME;
      if (GFExprDateLiteral* d = static_cast<GFExprDateLiteral*>(gfExprNewNode(parser, kind))) {
        (void)gfParseDateTimeText(token->text, mode, &d->value);  /* an invalid value stays null */
        node = d;
      }
      break;
    }
  }
  // Reached by the other literals, whose value has been converted into the node, and by each
  // failed allocation, including that of a string node.
  vm_token_release(parser->heap, token);
  return node;
}

/* One primary, or none when nothing fits (or after an error). */
static GFExprNode* parse_primary(GFExprParser* parser) {
  if (parser->failed) return nullptr;
  switch (int kind = vm_scan_peek(parser->scanner)) {
    case VM_TOK_COLNUM: return parse_column_number(parser);
    case VM_TOK_STRING: case VM_TOK_INT: case VM_TOK_NUMBER:
    case VM_TOK_DATE: case VM_TOK_TIME: case VM_TOK_DATETIME:
      return parse_literal(parser, kind);
    case VM_TOK_LPAREN: {
      vm_scan_accept(parser->scanner, VM_TOK_LPAREN);
      // The inner expression gets its own frame, so in 2 * (3 + 4) the "+" is reduced before the
      // waiting "*" is seen. Parentheses leave no node of their own; the inner root is returned.
      GFExprNode* inner = gfExprParseExpression(parser);
      if (!inner) return nullptr;
      if (!vm_scan_accept(parser->scanner, VM_TOK_RPAREN)) {
        gfExprSetError(parser, GF_MSG_CLOSE_PAREN);
        return nullptr;
      }
      return inner;
    }
    case VM_TOK_IDENT: return parse_identifier(parser);
    // No error is set, because a missing primary can be legal, as at the start of an optional
    // expression; the caller decides.
    default: return nullptr;
  }
}

/* NOT applies to the whole rest of the expression; "-" to one primary. */
GFExprNode* gfExprParseUnary(GFExprParser* parser) {
  if (parser->failed) return nullptr;
  int kind = 0, operand_class = 0, message = 0;
  GFExprNode* operand = nullptr;
  if (gfExprMatchToken(parser, u"not", VM_TOK_IDENT)) {
    // Parsing a whole expression makes NOT a = 1 AND b = 2 mean NOT (a = 1 AND b = 2).
    operand = gfExprParseExpression(parser);
    kind = GF_EK_NOT, operand_class = GF_CLASS_BOOLEAN, message = GF_MSG_EXPECT_BOOLEAN;
  } else if (match_punct(parser, u"-")) {
    // The minus binds tighter than any infix operator: -2 ^ 2 becomes (-2) ^ 2 = 4, as the negated
    // 2 is already a finished operand when "^" is read.
    operand = parse_primary(parser);
    kind = GF_EK_NEGATE, operand_class = GF_CLASS_NUMBER, message = GF_MSG_EXPECT_NUMBER;
  } else {
    return parse_primary(parser);
  }
  if (parser->failed) return nullptr;
  // The operand class is checked before the node is built, so -'a' fails with the message chosen
  // above for its operator.
  if (gfExprResultClass(operand) != operand_class) {
    gfExprSetError(parser, message);
    return nullptr;
  }
  GFExprUnary* node = static_cast<GFExprUnary*>(gfExprNewNode(parser, kind));
  if (node) node->operand = operand;
  return node;
}
