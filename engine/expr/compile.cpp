/* compile.cpp - the attribute compiler: expression texts become attribute roots of an
 * expected kind (with the constant-and-expression form), statement lists and sort keys;
 * placeholder and column-reference roots; the display width of a compiled expression. */
#include <string.h>

#include "expr/parser.h"
#include "model/events.h"
#include "model/model.h"

// Turns the text held in a symbol table into a root node carrying a parsed tree, a constant or
// both, and estimates how wide its value displays. The compile paths share one shape: initialise a
// parser over the symbols, open a scanner, parse, wrap the tree in a root, and end with finish,
// which closes the scanner and discards the nodes unless the result is kept. Attribute compiles
// also leave data_kind and result_width in the symbol table, so a caller must read them before the
// next compile on that table overwrites them. gfConstantAttr builds simple constants without a
// parser.
#define GF_WIDTH_CAP 32000                /* widths are capped here */
// The answer when a width cannot be derived from the tree. It is no upper limit: a long literal or
// concatenation can yield more, up to GF_WIDTH_CAP.
#define GF_WIDTH_UNKNOWN 255
#define GF_CONSTANT_NUMBER_MAX 511        /* characters of a number constant read */
#define GF_NULL_NUMBER 1.7976931348623157e308  /* the null number, largest finite double */

/* Classes an expected kind accepts, and the message for another class. */
struct ExpectedKind {
  int16_t kind;
  int16_t cls;                            /* class accepted; -1 any class */
  int16_t message;
  int16_t class_without_expression;       /* class of a root that only holds a constant */
};

// Date and datetime both accept the date class, since the class does not tell them apart. The -1
// of the "any" row is not compared with a tree's class: gfCompileAttr picks that root through
// root_kind_for_class. With no expression the "any" kind has GF_CLASS_NONE, which maps to no root
// and so ends in the row's message.
static const ExpectedKind expected_kinds[] = {
    {GF_ATTR_BOOL, GF_CLASS_BOOLEAN, GF_MSG_EXPECT_BOOLEAN, GF_CLASS_BOOLEAN},
    {GF_ATTR_NUMBER, GF_CLASS_NUMBER, GF_MSG_EXPECT_NUMBER, GF_CLASS_NUMBER},
    {GF_ATTR_INT, GF_CLASS_NUMBER, GF_MSG_EXPECT_NUMBER, GF_CLASS_NUMBER},
    {GF_ATTR_STRING, GF_CLASS_STRING, GF_MSG_EXPECT_STRING, GF_CLASS_STRING},
    {GF_ATTR_FORMAT, GF_CLASS_STRING, GF_MSG_EXPECT_STRING, GF_CLASS_STRING},
    {GF_ATTR_DATE, GF_CLASS_DATE, GF_MSG_EXPECT_DATE, GF_CLASS_DATE},
    {GF_ATTR_TIME, GF_CLASS_TIME, GF_MSG_EXPECT_TIME, GF_CLASS_TIME},
    {GF_ATTR_DATETIME, GF_CLASS_DATE, GF_MSG_EXPECT_DATE, GF_CLASS_DATE},
    {GF_ATTR_BITMAP, GF_CLASS_BITMAP, GF_MSG_EXPECT_BITMAP, GF_CLASS_BITMAP},
    {GF_ATTR_POINTER, GF_CLASS_STRING, GF_MSG_EXPECT_STRING, GF_CLASS_STRING},
    {GF_ATTR_ANY, -1, GF_MSG_EXPECT_BITMAP, GF_CLASS_NONE},
};

static const ExpectedKind* expected_of(int kind) {
  for (const ExpectedKind& e : expected_kinds)
    if (e.kind == kind) return &e;
  // gfCompileAttr answers a kind outside the table with null and leaves the error text empty.
  // Statement lists have no row because they branch off before the lookup.
  return nullptr;
}

/* The root kind that the "any" kind builds for a class; -1 for none. */
static int root_kind_for_class(int cls) {
  switch (cls) {
    case GF_CLASS_STRING: return GF_ATTR_STRING;
    case GF_CLASS_NUMBER: return GF_ATTR_NUMBER;
    case GF_CLASS_BOOLEAN: return GF_ATTR_BOOL;
    case GF_CLASS_TIME: return GF_ATTR_TIME;
    // A date class becomes a datetime root, not a date root, because the class alone cannot say
    // whether a time part matters.
    case GF_CLASS_DATE: return GF_ATTR_DATETIME;
    case GF_CLASS_BITMAP: return GF_ATTR_BITMAP;
    default: return -1;
  }
}

/* Data kind of a result class in the symbol table: 2 number, 3 date, 5 time, else 1. */
static uint8_t data_kind_of(int cls) {
  switch (cls) {
    case GF_CLASS_NUMBER: return 2;
    case GF_CLASS_DATE: return 3;
    case GF_CLASS_TIME: return 5;
    default: return 1;
  }
}

/* ---- Display width --------------------------------------------------------------------- */

static int cap(long width) { return width > GF_WIDTH_CAP ? GF_WIDTH_CAP : (int)width; }

