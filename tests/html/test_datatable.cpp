/* test_datatable.cpp - the plain data table: headings from names or database names, one row
 * per primary row with the items' default texts, hostile texts escaped, null items empty. */
#include <gtest/gtest.h>

#include "data/data.h"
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

}  // namespace
