/* test_script_calls.cpp - script functions called from expressions through the virtual
 * machine's call frame: typed arguments (null ones without a block), results used by
 * each evaluator, unknown functions, and the nesting counter's hook. */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "data/data.h"
#include "expr/expr.h"
#include "expr_harness.h"

namespace exprtest {
namespace {

/* What the script function received in its last call. */
struct Seen {
  std::vector<int16_t> types;
  std::vector<std::string> values;
};

std::string describe_arg(int16_t type, void* block) {
  if (!block) return "null";
  switch (type) {
    case 4: return std::to_string(*(double*)block);
    case 6: return narrow((const WCHAR*)block);
    case 14: {
      VmDateTime* d = (VmDateTime*)block;
      char text[64];
      snprintf(text, sizeof text, "%d-%d-%d %02d:%02d", d->year + 1900, d->month + 1, d->day, d->hour, d->minute);
      return text;
    }
    default: return "?";
  }
}

/* blend(number, text, date, number): the count of its null arguments plus 40. */
void blend(const VmAppContext*, const int16_t* types, void* const* args, int count, VmValue* result, void* data) {
  Seen* seen = (Seen*)data;
  seen->types.assign(types, types + count);
  seen->values.clear();
  int nulls = 0;
  for (int i = 0; i < count; i++) {
    seen->values.push_back(describe_arg(types[i], args[i]));
    nulls += !args[i];
  }
  vm_value_set_double(result, 40 + nulls);
}

void greet(const VmAppContext*, const int16_t*, void* const* args, int, VmValue* result, void*) {
  if (!args[0]) return vm_value_set_null(result);
  vm_value_set_text(result, (std::u16string(u"hi ") + (const WCHAR*)args[0]).c_str());
}

class ScriptCalls : public testing::Test {
 protected:
  VmAppContext app{};
  Seen seen;
  GFControl* control = nullptr;

