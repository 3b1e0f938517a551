/* test_upkeep.cpp - what keeps totals and the objects showing them current: every path that
 * adds, changes or replaces a row (InsertRow as a function and as a message, the script
 * object's assignments, a sharer's edits) leaves the report and group results as a fresh
 * recompute would give them; and the page functions, which follow what the control is doing
 * (saving as text, generating HTML, scrolling by pixels, printing pages across). */
#include "data/groups.h"
#include "expr/expr.h"
#include "model/objects.h"
#include "model/output.h"
#include "props/props.h"
#include "support/richtext.h"
#include "window_fixture.h"

namespace {

/* Three rows of 10 in groups a, a, b; a new row's amount starts at 5. */
const char16_t* const totals =
    u"release 9;\n"
    u"detail(height=20)\nsummary(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\")\n"
    u" column=(type=char(10) name=grp dbname=\"grp\" initial=\"a\")\n"
    u" column=(type=number name=amount dbname=\"amount\" initial=\"5\"))\n"
    u"group(level=1 header.height=10 trailer.height=10 by=(\"grp\"))\n"
    u"column(band=detail id=3 name=amount x=\"1\" y=\"1\" width=\"50\" height=\"16\")\n"
    u"compute(band=trailer.1 name=subtotal expression=\"sum(amount for group 1)\" "
    u"x=\"1\" y=\"1\" width=\"50\" height=\"8\")\n"
    u"compute(band=summary name=total expression=\"sum(amount for all)\" "
    u"x=\"1\" y=\"1\" width=\"50\" height=\"16\")\n";

struct Totals : WindowTest {
  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);
    compile(totals);
    add_rows(control);
    ASSERT_NE(create(), nullptr);
  }
  /* Rows as a retrieve leaves them: 10 in groups a, a, b. */
  static void add_rows(GFControl* control) {
    const char16_t* groups[] = {u"a", u"a", u"b"};
    for (int32_t r = 0; r < 3; r++) {
      auto* amount = (double*)vm_mem_alloc(control->heap, sizeof(double), 0);
      *amount = 10;
      ASSERT_EQ(gfRowStoreValue(control, r, 2, vm_mem_strdup(control->heap, groups[r], 0)), 0);
      ASSERT_EQ(gfRowStoreValue(control, r, 3, amount), 0);
    }
  }
  static int named(GFControl*, GFObject* o, void* name) {
    return o->name && lstrcmpiW(o->name, (const WCHAR*)name) == 0;
  }
  GFObject* object(const char16_t* name, int type) {
    return gfForEachObject(control, (void*)name, named, type);
  }
  GFComputeObject* compute(const char16_t* name) {
    return static_cast<GFComputeObject*>(object(name, GF_OBJ_COMPUTE));
  }
  /* The value a compute shows in a row, read as painting reads it: no recompute first. */
  double shown(const char16_t* name, int32_t row = 0, GFControl* in = nullptr) {
    if (!in) in = control;
    auto* c = static_cast<GFComputeObject*>(gfForEachObject(in, (void*)name, named, GF_OBJ_COMPUTE));
    if (!c) return -1;
    GFEvalContext ctx{in, row, in->table};
    return gfEvalNumber(c->expression->expression, &ctx);
  }
};

TEST_F(Totals, EveryPathThatChangesRowsKeepsTotalsAndGroupsCurrent) {
  ASSERT_EQ(shown(u"total"), 30);
  ASSERT_EQ(shown(u"subtotal", 0), 20);
  GFObjectStorage amount{};
  amount.column = 3;
  amount.flags = GF_SO_PRIMARY;
  VmValue thousand;
  vm_value_set_double(&thousand, 1000);
  struct Case {
    const char* path;
    std::function<void()> run;
    double total, first_group;
  };
  const Case cases[] = {
      {"InsertRow", [&] { ASSERT_EQ(gfInsertRowAt(control, 1), 1); }, 35, 25},
      {"the insert message", [&] { ASSERT_EQ(send(GFM_INSERTROW, 0, 0), 5); }, 40, 25},
      {"an item assigned by the script object",
       [&] {
         uint32_t row[] = {1};
         ASSERT_EQ(gfSetDataColumn(control, nullptr, row, 1, &amount, &thousand), 0);
       },
       1035, 1020},
      {"rows assigned beyond the end",
       [&] {
         uint32_t row[] = {7};
         ASSERT_EQ(gfSetDataColumn(control, nullptr, row, 1, &amount, &thousand), 0);
       },
       2040, 1020},
  };
  for (const Case& c : cases) {
    c.run();
    EXPECT_EQ(shown(u"total"), c.total) << c.path;
    EXPECT_EQ(shown(u"subtotal", 0), c.first_group) << c.path;
  }
}

