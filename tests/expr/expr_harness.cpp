/* expr_harness.cpp - the declared schema of the expression tests, the compile-and-print
 * helper and the tree printer. */
#include "expr_harness.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "syntax/syntax.h"

namespace exprtest {

// A definition that does not compile is recorded as a test failure with the compiler's message,
// and null is returned, so a caller must still check the pointer before using it. The error buffer
// starts zeroed and so reads as an empty text if nothing is written to it.
GFControl* compile_quiet(const char16_t* definition) {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(definition, error, nullptr);
  if (!control) {
    ADD_FAILURE() << "does not compile: " << narrow(error);
    return nullptr;
  }
  control->flags_b |= GF_FB_QUIET;
  return control;
}

// The copy lives in the control's heap, as the row values must, and a null text stays a null
// pointer, which stands for a null value.
void* ControlValues::text(const char16_t* t) const {
  return t ? vm_mem_strdup(control->heap, t, 0) : nullptr;
}

// GF_NULL_NUMBER is the marker for "no value": it becomes a null pointer here and is never stored
// as a number.
void* ControlValues::number(double v) const {
  if (v == GF_NULL_NUMBER) return nullptr;
  double* block = (double*)vm_mem_alloc(control->heap, sizeof v, 0);
  *block = v;
  return block;
}

void* ControlValues::date(const char16_t* t) const {
  if (!t) return nullptr;
  VmDateTime* v = (VmDateTime*)vm_mem_alloc(control->heap, sizeof(VmDateTime), 0);
  // A text that does not parse fails the test without stopping it, and the block is returned even
  // then; a fatal assertion cannot be used in a function that returns a value.
  EXPECT_EQ(vm_datetime_parse(v, t, VM_DT_DATE), 0);
  return v;
}

// Gives the same form as Schema::compile gives for a refused source, so a test can compare the two
// strings directly.
std::string message_line(int number) {
  WCHAR buffer[GF_EXPR_ERROR_SIZE];
  gfLoadString(number, buffer, GF_EXPR_ERROR_SIZE);
  return std::to_string(number) + ": " + narrow(buffer);
}

Schema::Schema(bool with_app) {
  heap = vm_heap_create(0);
  symbols = gfSymbolsCreate(heap, 0, 16);
  struct Column { const char16_t* name; int type; int width; };
  static const Column columns[] = {
      {u"id", 2, 8},    {u"Name", 1, 20}, {u"birth", 4, 12}, {u"start", 5, 12}, {u"stamp", 3, 12},
      {u"amount", 10, 16}, {u"x", 2, 8}, {u"y", 2, 8},       {u"a", 2, 8},       {u"b", 2, 8},
      {u"s", 1, 10},    {u"sum", 2, 8},   {u"photo", 7, 0},  {u"2nd", 2, 8},
  };
  // Each result is joined with &=, which does not short-circuit: a failed declaration does not
  // keep the later ones from running, and one check at the end reports them together. The success
  // values differ: at least 1 for a column, at least 0 for computes and arguments, exactly 0 for
  // functions.
  bool declared = true;                   /* every declaration below took */
  for (const Column& c : columns) declared &= gfSymbolsAddColumn(symbols, c.name, c.type, c.width) >= 1;
  symbols->group_count = 2;
  // The compiler takes its source from symbols->text, so the constant 1 must be in place before
  // the tree for "total" is compiled.
  symbols->text = u"1";
  WCHAR error[GF_EXPR_ERROR_SIZE];
  total_root = gfCompileAttr(symbols, GF_ATTR_NUMBER, 0, error);
  declared &= gfSymbolsAddCompute(symbols, u"total", total_root, 0) >= 0;
  declared &= gfSymbolsAddCompute(symbols, u"label", nullptr, 1) >= 0;
  declared &= gfSymbolsAddArgument(symbols, u"arg_n", 2, 0) >= 0;
  declared &= gfSymbolsAddArgument(symbols, u"arg_s", 1, 0) >= 0;
  declared &= gfSymbolsAddArgument(symbols, u"arg_d", 4, 0) >= 0;
  declared &= gfSymbolsAddArgument(symbols, u"arg_t", 5, 0) >= 0;
  declared &= gfSymbolsAddArgument(symbols, u"arg_list", 2, 1) >= 0;
  declared &= gfSymbolsAddFunction(symbols, u"myfunc", 1, 0, -1, nullptr) == 0;
  declared &= gfSymbolsAddFunction(symbols, u"sfunc", 6, 0, -1, nullptr) == 0;
  declared &= gfSymbolsAddFunction(symbols, u"dfunc", 14, 0, -1, nullptr) == 0;
  declared &= gfSymbolsAddFunction(symbols, u"tfunc", 13, 0, -1, nullptr) == 0;
  declared &= gfSymbolsAddFunction(symbols, u"bfunc", 7, 0, -1, nullptr) == 0;
  declared &= gfSymbolsAddFunction(symbols, u"skip", 1, 1, -1, nullptr) == 0;
  declared &= gfSymbolsAddFunction(symbols, u"refused", 1, 2, -1, nullptr) == 0;
  declared &= gfSymbolsAddFunction(symbols, u"weird", 99, 0, -1, nullptr) == 0;
  const int16_t number_arg[1] = {4};
  declared &= gfSymbolsAddFunction(symbols, u"typed", 1, 0, 1, number_arg) == 0;
  if (with_app) symbols->app = &app;
  EXPECT_TRUE(declared) << "the schema's symbol table could not be built";
}

// The tree of "total" is freed separately from the symbol table. The block count must be read
// after both are freed and before the heap goes away.
Schema::~Schema() {
  gfExprFreeIn(heap, total_root);
  gfSymbolsFree(symbols);
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u) << "the symbol table left blocks behind";
  vm_heap_destroy(heap);
}