static int literal_number(const GFExprNode* node, int otherwise) {
  // Reads a count from a tree at compile time. Anything but a number node gives the caller's
  // fallback. The clamp comes before the cast, so a huge literal cannot overflow the int: 3.7
  // gives 3, -2 gives 0 and 1e9 gives 32000.
  if (!node || node->kind != GF_EK_NUMBER) return otherwise;
  double v = static_cast<const GFExprNumber*>(node)->value;
  return v < 0 ? 0 : v > GF_WIDTH_CAP ? GF_WIDTH_CAP : (int)v;
}

// Works in two passes over the same node: the first switch handles kinds whose width follows from
// their operands, recursing into them, and kinds that leave it break out to a fixed width for
// their result class. A null node is 0 wide, which is what a string root holding just a constant
// gets through its empty expression.
int gfExprDisplayWidth(GFExprSymbols* symbols, const GFExprNode* node) {
  if (!node) return 0;
  int kind = node->kind;
  int cls = gfExprResultClass(node);
  // This cast is made before the kind is known, so call may be dereferenced solely in branches
  // whose kind really is a call node. Columns, strings, binaries, aggregates and roots each cast
  // node again to their own type.
  const GFExprCall* call = static_cast<const GFExprCall*>(node);
  switch (kind) {
    case GF_EK_COL_STRING: {
      const GFSymbolColumn* c =
          gfSymbolsColumn(symbols, static_cast<const GFExprColumn*>(node)->column);
      return c ? c->width : GF_WIDTH_UNKNOWN;
    }
    case GF_EK_STRING: {
      const GFRefString* text = static_cast<const GFExprString*>(node)->text;
      return text ? cap(text->length) : 256;
    }
    case GF_EK_CONCAT: {
      /* concatenations chain to the left: walk the spine without recursion */
      long width = 0;
      // For a & b & c with widths 10, 20 and 30 the loop adds 30, then 20, and leaves node at a,
      // whose 10 is added after the loop, giving 60. Reaching the cap ends the walk early; node
      // may then still be a concatenation, so the last addition is skipped rather than measuring a
      // spine whose result would be cut anyway.
      while (node->kind == GF_EK_CONCAT && width < GF_WIDTH_CAP) {
        const GFExprBinary* b = static_cast<const GFExprBinary*>(node);
        width += gfExprDisplayWidth(symbols, b->right);
        node = b->left;
      }
      if (width < GF_WIDTH_CAP) width += gfExprDisplayWidth(symbols, node);
      return cap(width);
    }
    case GF_EK_REPLACE:  /* REPLACE */
      return cap((long)gfExprDisplayWidth(symbols, call->args[0]) +
                 gfExprDisplayWidth(symbols, call->args[3]));
    case GF_EK_IF_STRING: {  /* IF of strings */
      // Either branch may be chosen at run time, so the wider one decides.
      int a = gfExprDisplayWidth(symbols, call->args[1]),
          b = gfExprDisplayWidth(symbols, call->args[2]);
      return a > b ? a : b;
    }
    case GF_EK_FILL: {  /* FILL */
      // The -1 can come back just for a count that is no literal, because literal_number raises
      // negative literals to 0. A text 2 wide filled 10 times gives 20; a count taken from a
      // column gives the unknown width.
      int times = literal_number(call->args[1], -1);
      return times < 0 ? GF_WIDTH_UNKNOWN
                       : cap((long)gfExprDisplayWidth(symbols, call->args[0]) * times);
    }
    case GF_EK_LEFT: case GF_EK_RIGHT:
      return literal_number(call->args[1], GF_WIDTH_UNKNOWN);  /* LEFT RIGHT */
    case GF_EK_SPACE: return literal_number(call->args[0], GF_WIDTH_UNKNOWN);           /* SPACE */
    case GF_EK_MID: {  /* MID: the text's width, or the literal length when smaller */
      int width = gfExprDisplayWidth(symbols, call->args[0]);
      // A missing or computed length falls back to the text's own width, so the comparison below
      // then returns that width. For a text 40 wide, a literal 5 gives 5 and a literal 90 gives
      // 40.
      int length = call->count > 2 ? literal_number(call->args[2], width) : width;
      return length < width ? length : width;
    }
    case GF_EK_CHAR: case GF_EK_LOWER: case GF_EK_UPPER: case GF_EK_LEFTTRIM: case GF_EK_RIGHTTRIM:
    case GF_EK_TRIM: case GF_EK_DESCRIBE: case GF_EK_WORDCAP:
      return gfExprDisplayWidth(symbols, call->args[0]);  /* CHAR, LOWER .. WORDCAP */
    case GF_EK_FIRST_STRING: case GF_EK_LAST_STRING: case GF_EK_MAX_STRING: case GF_EK_MIN_STRING:
    case GF_EK_LARGE_STRING: case GF_EK_SMALL_STRING: /* FIRST .. SMALL of strings */
      return gfExprDisplayWidth(symbols, static_cast<const GFExprAggregate*>(node)->argument);
    case GF_EK_DAYNAME: return 10;  /* DAYNAME */
    case GF_ATTR_STRING: case GF_ATTR_POINTER:
      return gfExprDisplayWidth(symbols, static_cast<const GFAttrValue*>(node)->expression);
    case GF_ATTR_INT: case GF_ATTR_FORMAT: case GF_ATTR_BITMAP:
    case GF_EK_EXTERNAL_STRING: case GF_EK_EXTERNAL_DATE: case GF_EK_EXTERNAL_NUMBER:
    case GF_EK_EXTERNAL_BOOLEAN: case GF_EK_EXTERNAL_TIME:
    case GF_EK_ARG_NUMBER: case GF_EK_ARG_STRING: case GF_EK_ARG_DATE: case GF_EK_ARG_TIME:
    case GF_EK_CASE_NUMBER: case GF_EK_CASE_STRING: case GF_EK_CASE_DATE: case GF_EK_CASE_TIME:
      /* CASE */
    case GF_EK_DATE_OF_STRING:
    case GF_EK_DATETIME_OF_STRING:
    case GF_EK_TIME_OF_STRING:
    case GF_EK_DATE_OF_DATE:
    case GF_EK_DATE_OF_NUMBERS:
    case GF_EK_TIME_OF_DATE:
    case GF_EK_DATETIME_OF_DATE: /* DATE, DATETIME, TIME */
      return GF_WIDTH_UNKNOWN;
    default: break;
  }
  switch (cls) {
    case GF_CLASS_BOOLEAN: return 6;
    case GF_CLASS_NUMBER: return 8;
    case GF_CLASS_DATE: case GF_CLASS_TIME: return 12;
    default: return GF_WIDTH_UNKNOWN;  /* other strings, bitmaps, result references */
  }
}