  void SetUp() override {
    const int16_t blend_types[] = {4, 6, 14, 4};
    const int16_t text_type[] = {6};
    ASSERT_EQ(vm_func_register(&app, u"Blend", 4, 4, blend_types, blend, &seen), 0);
    ASSERT_EQ(vm_func_register(&app, u"greet", 6, 1, text_type, greet, nullptr), 0);
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(
        u"release 9;\n"
        u"table(column=(type=number name=amount dbname=\"amount\")\n"
        u" column=(type=char(10) name=name dbname=\"name\")\n"
        u" column=(type=date name=d dbname=\"d\") column=(type=number name=tax dbname=\"tax\"))\n",
        error, &app);
    ASSERT_NE(control, nullptr) << narrow(error);
    control->flags_b |= GF_FB_QUIET;
    double* amount = (double*)vm_mem_alloc(control->heap, sizeof(double), 0);
    *amount = 2.5;
    VmDateTime* d = (VmDateTime*)vm_mem_alloc(control->heap, sizeof(VmDateTime), 0);
    ASSERT_EQ(vm_datetime_parse(d, u"2024-02-29", VM_DT_DATE), 0);
    ASSERT_EQ(gfRowStoreValue(control, 0, 1, amount), 0);
    ASSERT_EQ(gfRowStoreValue(control, 0, 2, vm_mem_strdup(control->heap, u"ann", 0)), 0);
    ASSERT_EQ(gfRowStoreValue(control, 0, 3, d), 0);
  }
  void TearDown() override {
    gfFreeControl(control);
    EXPECT_EQ(vm_func_open_handles(&app), 0);
    EXPECT_EQ(vm_func_open_results(&app), 0);
    vm_func_clear(&app);
  }
  /* Compiles text; the error text when it fails. */
  GFAttrValue* compile(const char16_t* text, std::string* error) {
    GFExprSymbols* symbols = gfColumnSymbolTable(control);
    symbols->text = text;
    WCHAR buffer[GF_EXPR_ERROR_SIZE] = {0};
    GFAttrValue* root = gfCompileAttr(symbols, GF_ATTR_ANY, 0, buffer);
    *error = narrow(buffer);
    return root;
  }
};

TEST_F(ScriptCalls, TypedArgumentsAndTheResultIsUsed) {
  std::string error;
  GFAttrValue* root = compile(u"blend(amount, name, d, tax) * 2", &error);
  ASSERT_NE(root, nullptr) << error;
  GFEvalContext ctx{control, 0, control->table};
  EXPECT_EQ(gfEvalNumber(root->expression, &ctx), 82.0);  /* one null argument: (40 + 1) * 2 */
  EXPECT_EQ(seen.types, (std::vector<int16_t>{4, 6, 14, 4}));
  /* the date reaches the script as a datetime at midnight; the null number has no block */
  EXPECT_EQ(seen.values, (std::vector<std::string>{"2.500000", "ann", "2024-2-29 00:00", "null"}));
  EXPECT_EQ(vm_op6010_count(&app), 1);  /* the outermost call ended */
  EXPECT_EQ(*vm_call_nesting(&app), 0);
  gfExprFree(control, root);

  root = compile(u"greet(name)", &error);
  ASSERT_NE(root, nullptr) << error;
  GFRefString* s = gfEvalString(root->expression, &ctx);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(narrow(s->text), "hi ann");
  gfRefStringRelease(control, s);
  ctx.row = 1;  /* beyond the rows: a null text argument, a null result */
  EXPECT_EQ(gfEvalString(root->expression, &ctx), nullptr);
  gfExprFree(control, root);
}

TEST_F(ScriptCalls, UnknownFunctionIsACompileErrorAndAVanishedOneGivesNull) {
  std::string error;
  EXPECT_EQ(compile(u"nosuch(amount)", &error), nullptr);
  EXPECT_EQ(error, "Invalid argument to function.");
  EXPECT_EQ(compile(u"blend(amount, name, d)", &error), nullptr);  /* arguments that fit no function */
  EXPECT_EQ(error, "Invalid argument to function.");
  GFAttrValue* root = compile(u"blend(amount, name, d, tax)", &error);
  ASSERT_NE(root, nullptr) << error;
  vm_func_clear(&app);  /* the application no longer has it */
  GFEvalContext ctx{control, 0, control->table};
  EXPECT_EQ(gfEvalNumber(root->expression, &ctx), GF_NULL_NUMBER);
  EXPECT_EQ(vm_func_open_handles(&app), 0);
  gfExprFree(control, root);
}

TEST_F(ScriptCalls, NestingCounterRunsTheHookWhereItReadsZero) {
  /* a counter the virtual machine left at -1 is raised to 0 at the start: the hook runs
   * there, and not at the end, where the counter is not above 0 */
  std::string error;
  GFAttrValue* root = compile(u"blend(amount, name, d, tax)", &error);
  ASSERT_NE(root, nullptr) << error;
  *vm_call_nesting(&app) = -1;
  GFEvalContext ctx{control, 0, control->table};
  EXPECT_EQ(gfEvalNumber(root->expression, &ctx), 41.0);
  EXPECT_EQ(vm_op6010_count(&app), 1);
  EXPECT_EQ(*vm_call_nesting(&app), 0);
  gfExprFree(control, root);
}

/* A script function that tries to change the rows it is called over. */
struct Meddler {
  GFControl* control;
  int answer = 0;
};
void meddle(const VmAppContext*, const int16_t*, void* const* args, int, VmValue* result, void* data) {
  Meddler* m = (Meddler*)data;
  double* value = (double*)vm_mem_alloc(m->control->heap, sizeof(double), 0);
  *value = 99;
  m->answer = gfRowChangeValue(m->control, 0, 1, value);
  if (gfInsertRowAt(m->control, 0) != GF_ERR_ROWS_IN_USE) m->answer = 0;
  vm_value_set_double(result, args[0] ? *(double*)args[0] : 0);
}

TEST_F(ScriptCalls, AnAggregateWalkKeepsItsRowsFromTheScript) {
  Meddler m{control};
  const int16_t number[] = {4};
  ASSERT_EQ(vm_func_register(&app, u"meddle", 4, 1, number, meddle, &m), 0);
  std::string error;
  GFAttrValue* root = compile(u"sum(meddle(amount) for all)", &error);
  ASSERT_NE(root, nullptr) << error;
  root->expression = gfExprBindAggregates(control, root->expression);
  gfReportAggregateResults(control);
  EXPECT_EQ(m.answer, GF_ERR_ROWS_IN_USE);
  GFEvalContext ctx{control, 0, control->table};
  EXPECT_EQ(gfEvalNumber(root->expression, &ctx), 2.5);  /* the row kept its value */
  EXPECT_EQ(control->table->buffers[GF_PRIMARY].count, 1);
  /* outside a walk the same change goes through */
  GFAttrValue* plain = compile(u"meddle(amount)", &error);
  ASSERT_NE(plain, nullptr) << error;
  gfEvalNumber(plain->expression, &ctx);
  EXPECT_EQ(m.answer, 0);
  EXPECT_EQ(control->table->buffers[GF_PRIMARY].count, 2);
  gfExprFree(control, plain);
  gfExprFree(control, root);
}

/* A script function that tries to free the control whose rows are being walked. */
struct Freer {
  GFControl* control;
  int calls = 0;
  int freed = -1;  /* gfFree's answer */
  int freed_control = -1;  /* gfFreeControl's */
};
void free_it(const VmAppContext*, const int16_t*, void* const* args, int, VmValue* result, void* data) {
  Freer* f = (Freer*)data;
  f->calls++;
  f->freed_control = gfFreeControl(f->control);
  f->freed = gfFree(f->control);
  vm_value_set_double(result, args[0] ? *(double*)args[0] : 0);
}

TEST_F(ScriptCalls, AWalkKeepsTheControlFromBeingFreedUnderIt) {
  Freer f{control};
  const int16_t number[] = {4};
  ASSERT_EQ(vm_func_register(&app, u"freeit", 4, 1, number, free_it, &f), 0);
  double* second = (double*)vm_mem_alloc(control->heap, sizeof(double), 0);
  *second = 7;
  ASSERT_EQ(gfRowStoreValue(control, 1, 1, second), 0);
  std::string error;
  GFAttrValue* root = compile(u"sum(freeit(amount) for all)", &error);
  ASSERT_NE(root, nullptr) << error;
  root->expression = gfExprBindAggregates(control, root->expression);
  /* each walk reads the record after every call; freeing it there would be a use after free */
  gfReportAggregateResults(control);
  EXPECT_EQ(f.calls, 2);
  EXPECT_EQ(f.freed, -5);
  EXPECT_EQ(f.freed_control, -5);
  GFEvalContext ctx{control, 0, control->table};
  EXPECT_EQ(gfEvalNumber(root->expression, &ctx), 9.5);
  GFSortKeys* keys = nullptr;
  ASSERT_EQ(gfParseSortCriteria(control, gfColumnSymbolTable(control), u"freeit(amount) d", &keys, 1), 1);
  f.freed = -1;
  EXPECT_EQ(gfSortPrimaryBy(control, keys), 1);
  EXPECT_EQ(f.freed, -5);
  EXPECT_EQ(control->row_walks, 0);  /* the walks ended: TearDown frees the control */
  GFRowBuffer& primary = control->table->buffers[GF_PRIMARY];
  ASSERT_EQ(primary.count, 2);
  EXPECT_EQ(*(double*)gfItemGet(control->heap, control->table, 1, &primary.rows[0]->slots[1]), 7.0);
  gfSortKeysFree(control->heap, keys);
  gfExprFree(control, root);
  /* the filter evaluates every row before it moves any */
  ASSERT_EQ(gfSetFilterExpression(control, u"freeit(amount) > 5"), 0);
  f.freed = -1;
  EXPECT_EQ(gfFilterApply(control, 0, 0), 1);
  EXPECT_EQ(f.freed, -5);
  EXPECT_EQ(control->row_walks, 0);
  EXPECT_EQ(primary.count, 1);
}

}  // namespace
}  // namespace exprtest