GFAttrValue* Schema::compile_root(const std::string& source, int kind, int form,
                                  std::u16string* error) {
  // The wide text is kept in a member because symbols->text only points at it; a local string
  // would leave that pointer dangling after the return. The next call replaces it.
  text = widen(source);
  symbols->text = text.c_str();
  WCHAR buffer[GF_EXPR_ERROR_SIZE];
  for (WCHAR& c : buffer) c = u'X';  /* the compiler must terminate what it writes */
  GFAttrValue* root = gfCompileAttr(symbols, kind, form, buffer);
  // The message is passed on only when no tree came back. An empty error together with a null root
  // therefore means a refusal without a message.
  if (error) *error = root || buffer[0] == 0 ? std::u16string() : std::u16string(buffer);
  EXPECT_LT(lstrlenW(buffer), GF_EXPR_ERROR_SIZE);
  return root;
}

void Schema::free_root(GFExprNode* root) { gfExprFreeIn(heap, root); }

// Returns the printed tree, or for a refused source "none" (no message), the numbered message
// line, or "?: " and the text if no number matches. The tree is printed before it is freed, and
// the heap must end with as many live blocks as it had at the start.
std::string Schema::compile(const std::string& source, int kind, int form) {
  size_t before = live_blocks();
  std::u16string error;
  GFAttrValue* root = compile_root(source, kind, form, &error);
  std::string out;
  if (!root) {
    out = "none";
    // The compiler hands back only the text, so its number is found by loading each message and
    // comparing. The loop runs on after a match, so the last equal text would win; the break at
    // 14008 prevents that for the shared one.
    for (int n = 14001; n <= 14275 && !error.empty(); n++) {
      WCHAR buffer[GF_EXPR_ERROR_SIZE];
      if (gfLoadString(n, buffer, GF_EXPR_ERROR_SIZE) && error == buffer) {
        out = message_line(n);
        if (n == 14008) break;  /* 14017 has the same text; 14008 is named for both */
      }
    }
    if (!error.empty() && out == "none") out = "?: " + narrow(error.c_str());
  } else {
    // The attribute root is left out of the output when it merely wraps an expression; a statement
    // list, or a root with no expression, is printed itself.
    out = print_tree(root->kind == GF_EK_STATEMENT_LIST || !root->expression ? root
                                                                             : root->expression);
  }
  free_root(root);
  EXPECT_EQ(live_blocks(), before)
      << "blocks left after compiling and freeing \"" << source << "\"";
  return out;
}