int gfExprResultWidth(GFControl* control, const GFExprNode* node) {
  // Prefers the symbols already attached to the control and asks for the column symbol table just
  // when there are none. If that fails too, the width is unknown rather than 0.
  GFExprSymbols* symbols = control->symbols ? control->symbols : gfColumnSymbolTable(control);
  return symbols ? gfExprDisplayWidth(symbols, node) : GF_WIDTH_UNKNOWN;
}

/* ---- Roots ----------------------------------------------------------------------------- */

const WCHAR* gfAttrSourceKey(const void* attribute) {
  const WCHAR* source = static_cast<const GFAttrValue*>(attribute)->source;
  return source ? source : u"";
}

static GFAttrValue* new_root(GFExprParser* parser, int kind) {
  // The cast holds just for kinds whose node is a GFAttrValue. gfNewEmptyAttr, which takes its
  // kind from the caller, checks the node size before calling.
  return static_cast<GFAttrValue*>(gfExprNewNode(parser, kind));
}

/* True when text (at most 511 characters) reads as a number. */
static bool read_number_text(const WCHAR* text, double* value) {
  WCHAR buffer[GF_CONSTANT_NUMBER_MAX + 1];
  // lstrcpynW counts the terminator within its limit, so the buffer is terminated and longer text
  // is judged by its first 511 characters.
  lstrcpynW(buffer, text, GF_CONSTANT_NUMBER_MAX + 1);
  const WCHAR* p = buffer;
  while (*p == u' ' || *p == u'\t') p++;
  if (!*p) return false;
  const WCHAR* end = nullptr;
  *value = qx_wcstod(p, &end);
  // An end pointer still at the start means no number was read. Blanks and tabs may follow the
  // number but nothing else, so "12 " passes and "12x" does not.
  if (!end || end == p) return false;
  while (*end == u' ' || *end == u'\t') end++;
  return *end == 0;
}

bool gfIntConstantFits(const WCHAR* text) {
  WCHAR buffer[GF_CONSTANT_NUMBER_MAX + 1];
  int32_t length = 0;
  // Stopping at a tab lets the whole constant-and-expression text be passed in; the part after the
  // tab has no say in the result.
  while (text[length] && text[length] != u'\t' && length < GF_CONSTANT_NUMBER_MAX) {
    buffer[length] = text[length];
    length++;
  }
  buffer[length] = 0;
  const WCHAR* end = nullptr;
  double value = qx_wcstod(buffer, &end);
  // Text that is no number counts as fitting, because the question here is range alone;
  // read_constant tests for a number first. So "abc" gives true, while "3000000000" gives false.
  if (!end || end == buffer) return true;
  return value >= INT32_MIN && value <= INT32_MAX;   /* false for NaN too */
}

/* Sets the constant of a root of the kind from its text; false (14025 recorded) when a
 * number kind's text is not a number, or an integer's is beyond 32 bits. */
