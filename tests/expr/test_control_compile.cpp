/* test_control_compile.cpp - compiling for a control: the symbol table built from the
 * table statement's columns and arguments, and gfCompileExpr's message box. */
#include <gtest/gtest.h>

#include "expr_harness.h"
#include "syntax/syntax.h"

using exprtest::message_line;
using exprtest::print_tree;

namespace {

// Owns one compiled control for the length of a test, so it is freed even when an ASSERT returns
// early. It must not be copied, since both copies would free the same control.
struct Control {
  GFControl* control = nullptr;
  explicit Control(const char16_t* text) {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(text, error, nullptr);
    // An ASSERT cannot be used in a constructor, so a failed compile is only recorded here. Each
    // test has to check control for null before using it.
    EXPECT_NE(control, nullptr) << narrow(error);
  }
  ~Control() { gfFreeControl(control); }
};

// The order of this text sets the numbers the trees show. Columns count from 1, emp_id being #1
// and photo #6; arguments count from 0, dept being @0 and since @2.
const char16_t* const definition =
    u"release 9;\n"
    u"table(column=(type=long name=emp_id dbname=\"emp_id\")\n"
    u" column=(type=char(40) name=Emp_Name dbname=\"emp_name\")\n"
    u" column=(type=decimal(2) name=salary dbname=\"salary\")\n"
    u" column=(type=date name=hired dbname=\"hired\")\n"
    u" column=(type=time name=shift dbname=\"shift\")\n"
    u" column=(type=blob name=photo dbname=\"photo\")\n"
    u" retrieve=\"SELECT emp_id FROM employee WHERE dept = :dept AND salary > :min_sal\"\n"
    u" arguments=((\"dept\", number), (\"min_sal\", numberlist), (\"since\", date)))\n";

TEST(ExprControlCompile, SymbolTableFollowsTheTableStatement) {
  Control c(definition);
  ASSERT_NE(c.control, nullptr);
  ASSERT_NE(c.control->table, nullptr);
  GFExprSymbols* symbols = gfColumnSymbolTable(c.control);
  ASSERT_NE(symbols, nullptr);
  // One more than the six columns declared above.
  EXPECT_EQ(symbols->column_count, 7);
  EXPECT_EQ(gfSymbolsColumn(symbols, 2)->width, 40);
  // Names are found whatever their case: the column is declared as Emp_Name and written emp_name
  // here. Chains lean left, so the first + becomes the inner node. An argument prints as its own
  // node kind with its number, 239 for the number dept and 241 for the date since.
  struct { const char16_t* text; const char* tree; } cases[] = {
      {u"len(emp_name) + salary + emp_id", "(49 (49 (97 25:#2) 24:#3) 24:#1)"},
      {u"hired > since", "(22 26:#4 (241 @2))"},
      {u"shift", "27:#5"},
      {u"dept * 2", "(48 (239 @0) 2)"},
  };
  for (auto& k : cases) {
    GFAttrValue* root = gfCompileExpr(c.control, k.text, GF_ATTR_ANY);
    ASSERT_NE(root, nullptr) << narrow(k.text);
    EXPECT_EQ(print_tree(root->expression), k.tree);
    gfExprFree(c.control, root);
  }
  // Compiling marks the columns it meets in this same table. No expression has named photo yet, so
  // this has to come before the compile that tries it.
  EXPECT_TRUE(gfSymbolsColumn(symbols, 2)->referenced);
  EXPECT_FALSE(gfSymbolsColumn(symbols, 6)->referenced);
  // The two compiles below are meant to fail, and quiet keeps them from raising a message box.
  c.control->flags_b |= GF_FB_QUIET;
  EXPECT_EQ(gfCompileExpr(c.control, u"min_sal", GF_ATTR_ANY),
            nullptr); /* an array is no variable */
  EXPECT_EQ(gfCompileExpr(c.control, u"photo", GF_ATTR_ANY), nullptr);
  /* building again replaces the table without leaving the old one behind */
  size_t before = vm_heap_live_blocks(c.control->heap);
  // The table that symbols points to is replaced here, so that pointer must not be used
  // afterwards.
  gfColumnSymbolTable(c.control);
  EXPECT_EQ(vm_heap_live_blocks(c.control->heap), before);
}

TEST(ExprControlCompile, ErrorsShowInAMessageBoxUnlessQuiet) {
  Control c(u"release 9;");
  ASSERT_NE(c.control, nullptr);
  // The message box record is shared by the whole test program, so the count starts from zero
  // here.
  qx_message_box_reset();
  EXPECT_EQ(gfCompileExpr(c.control, u"1 +", GF_ATTR_NUMBER), nullptr);
  ASSERT_EQ(qx_message_box_count(), 1);
  // The box shows the text without its number, so the number is put back before comparing with
  // message_line.
  EXPECT_EQ("14008: " + narrow(qx_message_box_last_text()), message_line(14008));
  EXPECT_EQ(narrow(qx_message_box_last_title()), "Gridform");
  // The mask 0xF0 keeps the icon bits of the MB_ flags and drops those for buttons and defaults.
  EXPECT_EQ(qx_message_box_last_type() & 0xF0, (UINT)MB_ICONEXCLAMATION);

  WCHAR title[] = u"Payroll";
  c.control->message_title = title;
  gfCompileExpr(c.control, u"len(1)", GF_ATTR_NUMBER);
  EXPECT_EQ(narrow(qx_message_box_last_title()), "Payroll");
  // title is a local array that ends before c does, so the control must not still point to it when
  // it is freed.
  c.control->message_title = nullptr;

  // Three conditions are tried one at a time, each cleared before the next: the quiet flag, bit
  // 0x1000000 of flags_b, and the drop-down child style. Any one of them has to be enough to
  // suppress the box.
  c.control->flags_b |= GF_FB_QUIET;
  gfCompileExpr(c.control, u"1 +", GF_ATTR_NUMBER);
  c.control->flags_b &= ~GF_FB_QUIET;
  c.control->flags_b |= 0x1000000u;
  gfCompileExpr(c.control, u"1 +", GF_ATTR_NUMBER);
  c.control->flags_b &= ~0x1000000u;
  gfAttachControl(c.control, nullptr);    /* live, so that its creation style is kept */
  GFControlState* state = gfControlState(c.control);   /* the Gridform of a drop-down cell */
  ASSERT_TRUE(gfControlAlive(c.control));
  state->style |= GF_WS_DROPDOWN_CHILD;
  gfCompileExpr(c.control, u"1 +", GF_ATTR_NUMBER);
  state->style &= ~GF_WS_DROPDOWN_CHILD;
  gfDetachControl(c.control);
  c.control->flags_b |= 0x1000000u;
  // The first syntax error and the len(1) error raised one box each; the three compiles after them
  // added none.
  EXPECT_EQ(qx_message_box_count(), 2);

  /* integer and format kinds are read as constant, tab, expression */
  GFAttrValue* size = gfCompileExpr(c.control, u"12\t1 + 1", GF_ATTR_INT);
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->int_constant, 12);
  EXPECT_EQ(print_tree(size->expression), "(49 1 1)");
  gfExprFree(c.control, size);
  // Leaves no boxes behind for tests that run later.
  qx_message_box_reset();
}

}  // namespace

