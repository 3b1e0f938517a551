/* test_text_export.cpp - the text export's refusals: no live Gridform window or a missing
 * argument (-5, nothing changed), a name that cannot be written (-1, the text output taken
 * off again), what a control without rows writes (its header and summary lines), and how the
 * pages count in the text and in an HTML page of the same rows. */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "data/data.h"
#include "html/html.h"
#include "html/tabletarget.h"
#include "model/codes.h"
#include "model/public.h"
#include "support/controls.h"
#include "support/temp.h"
#include "support/text.h"

namespace {

const char16_t* const kDefinition =
    u"release 9;\n"
    u"gridform(units=1)\n"
    u"header(height=20)\nsummary(height=20)\ndetail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\"))\n"
    u"text(band=header text=\"Id\" x=\"0\" y=\"2\" width=\"96\" height=\"16\")\n"
    u"column(band=detail id=1 x=\"0\" y=\"2\" width=\"96\" height=\"16\")\n"
    u"text(band=summary text=\"End\" x=\"0\" y=\"2\" width=\"96\" height=\"16\")\n";

TEST(TextExport, RefusalsAndAControlWithoutRows) {
  EXPECT_EQ(gfSaveAsAscii(nullptr, u"x.txt", u"\t", u"\"", u"\r\n"), -5);
  GFControl* control = compile_checked(kDefinition);
  ASSERT_NE(control, nullptr);
  std::string path = test_own_dir() + "text_export.txt";
  std::u16string name = widen(path);
  EXPECT_EQ(gfSaveAsAsciiOf(control, name.c_str(), nullptr, u"\"", u"\r\n"), -5);
  EXPECT_EQ(gfSaveAsAsciiOf(control, u"", u"\t", u"\"", u"\r\n"), -5);
  std::u16string folder = widen(test_own_dir());
  EXPECT_EQ(gfSaveAsAsciiOf(control, folder.c_str(), u"\t", u"\"", u"\r\n"), -1);
  EXPECT_EQ(control->output, nullptr);   /* the text output is gone again */

  /* separator ";" and quote "'": the frame lines only */
  ASSERT_EQ(gfSaveAsAsciiOf(control, name.c_str(), u";", u"'", u"\n"), 1);
  EXPECT_EQ(control->output, nullptr);   /* the text output is gone again */
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::u16string text((const char16_t*)bytes.data(), bytes.size() / 2);
  EXPECT_EQ(narrow(text.c_str()), "'Id';\n'End';\n");
  std::remove(path.c_str());
  gfFreeControl(control);
}

/* PAGECOUNT() counts the pages of what is being written: the rows saved as text are one
 * page, an HTML page counts pages of HTMLGEN.PAGESIZE rows (three rows, two to a page). */
TEST(TextExport, PagesCountAsTheOutputCountsThem) {
  GFControl* control = compile_checked(
      u"release 9;\n"
      u"gridform(units=1)\n"
      u"detail(height=20)\n"
      u"table(column=(type=long name=id dbname=\"id\"))\n"
      u"htmlgen(pagesize=\"2\")\n"
      u"column(band=detail id=1 name=id x=\"0\" y=\"2\" width=\"40\" height=\"16\")\n"
      u"compute(band=detail name=pages expression=\"'pages ' + string(pagecount())\" x=\"50\" y=\"2\""
      u" width=\"80\" height=\"16\")\n");
  ASSERT_NE(control, nullptr);
  for (int32_t id = 1; id <= 3; id++) ASSERT_EQ(gfRowStoreCopy(control, id - 1, 1, &id), 0);

  std::string path = test_own_dir() + "text_export_pages.txt";
  std::u16string name = widen(path);
  ASSERT_EQ(gfSaveAsAsciiOf(control, name.c_str(), u";", u"'", u"\n"), 1);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::string text = narrow(std::u16string((const char16_t*)bytes.data(), bytes.size() / 2).c_str());
  EXPECT_EQ(text, "'1';'pages 1';\n'2';'pages 1';\n'3';'pages 1';\n");
  std::remove(path.c_str());

  WCHAR *head = nullptr, *body = nullptr;
  int32_t hc = 0, hl = 0, bc = 0, bl = 0;
  ASSERT_EQ(gfGenerateHtmlPage(control, 0, 0, control->heap, 0, &head, &hc, &hl, &body, &bc, &bl), 0);
  std::string page = narrow(std::u16string(body, (size_t)bl).c_str());
  EXPECT_NE(page.find("pages 2"), std::string::npos);
  EXPECT_EQ(page.find("pages 1"), std::string::npos);
  EXPECT_EQ(control->output, nullptr);
  vm_mem_free(control->heap, head);
  vm_mem_free(control->heap, body);
  gfFreeControl(control);
}

}  // namespace