static bool read_constant(GFExprParser* parser, GFAttrValue* root, const WCHAR* text) {
  switch (root->kind) {
    case GF_ATTR_BOOL:
      // Any other text, even a misspelt one, reads as false without an error; letter case is
      // ignored.
      root->bool_constant = lstrcmpiW(text, u"yes") == 0 || lstrcmpiW(text, u"true") == 0 ||
                            lstrcmpiW(text, u"1") == 0;
      return true;
    case GF_ATTR_NUMBER: case GF_ATTR_INT: {
      double value;
      // The order matters: gfIntConstantFits accepts text that is not a number, so
      // read_number_text has to reject that first.
      if (!read_number_text(text, &value) ||
          (root->kind == GF_ATTR_INT && !gfIntConstantFits(text))) {
        gfExprSetError(parser, GF_MSG_EXPECT_NUMBER);
        return false;
      }
      if (root->kind == GF_ATTR_INT) root->int_constant = root->int_cache = (int32_t)qx_wtol(text);
      else root->number_constant = root->number_cache = value;
      return true;
    }
    case GF_ATTR_STRING: case GF_ATTR_FORMAT: case GF_ATTR_POINTER:
      return (root->text_constant = gfExprNewText(parser, text)) != nullptr;
    case GF_ATTR_TIME:
      (void)gfParseDateTimeText(text, GF_DT_TIME, &root->datetime_constant);   /* invalid: the null value */
      root->datetime_cache = root->datetime_constant;
      return true;
    case GF_ATTR_DATE: case GF_ATTR_DATETIME:
      (void)gfParseDateTimeText(text, GF_DT_DATETIME, &root->datetime_constant);   /* invalid: the null value */
      root->datetime_cache = root->datetime_constant;
      return true;
    default: return true;
  }
}

/* The value of a text of plain digits with an optional minus sign within 32 bits (what
 * read_constant reads from it); false for any other text. */
static bool plain_int(const WCHAR* text, int32_t* length, int32_t* value) {
  const WCHAR* p = text;
  bool negative = *p == u'-';
  if (negative) p++;
  // The sum is kept in 64 bits and negated before the range test, so "-2147483648" is accepted
  // although its digits alone exceed INT32_MAX. At most ten digits are added, which cannot
  // overflow the sum.
  int64_t v = 0;
  const WCHAR* digits = p;
  for (; *p >= u'0' && *p <= u'9'; p++) {
    if (p - digits >= 10) return false;  /* beyond 32 bits whatever the digits */
    v = v * 10 + (*p - u'0');
  }
  // Rejects an empty text, a lone minus sign and anything after the digits, including blanks, a
  // decimal point or a tab.
  if (*p || p == digits) return false;
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *length = (int32_t)(p - text);
  *value = (int32_t)v;
  return true;
}

// Builds the root directly, with no parser or scanner. Null covers several cases: missing or empty
// text, a kind not handled here, text holding a tab, an integer that is not plain digits, or
// failed memory. No error text is recorded for any of them.
GFAttrValue* gfConstantAttr(GFExprSymbols* symbols, int kind, const WCHAR* text) {
  if (!symbols || !text || !*text) return nullptr;
  int32_t length = 0, value = 0;
  switch (kind) {
    case GF_ATTR_INT:
      if (!plain_int(text, &length, &value)) return nullptr;
      break;
    case GF_ATTR_STRING: case GF_ATTR_POINTER: case GF_ATTR_FORMAT:
      for (; text[length]; length++)
        if (text[length] == u'\t') return nullptr;  /* constant, tab, expression */
      break;
    default: return nullptr;
  }
  // The size includes the terminator, so the copies below end the strings without a separate
  // write. For an integer, length was set by plain_int and counts the minus sign.
  size_t bytes = ((size_t)length + 1) * sizeof(WCHAR);
  GFAttrValue* root = (GFAttrValue*)vm_mem_alloc(symbols->heap, sizeof(GFAttrValue), symbols->group);
  WCHAR* source = (WCHAR*)vm_mem_alloc(symbols->heap, bytes, symbols->group);
  WCHAR* constant = kind == GF_ATTR_INT ? nullptr
                    : (WCHAR*)vm_mem_alloc(symbols->heap, bytes, symbols->group);
  // An integer root has no constant text, so a null constant means failure just for the text
  // kinds. All blocks are requested before any is filled, which leaves a single place to give them
  // back.
  if (!root || !source || (kind != GF_ATTR_INT && !constant)) {
    vm_mem_free(symbols->heap, root);
    vm_mem_free(symbols->heap, source);
    vm_mem_free(symbols->heap, constant);
    return nullptr;
  }
  // Zeroing leaves expression null and the unused fields empty; the lines that follow set just
  // what differs from that.
  memset((void*)root, 0, sizeof(GFAttrValue));
  root->kind = (int16_t)kind;
  memcpy(source, text, bytes);
  root->source = source;
  if (constant) root->text_constant = (WCHAR*)memcpy(constant, text, bytes);
  else root->int_constant = root->int_cache = value;
  root->needs_eval = 1;                   /* as gfCompileAttr marks these four kinds */
  /* the class of a root without an expression; the width gfExprDisplayWidth gives it */
  symbols->data_kind = kind == GF_ATTR_INT ? 2 : 1;
  symbols->result_width = kind == GF_ATTR_INT || kind == GF_ATTR_FORMAT ? GF_WIDTH_UNKNOWN : 0;
  return root;
}

/* Opens the parser's scanner over text. */
static bool open_scanner(GFExprParser* parser, const WCHAR* text) {
  // On failure the error is already recorded in the parser, so callers can go on to their ending
  // and let finish deal with it.
  parser->scanner = vm_scan_open(parser->heap, parser->group, text);
  if (!parser->scanner) gfExprSetError(parser, GF_MSG_OUT_OF_MEMORY);
  return parser->scanner != nullptr;
}

