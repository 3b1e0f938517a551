/* eval_fixture.h - a compiled control with a small table of rows (numbers, texts, dates,
 * times, decimals, longs and nulls) and a helper that compiles an expression, evaluates it
 * for a row with the evaluator of its class and prints the value. */
#ifndef TESTS_EXPR_EVAL_FIXTURE_H
#define TESTS_EXPR_EVAL_FIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "data/data.h"
#include "expr/expr.h"
#include "expr_harness.h"
#include "support/show_value.h"
#include "syntax/syntax.h"

namespace exprtest {

/* Columns: 1 amount number, 2 name char(20), 3 d date, 4 t time, 5 dt datetime,
 * 6 price decimal(2), 7 qty long, 8 tax number. */
class EvalTable : public testing::Test {
 protected:
  GFControl* control = nullptr;

  void SetUp() override {
    control = compile_quiet(
        u"release 9;\n"
        u"table(column=(type=number name=amount dbname=\"amount\")\n"
        u" column=(type=char(20) name=name dbname=\"name\")\n"
        u" column=(type=date name=d dbname=\"d\")\n"
        u" column=(type=time name=t dbname=\"t\")\n"
        u" column=(type=datetime name=dt dbname=\"dt\")\n"
        u" column=(type=decimal(2) name=price dbname=\"price\")\n"
        u" column=(type=long name=qty dbname=\"qty\")\n"
        u" column=(type=number name=tax dbname=\"tax\"))\n");
    ASSERT_NE(control, nullptr);
    /* row 0: values; row 1: all null; row 2: negative and zero values, a Sunday */
    add_row(20, u"Alice ", u"2001-01-31", u"10:30:00", u"2001-01-31 10:30:00", u"12.50", 3, 5);
    add_row(GF_NULL_NUMBER, nullptr, nullptr, nullptr, nullptr, nullptr, 0, GF_NULL_NUMBER);
    add_row(-8, u"bob", u"2026-12-13", u"00:00:10", u"2026-12-13 00:00:00", u"0", -1, 0);
  }
  void TearDown() override { gfFreeControl(control); }

  template <class T>
  void* copy(const T& v) {
    void* block = vm_mem_alloc(control->heap, sizeof v, 0);
    memcpy(block, &v, sizeof v);
    return block;
  }
  void* datetime(const char16_t* text, int mode) {
    if (!text) return nullptr;
    VmDateTime v;
    EXPECT_EQ(vm_datetime_parse(&v, text, mode), 0);
    return copy(v);
  }
  void add_row(double amount, const char16_t* name, const char16_t* d, const char16_t* t,
               const char16_t* dt, const char16_t* price, int32_t qty, double tax) {
    int32_t row = control->table->buffers[GF_PRIMARY].count;
    auto store = [&](int column, void* v) { ASSERT_EQ(gfRowStoreValue(control, row, column, v), 0); };
    store(1, amount == GF_NULL_NUMBER ? nullptr : copy(amount));
    store(2, name ? vm_mem_strdup(control->heap, name, 0) : nullptr);
    store(3, datetime(d, VM_DT_DATE));
    store(4, datetime(t, VM_DT_TIME));
    store(5, datetime(dt, VM_DT_DATETIME));
    VmDecimal dec;
    store(6, price && vm_decimal_parse(&dec, price) == 0 ? copy(dec) : nullptr);
    store(7, name ? copy(qty) : nullptr);
    store(8, tax == GF_NULL_NUMBER ? nullptr : copy(tax));
  }

  GFEvalContext context(int32_t row) { return GFEvalContext{control, row, control->table}; }

  /* The value of a tree for a row, printed by its class: numbers as %.15g, texts quoted,
   * booleans true/false (other values as numbers), dates yyyy-mm-dd, times hh:mm:ss. */
  std::string value(const GFExprNode* tree, int32_t row) {
    GFEvalContext ctx = context(row);
    switch (gfExprResultClass(tree)) {
      case GF_CLASS_NUMBER: return show_number(gfEvalNumber(tree, &ctx));
      case GF_CLASS_BOOLEAN: {
        int16_t b = gfEvalBool(tree, &ctx);
        return b == 1 ? "true" : b == 0 ? "false" : std::to_string(b);
      }
      case GF_CLASS_STRING: case GF_CLASS_BITMAP: {
        GFRefString* s = gfEvalString(tree, &ctx);
        std::string out = s ? "'" + narrow(s->text) + "'" : "null";
        gfRefStringRelease(control, s);
        return out;
      }
      case GF_CLASS_TIME: case GF_CLASS_DATE: {
        GFDateTime v;
        return show_datetime(*gfEvalDatetime(&v, tree, &ctx));
      }
      default: return "no class";
    }
  }

  /* Compiles text, evaluates it for the row and frees it; the heap must hold exactly the
   * blocks it held before (every text released). */
  std::string eval(const std::string& text, int32_t row = 0) {
    size_t before = vm_heap_live_blocks(control->heap);
    std::u16string wide = widen(text);
    GFAttrValue* root = gfCompileExpr(control, wide.c_str(), GF_ATTR_ANY);
    if (!root) return "compile failed";
    before = vm_heap_live_blocks(control->heap);
    std::string out = value(root->expression, row);
    EXPECT_EQ(vm_heap_live_blocks(control->heap), before) << text << ": a text was not released";
    gfExprFree(control, root);
    return out;
  }
};

struct EvalCase {
  const char* text;
  int row;
  const char* expected;
};

}  // namespace exprtest

#endif