#include <string.h>

#include "data/data.h"
#include "model/objects.h"
#include "props/props.h"

namespace {

/* A definition generated with a 100,000-term filter and computed field compiles (or is
 * refused with 14008); compiled, it evaluates, copies, compares, writes and frees without
 * running out of stack. */
TEST(ExprControlCompile, DefinitionWithAHundredThousandTermChain) {
  // amount and 99,999 times " + 1" make 100,000 terms.
  std::u16string chain = u"amount";
  for (int i = 1; i < 100000; i++) chain += u" + 1";
  std::u16string text = u"release 9;\n"
                        u"table(column=(type=number name=amount dbname=\"amount\")\n"
                        u" filter=\"" + chain + u" > 100000\")\n"
                        u"compute(band=detail name=total expression=\"" + chain +
                        u"\" x=\"1\" y=\"1\" width=\"10\" height=\"10\")\n";
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(text.c_str(), error, nullptr);
  if (!control) {  /* the other outcome allowed: refused as too deep */
    EXPECT_NE(narrow(error).find("Expression is not valid"), std::string::npos) << narrow(error);
    return;
  }
  ASSERT_NE(control->table->filter, nullptr);
  // The callback answers 1 at once, which ends the walk at the first computed field and makes that
  // object the result.
  GFComputeObject* compute = (GFComputeObject*)gfForEachObject(
      control, nullptr, [](GFControl*, GFObject*, void*) -> int { return 1; }, GF_OBJ_COMPUTE);
  ASSERT_NE(compute, nullptr);
  ASSERT_NE(compute->expression, nullptr);

  double amount = 2;
  // The value block comes from the control's own heap and is not freed by the test once the row
  // has it.
  void* value = vm_mem_alloc(control->heap, sizeof amount, 0);
  memcpy(value, &amount, sizeof amount);
  ASSERT_EQ(gfRowStoreValue(control, 0, 1, value), 0);
  GFEvalContext ctx{control, 0, control->table};
  // With amount = 2 the chain is 2 + 99,999 = 100001, just enough to pass the filter's > 100000.
  EXPECT_EQ(gfEvalBool(control->table->filter->expression, &ctx), 1);
  EXPECT_EQ(gfEvalNumber(compute->expression, &ctx), 100001.0);

  GFExprNode* copy = gfExprCopy(control, compute->expression);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(gfExprSameTree(copy, compute->expression), 1);
  // The filter has the comparison on top of its chain, so it must not count as the same tree.
  EXPECT_EQ(gfExprSameTree(copy, control->table->filter), 0);
  EXPECT_EQ(gfEvalNumber(copy, &ctx), 100001.0);
  gfExprFree(control, copy);

  /* the writer writes the texts back, and what it writes compiles again */
  VM_HEAP out = vm_heap_create(0);
  GFDescribeContext d{};
  // The written text lives in this heap, so the heap is destroyed only after the text has been
  // compiled again.
  d.scratch_heap = d.out_heap = out;
  d.control = control;
  ASSERT_EQ(gfGenerateSyntax(&d), 0);
  ASSERT_NE(d.text, nullptr);
  EXPECT_NE(std::u16string(d.text).find(chain), std::u16string::npos);
  GFControl* again = gfCompile(d.text, error, nullptr);
  EXPECT_NE(again, nullptr) << narrow(error);
  gfFreeControl(again);
  vm_heap_destroy(out);
  gfFreeControl(control);
}

}  // namespace