/* Ends a compile: closes the scanner; when it failed or made nothing to keep, releases
 * every node made, and copies the error text (if any) into the caller's buffer. */
static void finish(GFExprParser* parser, WCHAR* error, bool keep) {
  // Every path that has opened a scanner must come through here. A compile that made nothing
  // without failing discards its nodes quietly and hands back an empty error text, which is how a
  // caller tells "nothing to compile" from an error.
  if (parser->scanner) vm_scan_close(parser->scanner);
  parser->scanner = nullptr;
  if (parser->failed || !keep) gfExprParserDiscard(parser);
  if (error) {
    if (parser->failed) lstrcpynW(error, parser->error, GF_EXPR_ERROR_SIZE);
    else error[0] = 0;
  }
}

static bool is_blank_text(const WCHAR* text) {
  // An empty text counts as blank too, so "5" followed by a tab and nothing more is treated as a
  // constant without an expression.
  for (; *text; text++)
    if (*text != u' ' && *text != u'\t' && *text != u'\r' && *text != u'\n') return false;
  return true;
}

/* A root of class cls for a statement-list item or a sort key; 14029 for other classes. */
static GFAttrValue* wrap_item(GFExprParser* parser, GFExprNode* tree, const WCHAR* text,
                              int32_t length) {
  int cls = gfExprResultClass(tree);
  // Bitmaps do have a root kind, used by the "any" kind, but are refused here by hand because list
  // items and sort keys may not be bitmaps.
  int kind = cls == GF_CLASS_BITMAP ? -1 : root_kind_for_class(cls);
  if (kind < 0) {
    gfExprSetError(parser, GF_MSG_EXPECT_BITMAP);
    return nullptr;
  }
  GFAttrValue* root = new_root(parser, kind);
  if (!root) return nullptr;
  root->expression = tree;
  // Starts the number as null rather than 0. gfCompileSortSpec overwrites this with 0 for its
  // keys.
  if (kind == GF_ATTR_NUMBER) root->number_constant = root->number_cache = GF_NULL_NUMBER;
  root->needs_eval = kind != GF_ATTR_BOOL;
  // The item is a slice of a longer text with no terminator at its end, so it is copied by length
  // and ended here. When this fails the root is not freed on the spot: finish discards it with the
  // parser's other nodes.
  root->source = (WCHAR*)vm_mem_alloc(parser->heap, (length + 1) * sizeof(WCHAR), parser->group);
  if (!root->source) {
    gfExprSetError(parser, GF_MSG_OUT_OF_MEMORY);
    return nullptr;
  }
  memcpy(root->source, text, length * sizeof(WCHAR));
  root->source[length] = 0;
  return root;
}

/* The length of text[start, end) without trailing commas and blanks (at least 1). */
static int32_t trimmed_length(const WCHAR* text, int32_t start, int32_t end) {
  // For "a, " from 0 to 3 the end moves back to 1, leaving "a". A text made of separators alone
  // keeps its first character.
  while (end - start > 1 &&
         (text[end - 1] == u',' || text[end - 1] == u' ' || text[end - 1] == u'\t' ||
          text[end - 1] == u'\r' || text[end - 1] == u'\n'))
    end--;
  return end - start;
}

static int32_t skip_blank_offset(const WCHAR* text, int32_t offset) {
  while (text[offset] == u' ' || text[offset] == u'\t' || text[offset] == u'\r' ||
         text[offset] == u'\n')
    offset++;
  return offset;
}

/* Statement lists: comma-separated expressions, each wrapped in a root of its class. */
static GFAttrValue* compile_statement_list(GFExprParser* parser, const WCHAR* text) {
  if (!open_scanner(parser, text)) return nullptr;
  // Holds pointers to nodes that the parser still tracks, so the early returns below can drop the
  // vector; finish then releases the items.
  std::vector<GFAttrValue*> items;
  int32_t start = skip_blank_offset(text, 0);
  while (!vm_scan_accept(parser->scanner, VM_TOK_END)) {
    GFExprNode* tree = gfExprParseExpression(parser);
    if (parser->failed) return nullptr;
    if (!tree) {
      gfExprSetError(parser, GF_MSG_INVALID);
      return nullptr;
    }
    // The offset is taken before the comma is matched. Separators that still fall before it are
    // cut by trimmed_length, so the item's source holds just its own expression.
    int32_t end = vm_scan_offset(parser->scanner);
    GFAttrValue* item = wrap_item(parser, tree, text + start, trimmed_length(text, start, end));
    if (!item) return nullptr;
    items.push_back(item);
    // Items must be parted by a comma, but one after the last item is harmless: "a, b," gives two
    // items, while "a b" is an error.
    if (!gfExprMatchToken(parser, u",", VM_TOK_PUNCT) &&
        vm_scan_peek(parser->scanner) != VM_TOK_END) {
      gfExprSetError(parser, GF_MSG_INVALID);
      return nullptr;
    }
    start = skip_blank_offset(text, vm_scan_offset(parser->scanner));
  }
  // A text without any item gives null and records no error.
  if (items.empty()) return nullptr;
  GFAttrValue* list = new_root(parser, GF_EK_STATEMENT_LIST);
  if (!list || !(list->source = gfExprNewText(parser, text))) return nullptr;
  list->items =
      (GFAttrValue**)vm_mem_alloc(parser->heap, items.size() * sizeof(GFAttrValue*), parser->group);
  if (!list->items) {
    gfExprSetError(parser, GF_MSG_OUT_OF_MEMORY);
    return nullptr;
  }
  memcpy(list->items, items.data(), items.size() * sizeof(GFAttrValue*));
  list->item_count = (int16_t)items.size();
  // The first item alone sets the data kind and width that the symbol table reports for the whole
  // list.
  parser->symbols->data_kind = data_kind_of(gfExprResultClass(items[0]));
  parser->symbols->result_width =
      (int16_t)gfExprDisplayWidth(parser->symbols, items[0]->expression);
  return list;
}

