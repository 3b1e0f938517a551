/* test_readers.cpp - the attribute readers: constant fallback for a null expression, unit
 * conversion, caching and the needs-evaluation flag, formats re-read for regional names,
 * the pointer cache with pointers made from pictures, attribute text and the display text
 * of a computed field. */
#include "eval_fixture.h"
#include "model/objects.h"
#include "support/pictures.h"
#include "support/temp.h"

namespace {

class Readers : public exprtest::EvalTable {
 protected:
  GFAttrValue* compile(const char16_t* text, int kind) {
    GFAttrValue* root = gfCompileExpr(control, text, kind);
    EXPECT_NE(root, nullptr) << narrow(text);
    return root;
  }
  /* The row the readers evaluate for: the one at_row named, else the table's current row. */
  bool row_named = false;
  int32_t row = -1;
  GFEvalContext ctx{};
  void at_row(int32_t r) { row_named = true, row = r; }
  const GFEvalContext* at() {
    ctx = row_named ? gfEvalRow(control, row) : gfEvalCursor(control);
    return &ctx;
  }
  std::string text_of(GFAttrValue* root) {
    WCHAR* text = gfEvalAttrText(at(), root);
    std::string out = text ? narrow(text) : "(none)";
    vm_mem_free(control->heap, text);
    return out;
  }
};

TEST_F(Readers, IntegerAttributeConvertsAndFallsBackToItsConstant) {
  control->units = GF_UNITS_PIXELS;
  control->zoom = 200;  /* pixels double, so the conversion shows */
  GFAttrValue* root = compile(u"100\tamount * 10", GF_ATTR_INT);
  ASSERT_NE(root, nullptr);
  root->unit = GF_UNIT_HORIZONTAL;
  EXPECT_EQ(root->int_constant, 100);
  at_row(0);
  EXPECT_EQ(gfEvalIntAttr(at(), root), 400);
  EXPECT_EQ(root->int_cache, 400);
  EXPECT_EQ(root->needs_eval, 1);  /* an expression is read again every time */
  at_row(1);
  EXPECT_EQ(gfEvalIntAttr(at(), root), 200);  /* null amount: the constant 100, converted */
  EXPECT_EQ(gfIntAttrConstant(control, root), 200);
  root->unit = GF_UNIT_NONE;
  EXPECT_EQ(gfEvalIntAttr(at(), root), 100);
  gfExprFree(control, root);
}

TEST_F(Readers, ConstantOnlyRootIsReadOnce) {
  GFAttrValue* root = compile(u"12", GF_ATTR_INT);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->expression, nullptr);
  EXPECT_EQ(root->needs_eval, 1);
  EXPECT_EQ(gfEvalIntAttr(at(), root), 12);
  EXPECT_EQ(root->needs_eval, 0);  /* callers take the cached value from now on */
  EXPECT_EQ(root->int_cache, 12);
  gfExprFree(control, root);

  GFAttrValue* number = compile(u"amount / 4", GF_ATTR_NUMBER);
  ASSERT_NE(number, nullptr);
  at_row(0);
  EXPECT_EQ(gfEvalDoubleAttr(at(), number), 5.0);
  at_row(1);
  EXPECT_EQ(gfEvalDoubleAttr(at(), number), 0.0);  /* the constant of a form-less root */
  EXPECT_EQ(number->needs_eval, 1);
  gfExprFree(control, number);
}

TEST_F(Readers, IntegerRootBecomesAConstant) {
  control->units = GF_UNITS_PIXELS;
  control->zoom = 200;
  GFAttrValue* root = compile(u"7\tamount", GF_ATTR_INT);
  ASSERT_NE(root, nullptr);
  at_row(0);
  gfEvalIntAttr(at(), root);
  gfIntAttrToConstant(control, &root, GF_UNIT_VERTICAL);
  EXPECT_EQ(root->expression, nullptr);
  EXPECT_EQ(narrow(root->source), "7\tamount");
  EXPECT_EQ(root->int_constant, 7);
  EXPECT_EQ(root->int_cache, 20);
  EXPECT_EQ(root->unit, GF_UNIT_VERTICAL);
  EXPECT_EQ(gfEvalIntAttr(at(), root), 14);  /* the constant, converted */
  EXPECT_EQ(root->needs_eval, 0);
  gfExprFree(control, root);
}

