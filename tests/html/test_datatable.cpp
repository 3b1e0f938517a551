/* test_datatable.cpp - the table markup of a page: the plain data table (headings from names
 * or database names, one row per primary row with the items' default texts, hostile texts
 * escaped, null items empty) and a band's matrix rows (spans, TH in the frame, empty and
 * covered cells, a copy that shows nothing keeping its spans, buttons without style). */
#include <gtest/gtest.h>

#include <vector>

#include "data/data.h"
#include "model/objects.h"
#include "html/tabletarget.h"
#include "support/controls.h"
#include "support/text.h"

namespace {

TEST(DataTable, HeadingsRowsAndEscapes) {
  GFControl* control = compile_checked(
      u"release 9;\n"
      u"table(column=(type=long name=id dbname=\"t.id\")\n"
      u" column=(type=char(40) dbname=\"t.emp_name\")\n"
      u" column=(type=decimal(2) dbname=\"amount\"))\n");
  ASSERT_NE(control, nullptr);
  control->table->columns[2].name = nullptr;   /* no name: the database name after its full stop */
  control->table->columns[3].name = nullptr;
  int32_t id = 7;
  ASSERT_EQ(gfRowStoreCopy(control, 0, 1, &id), 0);
  ASSERT_EQ(gfRowStoreCopy(control, 0, 2, u"<b>\"x\" & y</b>"), 0);
  CGF_HtmlTagWriter writer(0, 0, 0);
  GFWideText out;
  gfWideBufInit(&out, nullptr);
  EXPECT_TRUE(gfHtmlWriteDataTable(control, &writer, &out));
  std::string html = narrow(gfWideBufText(&out));
  EXPECT_EQ(html,
            "<TABLE NOWRAP BORDER>\r\n<TR><TH>id</TH><TH>emp_name</TH><TH>amount</TH></TR>"
            "<TR><TD>7</TD><TD>&lt;b&gt;&quot;x&quot; &amp; y&lt;/b&gt;</TD><TD></TD></TR></TABLE>\r\n")
      << html;
  gfWideBufFree(&out);
  gfFreeControl(control);
}

/* A heading across two columns above two values, a tall box beside them. */
struct MatrixBand {
  GFObject objects[4]{};
  GFHtmlLayoutEntry entries[4]{};
  std::vector<GFHtmlLayoutEntry*> list;
  GFHtmlCellGrid grid{};
  MatrixBand() {
    const int32_t boxes[4][4] = {{0, 0, 20, 4}, {0, 4, 10, 8}, {10, 4, 20, 8}, {20, 0, 30, 8}};
    for (int i = 0; i < 4; i++) {
      objects[i].type = i == 3 ? GF_OBJ_BUTTON : GF_OBJ_TEXT;
      entries[i] = {boxes[i][0], boxes[i][1], boxes[i][2], boxes[i][3], 0, 0, 0, 0, 0, 1, &objects[i]};
      list.push_back(&entries[i]);
    }
    GFGrowArray columns;
    gfGrowArrayInit(&columns, sizeof(GFHtmlColumn), nullptr, 0);
    int32_t total = 0;
    int32_t count = gfHtmlColumnRule(list.data(), 4, &columns, &total);
    gfGrowArrayFree(&columns);
    EXPECT_TRUE(gfHtmlFillCells(&grid, gfHtmlComputeRows(list.data(), 4), count, list.data(), 4));
  }
  ~MatrixBand() { gfHtmlCellGridFree(&grid); }
  std::string write(int frame, const GFObject* hidden) {
    CGF_HtmlTagWriter writer(0, 0, 0);
    gfHtmlWriteMatrixRows(&writer, &grid, list, nullptr, frame,
                          [&](GFObject* o, GFHtmlCellStyle* style, CGF_HtmlTagWriter* w) {
                            if (o == hidden) return false;
                            style->width = 10;
                            if (w) w->WriteText(std::u16string(1, (char16_t)(u'a' + (o - objects))).c_str(), 0);
                            return true;
                          });
    GFWideText out;
    gfWideBufInit(&out, nullptr);
    writer.Flush(&out);
    std::string html = narrow(gfWideBufText(&out));
    gfWideBufFree(&out);
    return html;
  }
};

TEST(MatrixRows, SpansHeaderCellsAndEmptyCopies) {
  MatrixBand band;
  std::string data = band.write(0, nullptr);
  std::string frame = band.write(1, &band.objects[1]);
  auto strip = [](std::string s) {            /* the markup without line ends and indents */
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
      if (s[i] == '\r' || s[i] == '\n') continue;
      if (s.compare(i, 4, "    ") == 0) {
        i += 3;
        continue;
      }
      out += s[i];
    }
    return out;
  };
  EXPECT_EQ(strip(data), "<TR><TD COLSPAN=2>a</TD><TD ROWSPAN=2>d</TD></TR><TR><TD>b</TD><TD>c</TD></TR>") << data;
  /* in the frame every object cell is TH (a styled one aligned, the button not); the hidden
     copy keeps its cell, empty */
  EXPECT_EQ(strip(frame), "<TR><TH ALIGN=left COLSPAN=2>a</TH><TH ROWSPAN=2>d</TH></TR><TR><TH></TH><TH ALIGN=left>c</TH></TR>") << frame;
}

}  // namespace