// A nonzero form means the text may hold a constant before a tab; otherwise all of it is one
// expression. On success the root is returned and data_kind and result_width are set in symbols.
// Null with an empty error means there was nothing to compile, the kind is unknown or symbols is
// null; null with a text in error means the compile failed.
GFAttrValue* gfCompileAttr(GFExprSymbols* symbols, int kind, int form, WCHAR* error) {
  if (error) error[0] = 0;
  if (!symbols) return nullptr;
  const WCHAR* text = symbols->text ? symbols->text : u"";
  GFExprParser parser;
  gfExprParserInit(&parser, symbols);
  if (kind == GF_EK_STATEMENT_LIST) {
    GFAttrValue* list = compile_statement_list(&parser, text);
    finish(&parser, error, list != nullptr);
    return parser.failed ? nullptr : list;
  }
  if (!*text) return nullptr;
  const ExpectedKind* expected = expected_of(kind);
  if (!expected) return nullptr;

  /* The constant-and-expression form: constant, tab, expression. */
  const WCHAR* expression_text = text;
  // The first tab splits the text: "5", tab, "x + 1" gives the constant "5" and the expression "x
  // + 1". With form set and no tab, the whole text is the constant and nothing is parsed.
  const WCHAR* tab = form ? qx_strchrW(text, u'\t') : nullptr;
  WCHAR* constant_text = nullptr;
  if (form) {
    int32_t length = tab ? (int32_t)(tab - text) : lstrlenW(text);
    constant_text =
        (WCHAR*)vm_mem_alloc(symbols->heap, (length + 1) * sizeof(WCHAR), symbols->group);
    if (!constant_text) {
      gfExprSetError(&parser, GF_MSG_OUT_OF_MEMORY);
      finish(&parser, error, false);
      return nullptr;
    }
    memcpy(constant_text, text, length * sizeof(WCHAR));
    constant_text[length] = 0;
    expression_text = tab ? tab + 1 : nullptr;
    if (expression_text && is_blank_text(expression_text)) expression_text = nullptr;
  }

  GFExprNode* tree = nullptr;
  if (expression_text && open_scanner(&parser, expression_text)) {
    tree = gfExprParseExpression(&parser);
    // The expression must use up the whole text; anything left over makes the compile fail instead
    // of being ignored.
    if (!parser.failed && !vm_scan_accept(parser.scanner, VM_TOK_END))
      gfExprSetError(&parser, GF_MSG_INVALID);
  }
  GFAttrValue* root = nullptr;
  if (!parser.failed && (tree || form)) {
    // Without a tree the class comes from the table, so a constant on its own passes the class
    // check below for each kind except "any".
    int cls = tree ? gfExprResultClass(tree) : expected->class_without_expression;
    int root_kind = kind;
    if (kind == GF_ATTR_ANY) {
      root_kind = root_kind_for_class(cls);
      if (root_kind < 0) gfExprSetError(&parser, GF_MSG_EXPECT_BITMAP);
    } else if (cls != expected->cls) {
      gfExprSetError(&parser, expected->message);
    }
    if (!parser.failed && (root = new_root(&parser, root_kind))) {
      root->expression = tree;
      // The result is not tested here: a bad number records an error in the parser, and that makes
      // finish discard the root and the function return null.
      if (form) read_constant(&parser, root, constant_text);
      // Text roots get an empty constant when none was read, so code that uses text_constant need
      // not expect null.
      if (!root->text_constant && (root_kind == GF_ATTR_STRING || root_kind == GF_ATTR_POINTER ||
                                   root_kind == GF_ATTR_FORMAT))
        root->text_constant = gfExprNewText(&parser, u"");
      root->source = gfExprNewText(&parser, text);
      // The range test depends on the numeric order of the GF_ATTR_ constants: a kind inserted
      // between number and datetime would be marked for evaluation as well.
      root->needs_eval = (root_kind >= GF_ATTR_NUMBER && root_kind <= GF_ATTR_DATETIME) ||
                         root_kind == GF_ATTR_POINTER;
      symbols->data_kind = data_kind_of(cls);
      symbols->result_width = (int16_t)(tree ? gfExprDisplayWidth(symbols, tree)
                                             : gfExprDisplayWidth(symbols, root));
    }
  }
  // This buffer came straight from the heap and is not one of the parser's nodes, so it is
  // released by hand whether or not the compile worked.
  vm_mem_free(symbols->heap, constant_text);
  finish(&parser, error, root != nullptr);
  // The root may be non-null and yet already discarded by finish, so failed decides what is
  // returned, not the pointer.
  return parser.failed ? nullptr : root;
}