/* ---- Printer ------------------------------------------------------------------------------- */

static std::string number_text(double v) {
  char buffer[64];
  // %g keeps six significant digits and drops trailing zeros: 2.0 prints as 2, but 1234567 as
  // 1.23457e+06, so larger literals can look alike.
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

// Years count from 1900 and months from 0: year 101, month 0, day 31 prints as 2001-01-31. Date
// and time are tested separately, so either may be missing; the space appears only between both,
// and "null" when neither is there.
static std::string date_text(int kind, const GFDateTime& d) {
  char buffer[64];
  std::string out;
  if (d.year != GF_NO_DATE) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d.year + 1900, d.month + 1, d.day);
    out += buffer;
  }
  if (d.hour != GF_NO_TIME) {
    std::snprintf(buffer, sizeof buffer, "%s%02d:%02d:%02d", out.empty() ? "" : " ", d.hour,
                  d.minute, d.second);
    out += buffer;
  }
  return std::to_string(kind) + ":" + (out.empty() ? "null" : out);
}

// Declared ahead because print and print_children call each other.
static void print(const GFExprNode* node, std::string& out);

static void print_children(std::initializer_list<const GFExprNode*> children, std::string& out) {
  for (const GFExprNode* child : children) {
    out += ' ';
    print(child, out);
  }
}

