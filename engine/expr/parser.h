/* parser.h - inside the expression engine: the parser state shared by the operator loop
 * (parser.cpp), the function calls (functions.cpp) and the attribute compiler (compile.cpp). */
#ifndef GF_EXPR_PARSER_H
#define GF_EXPR_PARSER_H

#include <vector>

#include "expr/expr.h"
#include "expr/walk.h"
#include "model/keywords.h"

#define GF_PARSE_MAX_DEPTH 400            /* nested frames (parentheses, arguments, NOT) */

/* An entry of the operator stack: the code and what LIKE and BETWEEN keep beside it. */
struct GFOperator {
  int16_t code;
  GFExprNode* extra;                      /* LIKE: escape expression; BETWEEN: upper bound */
};

/* One compile's parser state (on the caller's stack). */
struct GFExprParser {
  VM_HEAP heap;                           /* nodes and texts go to the symbols' heap and group */
  VM_GROUP group;
  VmScanner* scanner;
  GFExprSymbols* symbols;
  const VmAppContext* app;                /* none: external functions are unknown */
  std::vector<GFOperator> operators;      /* operator stack; a frame starts at operator_base */
  std::vector<GFExprNode*> operands;      /* operand stack; a frame starts at operand_base */
  size_t operator_base = 0;
  size_t operand_base = 0;
  int depth = 0;                          /* open frames */
  bool failed = false;                    /* an error is recorded */
  WCHAR error[GF_EXPR_ERROR_SIZE];        /* the first error's text */
  GFNodeStack built;                      /* every node made, released when the compile fails */
};

void gfExprParserInit(GFExprParser* parser, GFExprSymbols* symbols);
/* Releases every node the parser made (after a failed compile). */
void gfExprParserDiscard(GFExprParser* parser);
/* Records the text of message number unless an error is recorded already. */
void gfExprSetError(GFExprParser* parser, int number);
/* A zeroed node of the kind with n trailing items, recorded for discarding; none on memory
 * (the out-of-memory error is then recorded). */
GFExprNode* gfExprNewNode(GFExprParser* parser, int kind, int n = 0);
/* A heap copy of text for a node to own; none on memory (error recorded). */
WCHAR* gfExprNewText(GFExprParser* parser, const WCHAR* text);
GFExprNode* gfExprParseExpression(GFExprParser* parser);
/* Takes the next token of the kind when its text equals text ignoring case (1), else gives it back
 * (0). */
int gfExprMatchToken(GFExprParser* parser, const WCHAR* text, int kind);
/* Code of text in a keyword table (id of the entry), or 175. */
int gfKeywordSearch(const WCHAR* text, const GFKeywordEntry* table, int16_t count);

GFExprNode* gfExprParseUnary(GFExprParser* parser);

/* functions.cpp */
int gfExprLookupFunction(GFExprParser* parser);
/* The call after its name was looked up (code), or none. */
GFExprNode* gfExprParseBuiltinCall(GFExprParser* parser, int code);
/* The range clause of an aggregate: -1 without one, -2 page, -3 graph, object or crosstab
 * (*crosstab set), n - 1 for group n; -4 after an error. */
#define GF_EXPR_RANGE_ERROR (-4)          /* the range clause did not read (error set) */
[[nodiscard]] int gfExprParseAggregateRange(GFExprParser* parser, bool* crosstab);
/* The DISTINCT clause after a range clause, or none; *ok false after an error. */
GFDistinctList* gfExprParseDistinct(GFExprParser* parser, bool* ok);
/* One value list of a CASE branch (node 250), or none after an error. */
GFExprNode* gfExprParseCaseValues(GFExprParser* parser);
/* An external call when the identifier token names one; none otherwise (token given back). */
GFExprNode* gfExprParseExternalCall(GFExprParser* parser, VmToken* name);
extern const GFKeywordEntry gfExprFunctionTable[];
extern const int16_t gfExprFunctionCount;
extern const GFKeywordEntry gfExprOperatorTable[];
extern const int16_t gfExprOperatorCount;

/* tree.cpp */
size_t gfExprKindSize(int kind, int n);
void gfExprFreeShallow(VM_HEAP heap, GFExprNode* node);
/* Appends every node of the tree to nodes. */
void gfExprCollectNodes(GFExprNode* node, GFNodeStack& nodes);

#endif