/* The creation style of the control's window (GF_WS_*), 0 without one. */
static uint32_t creation_style(GFControl* control) {
  GFControlState* state = gfControlState(control);
  return state ? state->style : 0;
}

GFAttrValue* gfCompileExpr(GFControl* control, const WCHAR* text, int kind) {
  GFExprSymbols* symbols = control->symbols ? control->symbols : gfColumnSymbolTable(control);
  if (!symbols) return nullptr;
  // The table keeps the caller's pointer and not a copy, and it stays set after the return.
  // gfNewEmptyAttr reads the same field for its source, so the text must still be alive if it is
  // called next on this table.
  symbols->text = text;
  WCHAR error[GF_EXPR_ERROR_SIZE];
  GFAttrValue* root =
      gfCompileAttr(symbols, kind, kind == GF_ATTR_INT || kind == GF_ATTR_FORMAT, error);
  /* no box for a nested child nor the Gridform of a drop-down cell: their owner reports */
  if (!root && error[0] && !(control->flags_b & GF_FB_NESTED_CHILD) &&
      !(creation_style(control) & GF_WS_DROPDOWN_CHILD))
    gfShowControlError(control, error, GF_MSG_GRIDFORM_TITLE);
  return root;
}

/* ---- Placeholders and column roots ------------------------------------------------------ */

GFAttrValue* gfNewEmptyAttr(GFExprSymbols* symbols, int kind) {
  GFExprParser parser;
  gfExprParserInit(&parser, symbols);
  // No class is known yet for "any", so the placeholder gets its own deferred kind. The switch
  // below still tests the kind asked for, which leaves "any" with the number defaults of data kind
  // 2 and width 8.
  int root_kind = kind == GF_ATTR_ANY ? GF_EK_DEFERRED_ANY : kind;
  GFAttrValue* root =
      gfExprKindSize(root_kind, 0) == sizeof(GFAttrValue) ? new_root(&parser, root_kind) : nullptr;
  if (!root) {
    finish(&parser, nullptr, false);
    return nullptr;
  }
  root->source = gfExprNewText(&parser, symbols->text ? symbols->text : u"");
  uint8_t data_kind = 2;
  int width = 8;
  switch (kind) {
    case GF_ATTR_BOOL:
      root->bool_constant = 1;
      root->shared = 1;
      data_kind = 1, width = 10;
      break;
    case GF_EK_STATEMENT_LIST: data_kind = 1, width = 10; break;
    case GF_ATTR_STRING: case GF_ATTR_POINTER: case GF_ATTR_FORMAT:
      root->text_cache = gfExprNewText(&parser, u"");
      root->text_constant = gfExprNewText(&parser, u"");
      root->needs_eval = 1;
      data_kind = 1, width = 10;
      break;
    default: break;  /* integers, numbers, dates and "any": zero values */
  }
  symbols->data_kind = data_kind;
  symbols->result_width = (int16_t)width;
  finish(&parser, nullptr, true);
  return parser.failed ? nullptr : root;
}

GFAttrValue* gfColumnRefAttr(GFExprSymbols* symbols, int n) {
  // The caller's n finds the column, but the reference node stores the column's own index; n
  // itself is used again just for the "#n" source.
  GFSymbolColumn* column = gfSymbolsColumn(symbols, n);
  if (!column) return nullptr;
  int root_kind, ref_kind;
  switch (column->type) {
    case 1: root_kind = GF_ATTR_STRING, ref_kind = GF_EK_COL_STRING; break;
    case 2:
    case 10:
    case 11:
    case 12:
    case 13:
      root_kind = GF_ATTR_NUMBER, ref_kind = GF_EK_COL_NUMBER;
      break;
    case 3: root_kind = GF_ATTR_DATETIME, ref_kind = GF_EK_COL_DATETIME; break;
    // Dates and datetimes share a root kind and differ in the reference kind alone.
    case 4: root_kind = GF_ATTR_DATETIME, ref_kind = GF_EK_COL_DATE; break;
    case 5: root_kind = GF_ATTR_TIME, ref_kind = GF_EK_COL_TIME; break;
    default: return nullptr;  /* 14031: no class for this column type */
  }
  GFExprParser parser;
  gfExprParserInit(&parser, symbols);
  GFAttrValue* root = new_root(&parser, root_kind);
  GFExprColumn* ref = root ? static_cast<GFExprColumn*>(gfExprNewNode(&parser, ref_kind)) : nullptr;
  if (ref) {
    ref->column = column->index;
    root->expression = ref;
    root->needs_eval = 1;
    /* the column's name when it has one that reads as a name; else "#n" (a column
       declared without a name, a computed column) */
    WCHAR name[16];
    const WCHAR* own = column->name;
    // A name counts when it starts with a lowercase letter or a character from 0x80 up and holds
    // no dot. For n = 3, "total" is kept, while "Total", "t.total" and an empty name become "#3".
    bool letter = own && ((own[0] >= u'a' && own[0] <= u'z') || own[0] >= 0x80) &&
                  !qx_strchrW(own, u'.');  /* a dotted name reads as prefix.name */
    if (!letter) qx_snprintfW(name, 16, u"#%d", n);
    root->source = gfExprNewText(&parser, letter ? column->name : name);
    if (root_kind == GF_ATTR_STRING) {
      root->text_cache = gfExprNewText(&parser, u"");
      root->text_constant = gfExprNewText(&parser, u"");
    }
  }
  finish(&parser, nullptr, true);
  return parser.failed ? nullptr : root;
}