TEST_F(Totals, ASharersEditsReachEveryMembersTotals) {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* other = gfCompile(totals, error, nullptr);
  ASSERT_NE(other, nullptr) << narrow(error);
  gfAttachControl(other, nullptr);
  HWND second = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE, 5, 160, 200, 150,
                               parent, (HMENU)(uintptr_t)8, nullptr, other);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(gfShareData(window, second), 0);
  EXPECT_EQ(shown(u"total", 0, other), 30);
  GFObjectStorage amount{};
  amount.column = 3;
  amount.flags = GF_SO_PRIMARY;
  VmValue value;
  vm_value_set_double(&value, 1000);
  uint32_t row[] = {2};
  ASSERT_EQ(gfSetDataColumn(other, nullptr, row, 1, &amount, &value), 0);   /* the sharer's edit */
  EXPECT_EQ(shown(u"total", 0, other), 1020);
  EXPECT_EQ(shown(u"total"), 1020);
  EXPECT_EQ(shown(u"subtotal", 0, other), 1010);
  vm_value_set_double(&value, 0);
  ASSERT_EQ(gfSetDataColumn(control, nullptr, row, 1, &amount, &value), 0);  /* the primary's */
  EXPECT_EQ(shown(u"total", 0, other), 20);
  EXPECT_EQ(shown(u"subtotal", 0, other), 10);
  DestroyWindow(second);
}

/* An expression's value for row 0 as a text (numbers in digits), or "null". */
std::string value_of(GFControl* control, const char16_t* expression) {
  GFAttrValue* root = gfCompileExpr(control, expression, GF_ATTR_ANY);
  if (!root) return "compile failed";
  GFEvalContext ctx{control, 0, control->table};
  std::string out;
  if (gfExprResultClass(root) == GF_CLASS_NUMBER) {
    double v = gfEvalNumber(root->expression, &ctx);
    out = v == GF_NULL_NUMBER ? "null" : std::to_string((long long)v);
  } else {
    GFRefString* s = gfEvalString(root->expression, &ctx);
    out = s ? narrow(s->text) : "null";
    gfRefStringRelease(control, s);
  }
  gfExprFree(control, root);
  return out;
}

TEST_F(Totals, DescribeInAnExpressionAsksDescribe) {
  EXPECT_EQ(value_of(control, u"describe('total.expression')"), "sum(amount for all)");
  EXPECT_EQ(value_of(control, u"describe('amount.x') + '/' + describe('gridform.querymode')"),
            "1/no");
  EXPECT_EQ(value_of(control, u"describe('nothing.x')"), "!");
  EXPECT_EQ(value_of(control, u"describe(\"evaluate('sum(amount for all) + 1', 1)\")"), "31");
  /* a field whose Describe evaluates the field again ends at the nesting bound */
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* looping = gfCompile(
      u"release 9;\ntable(column=(type=long name=id dbname=\"id\"))\n"
      u"compute(band=detail name=loop expression=\"'x' + describe(~\"evaluate('loop', 1)~\")\" "
      u"x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n",
      error, nullptr);
  ASSERT_NE(looping, nullptr) << narrow(error);
  auto* id = (int32_t*)vm_mem_alloc(looping->heap, sizeof(int32_t), 0);
  *id = 1;
  ASSERT_EQ(gfRowStoreValue(looping, 0, 1, id), 0);
  std::string deep = value_of(looping, u"loop");
  EXPECT_EQ(deep.rfind("xx", 0), 0u) << deep;
  gfFreeControl(looping);
}

TEST_F(WindowTest, PageCountAcrossIsOneOffThePrinter) {
  gfFree(control);
  compile(u"release 9;\ndetail(height=20)\n"
          u"table(column=(type=long name=id dbname=\"id\"))\n"
          u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"1900\" height=\"16\")\n");
  control->units = GF_UNITS_PIXELS;
  ASSERT_NE(create(), nullptr);
  EXPECT_EQ(value_of(control, u"pagecountacross()"), "1");
  EXPECT_EQ(value_of(control, u"pageacross()"), "1");
  control->state |= GF_ST_PREVIEW;        /* pages lie side by side in print preview */
  EXPECT_EQ(value_of(control, u"pagecountacross()"), "10");
  control->state &= ~GF_ST_PREVIEW;
}