TEST_F(Readers, StringAndDateAttributes) {
  GFAttrValue* root = compile(u"upper(name)", GF_ATTR_STRING);
  ASSERT_NE(root, nullptr);
  at_row(0);
  EXPECT_EQ(narrow(gfEvalStringAttr(at(), root)), "ALICE ");
  at_row(1);
  EXPECT_EQ(narrow(gfEvalStringAttr(at(), root)), "");  /* null: the empty constant */
  at_row(2);
  EXPECT_EQ(narrow(gfEvalStringAttr(at(), root)), "BOB");
  gfExprFree(control, root);  /* the cached text goes with the root (leak check) */

  GFAttrValue* date = compile(u"relativedate(d, 1)", GF_ATTR_DATETIME);
  ASSERT_NE(date, nullptr);
  at_row(0);
  EXPECT_EQ(show_datetime(gfEvalDatetimeAttr(at(), date)), "2001-02-01");
  at_row(1);
  date->datetime_constant.year = 100, date->datetime_constant.month = 0, date->datetime_constant.day = 1;
  date->datetime_constant.hour = GF_NO_TIME;
  EXPECT_EQ(show_datetime(gfEvalDatetimeAttr(at(), date)), "2000-01-01");
  gfExprFree(control, date);
}

TEST_F(Readers, FormatsAreCompiledAgainForRegionalNames) {
  GFAttrValue* regional = compile(u"[shortdate]", GF_ATTR_FORMAT);
  ASSERT_NE(regional, nullptr);
  regional->data_kind = GF_TYPE_DATE;
  const WCHAR* compiled = gfEvalFormatAttr(at(), regional);
  ASSERT_NE(compiled, nullptr);
  EXPECT_EQ(regional->needs_eval, 1);
  VmDateTime d{};
  ASSERT_EQ(vm_datetime_parse(&d, u"2001-01-31", VM_DT_DATE), 0);
  WCHAR out[64];
  vm_format_datetime(out, 64, compiled, &d, 0);
  EXPECT_EQ(narrow(out), "01/31/2001");
  gfExprFree(control, regional);

  GFAttrValue* fixed = compile(u"0.00", GF_ATTR_FORMAT);
  ASSERT_NE(fixed, nullptr);
  fixed->data_kind = GF_TYPE_NUMBER;
  compiled = gfEvalFormatAttr(at(), fixed);
  ASSERT_NE(compiled, nullptr);
  EXPECT_EQ(fixed->needs_eval, 0);
  vm_format_number(out, 64, compiled, 2.5, 0);
  EXPECT_EQ(narrow(out), "2.50");
  gfExprFree(control, fixed);
}

TEST_F(Readers, PointerNamesShareOneEntry) {
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  GFAttrValue* a = compile(u"'ARROW!'", GF_ATTR_POINTER);
  GFAttrValue* b = compile(u"'arrow!'", GF_ATTR_POINTER);
  GFAttrValue* icon = compile(u"'ICON!'", GF_ATTR_POINTER);
  GFAttrValue* cross = compile(u"'CROSS!'", GF_ATTR_POINTER);
  GFAttrValue* bogus = compile(u"'nothing.cur'", GF_ATTR_POINTER);
  ASSERT_TRUE(a && b && icon && cross && bogus);
  EXPECT_EQ(gfEvalPointerAttr(at(), a), arrow);
  EXPECT_EQ(gfEvalPointerAttr(at(), b), arrow);
  EXPECT_EQ(gfEvalPointerAttr(at(), icon), arrow);
  EXPECT_EQ(gfEvalPointerAttr(at(), cross), LoadCursorW(nullptr, IDC_CROSS));
  EXPECT_EQ(gfEvalPointerAttr(at(), bogus), arrow);  /* the class cursor, no entry */
  EXPECT_EQ(bogus->pointer_entry, nullptr);
  /* a second read of the same name raises the use count of its entry */
  GFPointerEntry* entry = (GFPointerEntry*)a->pointer_entry;
  ASSERT_NE(entry, nullptr);
  gfEvalPointerAttr(at(), a);
  EXPECT_EQ(entry->uses, 2);
  EXPECT_NE(b->pointer_entry, entry);  /* names compare case-sensitively */
  for (GFAttrValue* r : {a, b, icon, cross, bogus}) gfExprFree(control, r);
  gfPointerChainFree(control);
}

/* A name that is not a system pointer names a picture in the application's picture
 * directory: it loads as a cursor of the picture's size, kept in one entry of the chain
 * and destroyed with it; a missing picture, or a name that leaves the directory, gives the
 * class cursor and no entry. */