/* ---- Sort keys --------------------------------------------------------------------------- */

void gfSortKeysFree(VM_HEAP heap, GFSortKeys* keys) {
  if (!keys) return;
  // The keys lie in the same block as the header, so the roots are freed one by one first and the
  // block last. The heap must be the one the keys were compiled on.
  for (int i = 0; i < keys->count; i++) gfExprFreeIn(heap, gfSortKeyItems(keys)[i].root);
  vm_mem_free(heap, keys);
}

/* The key text from start to end without trailing commas and blanks and, once, a single
 * direction letter after a blank when the key had one: a letter the expression ends with
 * ("x + d", a column d) stays. */
static int32_t sort_key_length(const WCHAR* text, int32_t start, int32_t end, bool direction) {
  int32_t length = trimmed_length(text, start, end);
  const WCHAR* key = text + start;
  // For "d d" the parser took the second d as the direction, so the source becomes "d". The length
  // test leaves room for an expression, a blank and the letter. A direction written out as a word
  // is not cut here and stays in the source.
  if (direction && length >= 3 && (key[length - 2] == u' ' || key[length - 2] == u'\t')) {
    WCHAR c = key[length - 1];
    if (c == u'a' || c == u'A' || c == u'd' || c == u'D')
      length = trimmed_length(text, start, start + length - 1);
  }
  return length;
}

// With keep at 0 the text is still parsed but the result is null, just as after a failure; no
// error text is handed back either way.
GFSortKeys* gfCompileSortSpec(GFExprSymbols* symbols, int keep) {
  if (!symbols || !symbols->text) return nullptr;
  const WCHAR* text = symbols->text;
  GFExprParser parser;
  gfExprParserInit(&parser, symbols);
  std::vector<GFSortKey> keys;
  // A tree of a class that cannot be sorted belongs to no key, so it is remembered here to be
  // released apart from them.
  GFExprNode* rejected = nullptr;
  if (open_scanner(&parser, text)) {
    int32_t start = skip_blank_offset(text, 0);
    while (!vm_scan_accept(parser.scanner, VM_TOK_END)) {
      GFExprNode* tree = gfExprParseExpression(&parser);
      if (!tree) {
        if (!parser.failed) gfExprSetError(&parser, GF_MSG_INVALID);
        break;
      }
      uint8_t descending = 0;
      bool direction = true;
      // A match consumes its token, so the tests stop at the first that succeeds. With no
      // direction word the key is ascending and direction ends up false, which keeps a final
      // letter such as the d in "x + d" from being cut.
      if (gfExprMatchToken(&parser, u"d", VM_TOK_IDENT) ||
          gfExprMatchToken(&parser, u"descending", VM_TOK_IDENT))
        descending = 1;
      else if (!gfExprMatchToken(&parser, u"a", VM_TOK_IDENT))
        direction = gfExprMatchToken(&parser, u"ascending", VM_TOK_IDENT);
      int32_t end = vm_scan_offset(parser.scanner);
      int32_t length = sort_key_length(text, start, end, direction);
      if (length <= 0) break;
      int cls = gfExprResultClass(tree);
      if (cls == GF_CLASS_BITMAP || root_kind_for_class(cls) < 0) {
        rejected = tree;  /* 14029: the list ends with the keys so far */
        break;
      }
      GFAttrValue* root = wrap_item(&parser, tree, text + start, length);
      if (!root) break;
      if (root->kind == GF_ATTR_NUMBER) root->number_constant = root->number_cache = 0;
      keys.push_back({root, descending});
      // The comma is optional: its result is ignored, so keys may follow each other with blanks
      // alone, unlike the items of a statement list.
      gfExprMatchToken(&parser, u",", VM_TOK_PUNCT);
      start = skip_blank_offset(text, vm_scan_offset(parser.scanner));
    }
  }
  GFSortKeys* result = nullptr;
  // A syntax error drops all keys, including good ones before it, whereas a rejected class merely
  // ends the list and keeps them.
  if (!parser.failed && keep && !keys.empty()) {
    result = (GFSortKeys*)vm_mem_alloc(
        symbols->heap, sizeof(GFSortKeys) + keys.size() * sizeof(GFSortKey), symbols->group);
    if (result) {
      result->count = (int16_t)keys.size();
      memcpy(gfSortKeyItems(result), keys.data(), keys.size() * sizeof(GFSortKey));
    }
  }
  // Needed just when the result is kept. Otherwise finish discards all the parser's nodes, this
  // tree among them, and freeing it here as well would release it twice.
  if (result) gfExprFreeIn(symbols->heap, rejected);
  finish(&parser, nullptr, result != nullptr);
  return result;
}
