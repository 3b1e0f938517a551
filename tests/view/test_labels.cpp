/* test_labels.cpp - label replicas: cell positions across and top-down, replicas shifted
 * to their cells and clipped to them, visibility bound to the row of the cell, freeing
 * the replicas, the label outlines, and the current row of a cell in a line of labels. */
#include "layout_fixture.h"
#include "props/modify.h"

namespace {

std::u16string label_def(const char16_t* topdown) {
  return std::u16string(u"release 9; gridform(units=1 processing=2 label.width=100 label.height=50 "
                        u"label.rows=2 label.columns=3 label.rows.spacing=4 label.columns.spacing=6 "
                        u"label.shape=roundrectangle label.topdown=") + topdown + u")\n" +
         u"header(height=30) detail(height=50)\n"
         u"table(column=(type=long name=id dbname=\"id\"))\n"
         u"column(band=detail name=c id=1 x=\"5\" y=\"5\" width=\"80\" height=\"20\")\n"
         u"text(band=detail name=wide text=\"w\" x=\"60\" y=\"10\" width=\"80\" height=\"10\")\n"
         u"text(band=detail name=out text=\"o\" x=\"110\" y=\"10\" width=\"20\" height=\"10\")\n"
         u"line(band=detail name=ln x1=\"0\" y1=\"0\" x2=\"150\" y2=\"60\")\n";
}

/* The replica of a designed object for a cell: replicas follow the designed objects, n per
 * object in list order. */
GFObject* replica(GFControl* control, int designed_index, int cell) {
  GFObject* o = control->detail_band->first;
  int skip = 4 + designed_index * control->rows_per_detail + cell;
  while (o && skip--) o = o->next;
  return o;
}

TEST(LabelCells, AcrossFirstAndTopDown) {
  GFControl c{};
  c.label_columns = 3;
  c.label_rows = 2;
  struct Case {
    int topdown, cell, row, column;
  };
  for (const Case& k : {Case{0, 4, 1, 1}, Case{1, 4, 0, 2}, Case{0, 2, 0, 2}, Case{1, 1, 1, 0}}) {
    c.label_topdown = (int16_t)k.topdown;
    int row, column;
    gfLabelCellPosition(&c, k.cell, &row, &column);
    EXPECT_EQ(row, k.row) << k.topdown << " " << k.cell;
    EXPECT_EQ(column, k.column) << k.topdown << " " << k.cell;
  }
}

TEST_F(LayoutTest, LabelReplicasAreShiftedToTheirCellsAndClipped) {
  compile(label_def(u"no"));
  add_rows(3);
  gfLabelReplicate(control);
  EXPECT_EQ(control->rows_per_detail, 6);
  EXPECT_EQ(control->detail_band->height, 108);
  EXPECT_EQ(control->header_band->height, 0);
  int count = 0;
  for (GFObject* o = control->detail_band->first; o; o = o->next) count += (o->flags & GF_OF_GENERATED) != 0;
  EXPECT_EQ(count, 24);
  GFObject* c4 = replica(control, 0, 4);    /* row 1, column 1 */
  ASSERT_EQ(c4->type, GF_OBJ_COLUMN);
  EXPECT_EQ(gfIntAttrConstant(control, c4->x), 5 + 106);
  EXPECT_EQ(gfIntAttrConstant(control, c4->y), 5 + 54);
  EXPECT_EQ(((GFColumnObject*)c4)->row_in_detail, 4);
  EXPECT_EQ(c4->slide->cell_group, 5);
  GFObject* wide = replica(control, 1, 1);  /* cut at the cell's right edge + 1 */
  EXPECT_EQ(gfIntAttrConstant(control, wide->x), 106 + 60);
  EXPECT_EQ(gfIntAttrConstant(control, wide->width), 41);
  GFLineObject* ln = (GFLineObject*)replica(control, 3, 0);
  EXPECT_EQ(gfIntAttrConstant(control, ln->x2), 101);
  EXPECT_EQ(gfIntAttrConstant(control, ln->y2), 51);
  /* shown only while the cell's row exists; designed objects and cut-off replicas never */
  EXPECT_FALSE(gfObjectVisible(control, object("wide"), 0));
  EXPECT_TRUE(gfObjectVisible(control, replica(control, 1, 2), 0));
  EXPECT_FALSE(gfObjectVisible(control, replica(control, 1, 4), 0));
  EXPECT_FALSE(gfObjectVisible(control, replica(control, 2, 0), 0));
  gfLabelFreeReplicas(control);
  count = 0;
  for (GFObject* o = control->detail_band->first; o; o = o->next) count++;
  EXPECT_EQ(count, 4);
}

/* CURRENTROW() and the current-row message answer the row of the current cell: with labels
 * across, the first row of the current line plus the row offset of the current column's
 * replica; null (0) without a current row. */
TEST_F(LayoutTest, CurrentRowAddsTheCurrentCellsRowOffset) {
  std::u16string definition = label_def(u"no");   /* the column in the tab order */
  definition.replace(definition.find(u"name=c id=1"), 11, u"name=c id=1 tabsequence=10");
  compile(definition);
  add_rows(8);
  gfLabelReplicate(control);
  ASSERT_GT(gfTabCount(control), 0);
  struct Case {
    int32_t current_row;
    int cell;                             /* replica of column c made current; -1 none */
    const char* expected;
  } cases[] = {{0, 4, "5"}, {6, 1, "8"}, {6, -1, "7"}, {0, 0, "1"}, {-1, 2, "null"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.current_row) + " cell " + std::to_string(c.cell));
    control->table->current_row = c.current_row;
    control->table->current_column = c.cell < 0 ? -1 : gfTabIndexOf(control, replica(control, 0, c.cell));
    ASSERT_TRUE(c.cell < 0 || control->table->current_column >= 0);
    GFAttrValue* root = gfCompileExpr(control, u"currentrow()", GF_ATTR_ANY);
    ASSERT_NE(root, nullptr);
    GFEvalContext ctx{control, 0, control->table};
    double v = gfEvalNumber(root->expression, &ctx);
    gfExprFree(control, root);
    EXPECT_EQ(v == GF_NULL_NUMBER ? "null" : std::to_string((int)v), c.expected);
    EXPECT_EQ(gfGetCurrentRow(control), c.current_row < 0 ? 0 : std::stoi(c.expected));
  }
}