// The order of the tests matters: columns first, then single kinds, then the other shapes.
// Whatever is left is cast to GFExprCall, so a node type with another layout needs its own branch
// before the end. Kinds appear as numbers, which ties expected strings to their values.
static void print(const GFExprNode* node, std::string& out) {
  if (!node) {
    // A missing child still prints a mark, so the positions of its siblings stay readable.
    out += "-";
    return;
  }
  int kind = node->kind;
  int shape = gfExprKindShape(kind);
  std::string k = std::to_string(kind);
  if (shape == GF_SHAPE_COLUMN) {
    const GFExprColumn* c = static_cast<const GFExprColumn*>(node);
    // Column 3 with the original flag and offset -1 prints as the kind, then ":#3.original[-1]";
    // an offset of 0 adds no brackets.
    out += k + ":#" + std::to_string(c->column) + (c->original ? ".original" : "");
    if (c->offset) out += "[" + std::to_string(c->offset) + "]";
    return;
  }
  switch (kind) {
    case GF_EK_NUMBER: out += number_text(static_cast<const GFExprNumber*>(node)->value); return;
    case GF_EK_STRING:
      out += "'" + narrow(static_cast<const GFExprString*>(node)->text->text) + "'"; return;
    case GF_EK_DATE:
    case GF_EK_TIME:
    case GF_EK_DATETIME:
      out += date_text(kind, static_cast<const GFExprDateLiteral*>(node)->value);
      return;
    case GF_EK_GETROW:
      out += "(" + k + " " + std::to_string(static_cast<const GFExprGetRow*>(node)->offset) + ")";
      return;
    case GF_EK_STATEMENT_LIST: {
      const GFAttrValue* list = static_cast<const GFAttrValue*>(node);
      out += "{" + k;
      for (int i = 0; i < list->item_count; i++) {
        out += " ";
        print(list->items[i], out);
      }
      out += "}";
      return;
    }
    case GF_EK_VALUE_LIST: {
      const GFExprValueList* list = static_cast<const GFExprValueList*>(node);
      out += "[" + std::to_string(list->cls) + ":";
      for (int i = 0; i < list->count; i++) {
        out += " ";
        print(gfExprItems(const_cast<GFExprValueList*>(list))[i], out);
      }
      out += "]";
      return;
    }
    default: break;
  }
  if (shape == GF_SHAPE_UNARY) {
    out += "(" + k;
      print_children({static_cast<const GFExprUnary*>(node)->operand}, out);
    out += ")";
    return;
  }
  if (shape == GF_SHAPE_TERNARY) {
      const GFExprTernary* t = static_cast<const GFExprTernary*>(node);
    out += "(" + k;
      print_children({t->first, t->second, t->third}, out);
    out += ")";
    return;
  }
  // This range is tested by kind, not shape, and reaches roots nested in a tree as well as a root
  // without an expression, which ends in "-}".
  if (kind >= GF_ATTR_BOOL && kind <= GF_ATTR_POINTER) {
    const GFAttrValue* root = static_cast<const GFAttrValue*>(node);
    out += "{" + k + " ";
    print(root->expression, out);
    out += "}";
    return;
  }
  if (shape == GF_SHAPE_NAMED) {
    out += "(" + k + " " + narrow(static_cast<const GFExprNamed*>(node)->name) + ")";
    return;
  }
  if (shape == GF_SHAPE_ARGUMENT) {
    out += "(" + k + " @" + std::to_string(static_cast<const GFExprArgument*>(node)->index) + ")";
    return;
  }
  if (shape == GF_SHAPE_EXTERNAL) {
    const GFExprExternal* e = static_cast<const GFExprExternal*>(node);
    out += "(" + k + " " + narrow(e->name);
    for (int i = 0; i < e->count; i++) {
      out += " ";
      print(gfExprExternalArgs(const_cast<GFExprExternal*>(e))[i], out);
    }
    out += ")";
    return;
  }
  if (shape == GF_SHAPE_CROSSTAB) {
    const GFExprCrosstab* c = static_cast<const GFExprCrosstab*>(node);
    out += "(" + k + " " + std::to_string(c->first);
    if (c->text) out += " " + std::to_string(c->second) + " '" + narrow(c->text) + "'";
    out += ")";
    return;
  }
  if (shape == GF_SHAPE_CASE) {
    // The const is cast away because gfExprBranches is called with a mutable node; nothing is
    // changed. A case with one branch reads "(kind tested when values then result else
    // otherwise)", with "-" for any null part.
    GFExprCase* c = static_cast<GFExprCase*>(const_cast<GFExprNode*>(node));
    out += "(" + k + " ";
    print(c->tested, out);
    for (int i = 0; i < c->count; i++) {
      out += " when ";
      print(gfExprBranches(c)[i].values, out);
      out += " then ";
      print(gfExprBranches(c)[i].result, out);
    }
    out += " else ";
    print(c->otherwise, out);
    out += ")";
    return;
  }
  if (shape == GF_SHAPE_AGGREGATE) {
    const GFExprAggregate* a = static_cast<const GFExprAggregate*>(node);
    out += "(" + k + " ";
    print(a->argument, out);
    // The rank is printed only together with a sort expression, so a rank without one does not
    // show in the output.
    if (a->sort) print_children({a->sort, a->rank}, out);
    out += " for " + std::to_string(a->range) + (a->crosstab ? "x" : "");
    if (a->distinct) {
      out += " distinct";
      GFDistinctItem* items = gfDistinctItems(a->distinct);
      for (int i = 0; i < a->distinct->count; i++) {
        out += " ";
        print(items[i].expression, out);
      }
    }
    out += ")";
    return;
  }
  if (shape == GF_SHAPE_BINARY) {
    const GFExprBinary* b = static_cast<const GFExprBinary*>(node);
    out += "(" + k;
    print_children({b->left, b->right}, out);
    out += ")";
    return;
  }
  /* built-in calls */
  const GFExprCall* call = static_cast<const GFExprCall*>(node);
  out += "(" + k;
  // Arguments go through print_children one at a time to get their leading space; a call without
  // arguments prints just its kind in parentheses.
  for (int i = 0; i < call->count; i++) print_children({call->args[i]}, out);
  out += ")";
}

std::string print_tree(const GFExprNode* node) {
  std::string out;
  print(node, out);
  return out;
}

}  // namespace exprtest
