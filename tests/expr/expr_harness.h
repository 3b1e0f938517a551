/* expr_harness.h - compiles expressions against a declared schema and prints the typed
 * tree, or "number: message" for a failed compile; shared by the expression tests. */
#ifndef TESTS_EXPR_HARNESS_H
#define TESTS_EXPR_HARNESS_H

#include <string>

#include "expr/expr.h"
#include "support/text.h"

namespace exprtest {

/* A heap with a symbol table: columns
 *   1 id number, 2 name char(20), 3 birth date, 4 start time, 5 stamp datetime,
 *   6 amount decimal, 7 x number, 8 y number, 9 a number, 10 b number, 11 s char(10),
 *   12 sum number, 13 photo blob, 14 "2nd" number;
 * two groups; computed fields total (number root), label (string, declared by type);
 * arguments arg_n number, arg_s string, arg_d date, arg_t time, arg_list number array;
 * script functions myfunc (number), sfunc (string), dfunc (date), tfunc (time),
 * bfunc (boolean), skip (status 1), refused (status 2), weird (result type 99),
 * typed (number, one number argument). */
class Schema {
 public:
  explicit Schema(bool with_app = true);
  ~Schema();
  Schema(const Schema&) = delete;
  Schema& operator=(const Schema&) = delete;

  /* Compiles text as the kind; the tree as text or "number: message". The root is freed
   * and the heap checked to hold what it held before (leak fails the test). */
  std::string compile(const std::string& text, int kind = GF_ATTR_ANY, int form = 0);
  /* Compiles and keeps the root (caller frees with free_root). error gets the text. */
  GFAttrValue* compile_root(const std::string& text, int kind, int form, std::u16string* error);
  void free_root(GFExprNode* root);
  size_t live_blocks() const { return vm_heap_live_blocks(heap); }

  VM_HEAP heap;
  GFExprSymbols* symbols;
  GFAttrValue* total_root;
  VmAppContext app{};
  std::u16string text;  /* text of the compile in progress */
};

/* Compiles a definition for a test and turns its message boxes off; NULL, with a failure
 * naming the error, when it does not compile. The caller frees it (gfFreeControl). */
GFControl* compile_quiet(const char16_t* definition);

/* A test's control and values made in its heap, to store into rows (gfRowStoreValue,
 * gfRowChangeValue): a text, a number and a date "yyyy-mm-dd"; each NULL for a null (a null
 * text or date, the number GF_NULL_NUMBER). */
struct ControlValues {
  GFControl* control = nullptr;
  void* text(const char16_t* t) const;
  void* number(double v) const;
  void* date(const char16_t* t) const;
};

/* The typed tree as text: (kind children...), column references kind:#n, literals as
 * written, roots {kind expression}. */
std::string print_tree(const GFExprNode* node);
/* "number: text" for a message number. */
std::string message_line(int number);

}  // namespace exprtest

#endif