/* An expression's number for a row, "null" for the null number. */
std::string number_at(GFControl* control, const char16_t* expression, int32_t row) {
  GFAttrValue* root = gfCompileExpr(control, expression, GF_ATTR_ANY);
  if (!root) return "compile failed";
  GFEvalContext ctx{control, row, control->table};
  double v = gfEvalNumber(root->expression, &ctx);
  gfExprFree(control, root);
  return v == GF_NULL_NUMBER ? "null" : std::to_string((long long)v);
}

/* PAGE and PAGECOUNT follow what the control is doing: saving its rows as text (one page),
 * generating HTML (pages of HTMLGEN.PAGESIZE rows), the pixel-scroll layout (a page per
 * row). 25 rows of 20 pixels in a window of 150. */
TEST_F(WindowTest, PageFunctionsFollowWhatTheControlIsDoing) {
  gfFree(control);
  compile(u"release 9;\ngridform(units=1)\ndetail(height=20)\n"
          u"table(column=(type=long name=id dbname=\"id\"))\n"
          u"htmlgen(pagesize=\"10\")\n"
          u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"50\" height=\"16\")\n");
  ASSERT_NE(create(), nullptr);
  insert_rows(25);
  control->state |= GF_ST_PIXEL_SCROLL;
  struct Case {
    const char* what;
    GFTargetKind target;                  /* drawn for while the functions are read */
    int32_t row;
    const char *page, *count;
  } cases[] = {
      /* the pixel-scroll layout alone counts 25 pages; saving and generating count their own */
      {"pixel scroll", GF_TARGET_SCREEN, 0, "1", "25"},
      {"saving as text", GF_TARGET_TEXT, 19, "1", "1"},
      {"HTML, row 20", GF_TARGET_HTML_FLOW, 19, "2", "3"},
      {"HTML, row 1", GF_TARGET_HTML_FLOW, 0, "1", "3"},
      {"HTML, row 25", GF_TARGET_HTML_FLOW, 24, "3", "3"},
      {"positioned HTML, row 25", GF_TARGET_HTML, 24, "3", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GFOutput output = gfOutputAs(control, c.target);
    GFOutputScope drawn_for(control, &output);
    EXPECT_EQ(number_at(control, u"page()", c.row), c.page);
    EXPECT_EQ(number_at(control, u"pagecount()", c.row), c.count);
    EXPECT_EQ(number_at(control, u"pageacross()", c.row), "1");
  }
  control->state &= ~GF_ST_PIXEL_SCROLL;
}

/* A rich-text Gridform's pages are the rich-text window's: the engine asks the window, and
 * a text of forty lines fills more than one page of a window 150 pixels high. */
TEST_F(WindowTest, RichTextPagesComeFromItsWindow) {
  gfFree(control);
  std::u16string lines;
  for (int i = 0; i < 40; i++) lines += u"Line~r~n";
  compile((u"release 9;\ngridform(units=2 processing=7)\ndetail(text=\"" + lines +
           u"\")\ntable(column=(type=char(10) name=name dbname=\"name\"))\n")
              .c_str());
  ASSERT_NE(create(), nullptr);
  RichTextLibrary library;
  ASSERT_NE(library.count_of, nullptr);
  int asked = library.count(window, RTC_PAGECOUNT);
  std::string count = number_at(control, u"pagecount()", -1);
  EXPECT_EQ(library.count(window, RTC_PAGECOUNT), asked + 1);
  EXPECT_EQ(count, std::to_string(send(RTC_PAGECOUNT)));
  EXPECT_GT(std::stoi(count), 1);
  EXPECT_EQ(number_at(control, u"page()", -1), "1");
}

/* An HTML page size of 0 or -1 puts every row on one page. */
TEST_F(WindowTest, HtmlPageSizeZeroOrMinusOneIsOnePage) {
  for (const char16_t* size : {u"0", u"-1"}) {
    gfFree(control);
    std::u16string text = u"release 9;\ndetail(height=20)\ntable(column=(type=long name=id dbname=\"id\"))\n"
                          u"htmlgen(pagesize=\"" + std::u16string(size) + u"\")\n";
    compile(text.c_str());
    insert_rows(25);
    GFOutput html = gfOutputAs(control, GF_TARGET_HTML_FLOW);
    GFOutputScope generating(control, &html);
    EXPECT_EQ(number_at(control, u"pagecount()", 24), "1");
    EXPECT_EQ(number_at(control, u"page()", 24), "1");
  }
}

}  // namespace