TEST_F(Readers, PointerNamesThatAreNotSystemPointersLoadPictures) {
  ScratchDirectory root;
  root.write("hand.bmp", bmp24(16, 24, [](int, int) { return 0x000000u; }));
  root.write("inner/pen.bmp", bmp24(8, 8, [](int, int) { return 0xFFFFFFu; }));
  std::string dir = (root.path / "inner").string();
  std::u16string pictures(dir.begin(), dir.end());
  VmAppContext app{};
  app.picture_directory = pictures.c_str();
  control->app = &app;
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  struct Case {
    const char16_t* name;
    int width, height;                    /* the cursor's size; 0: the class cursor */
  } cases[] = {{u"'pen.bmp'", 8, 8}, {u"'../hand.bmp'", 0, 0}, {u"'missing.bmp'", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.name));
    GFAttrValue* root_attr = compile(c.name, GF_ATTR_POINTER);
    ASSERT_NE(root_attr, nullptr);
    HCURSOR cursor = gfEvalPointerAttr(at(), root_attr);
    SIZE size{0, 0};
    if (c.width) {
      ASSERT_NE(cursor, arrow);
      ASSERT_TRUE(qx_cursor_size(cursor, &size));
      EXPECT_EQ(size.cx, c.width);
      EXPECT_EQ(size.cy, c.height);
      EXPECT_EQ(gfEvalPointerAttr(at(), root_attr), cursor) << "one entry, loaded once";
      EXPECT_EQ(((GFPointerEntry*)root_attr->pointer_entry)->uses, 2);
    } else {
      EXPECT_EQ(cursor, arrow);
      EXPECT_EQ(root_attr->pointer_entry, nullptr);
    }
    gfExprFree(control, root_attr);
  }
  HCURSOR loaded = control->pointers ? control->pointers->cursor : nullptr;
  ASSERT_NE(loaded, nullptr);
  gfPointerChainFree(control);
  SIZE gone;
  EXPECT_FALSE(qx_cursor_size(loaded, &gone)) << "destroyed with the chain";
  control->app = nullptr;
}

TEST_F(Readers, AttributeText) {
  struct {
    const char16_t* text;
    int kind;
    int row;
    const char* expected;
  } cases[] = {
      {u"amount * 10", GF_ATTR_NUMBER, 0, "200"},
      {u"amount * 10", GF_ATTR_NUMBER, 1, "0"},
      {u"amount > 1", GF_ATTR_BOOL, 0, "true"},
      {u"amount > 1", GF_ATTR_BOOL, 2, "false"},
      {u"name", GF_ATTR_STRING, 1, ""},
      {u"d", GF_ATTR_DATETIME, 0, "01/31/2001"},
      {u"dt", GF_ATTR_DATETIME, 0, "01/31/2001 10:30:00"},
      {u"time('10:30:00.25')", GF_ATTR_TIME, 0, "10:30:00:25"},
      {u"t", GF_ATTR_TIME, 1, ""},
      {u"name", GF_ATTR_STRING, 9, "bob"},  /* beyond the last row: the last row */
  };
  for (auto& k : cases) {
    GFAttrValue* root = compile(k.text, k.kind);
    ASSERT_NE(root, nullptr);
    at_row(k.row);
    EXPECT_EQ(text_of(root), k.expected) << narrow(k.text);
    gfExprFree(control, root);
  }
  EXPECT_EQ(text_of(nullptr), "(none)");
}

TEST_F(Readers, ComputedFieldDisplayText) {
  GFComputeObject compute{};
  compute.expression = compile(u"amount * 2", GF_ATTR_NUMBER);
  compute.format = compile(u"0.00;(0.00)", GF_ATTR_FORMAT);
  ASSERT_TRUE(compute.expression && compute.format);
  compute.format->data_kind = GF_TYPE_NUMBER;
  uint32_t status = 1;
  at_row(2);
  WCHAR* text = gfComputeDisplayText(at(), &compute, &status);
  EXPECT_EQ(narrow(text), "(16.00)");
  EXPECT_EQ(status, 0u);
  vm_mem_free(control->heap, text);
  gfExprFree(control, compute.expression);
  compute.expression = compile(u"'x' + name", GF_ATTR_STRING);
  gfExprFree(control, compute.format);
  compute.format = nullptr;
  at_row(0);
  text = gfComputeDisplayText(at(), &compute, &status);
  EXPECT_EQ(narrow(text), "xAlice ");
  vm_mem_free(control->heap, text);
  gfExprFree(control, compute.expression);
}

}  // namespace