/* A sheet of more than 32766 labels (a cell's number is 16 bits) or 65536 replicas is
 * refused before anything is made; Modify answers it as out of memory and keeps the sheet it
 * had. The sheet of the fixture has four designed objects. */
TEST_F(LayoutTest, LabelSheetsAreBoundedBeforeAnythingIsMade) {
  compile(label_def(u"no"));
  struct Case {
    int16_t columns, rows;
    bool fits;
  } cases[] = {{3, 2, true},      {16384, 1, true}, {8192, 2, true},   {16385, 1, false},
               {8193, 2, false},  {32767, 1, false}, {1, 32767, false}, {-5, 32767, true}};
  for (const Case& k : cases) {
    control->label_columns = k.columns;
    control->label_rows = k.rows;
    EXPECT_EQ(gfLabelSheetFits(control), k.fits) << k.columns << " x " << k.rows;
  }
  control->label_columns = 16385;
  control->label_rows = 2;
  EXPECT_THROW(gfLabelReplicate(control), GFUnwind);
  int count = 0;
  for (GFObject* o = control->detail_band->first; o; o = o->next) count++;
  EXPECT_EQ(count, 4);
  EXPECT_EQ(control->header_band->height, 30);
  control->label_columns = 3;
  gfLabelReplicate(control);
  WCHAR* answer = gfModifyRun(control, u"gridform.label.columns=20000");
  EXPECT_EQ(narrow(answer), "Out of Memory!");
  vm_mem_free(control->heap, answer);
  count = 0;
  for (GFObject* o = control->detail_band->first; o; o = o->next) count += (o->flags & GF_OF_GENERATED) != 0;
  EXPECT_EQ(count, 24);                   /* the sheet of three by two */
}

TEST_F(LayoutTest, LabelGridTopDownFillsColumnsFirst) {
  compile(label_def(u"yes"));
  gfLabelReplicate(control);
  struct Case {
    int cell;
    int32_t x, y;
  };
  for (const Case& c : {Case{0, 5, 5}, Case{1, 5, 59}, Case{2, 111, 5}, Case{5, 217, 59}}) {
    SCOPED_TRACE(c.cell);
    GFObject* r = replica(control, 0, c.cell);
    EXPECT_EQ(gfIntAttrConstant(control, r->x), c.x);
    EXPECT_EQ(gfIntAttrConstant(control, r->y), c.y);
  }
}

TEST_F(LayoutTest, LabelOutlinesOfTheLastSheetRowAreOnePixelShorter) {
  compile(label_def(u"no"));
  gfLabelReplicate(control);
  gfLayoutBands(control, 400, 320);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  qx_dc_calls_clear(dc);
  gfLabelDrawOutlines(control, gfTargetOf(control), dc, control->detail_band, 0, 0);
  std::vector<std::string> calls;
  for (int i = 0; i < qx_dc_call_count(dc); i++) {
    std::string call = narrow(qx_dc_call(dc, i));
    if (call.rfind("RoundRect", 0) == 0) calls.push_back(call);
  }
  /* labels always show their pages: the sheet starts at the preview's page origin */
  int32_t left = layout()->page_origin_x, top = control->detail_band->top + layout()->page_origin_y;
  auto at = [](int32_t x, int32_t y, int32_t x2, int32_t y2) {
    return "RoundRect(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(x2) + "," +
           std::to_string(y2) + ",0,0)";
  };
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0], at(left, top, left + 101, top + 51));
  EXPECT_EQ(calls[4], at(left + 106, top + 54, left + 207, top + 104));
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

}  // namespace
