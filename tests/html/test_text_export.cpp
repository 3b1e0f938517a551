/* test_text_export.cpp - the text export's refusals: no live Gridform window or a missing
 * argument (-5, nothing changed), a name that cannot be written (-1, the saving-text state bit
 * cleared again), and what a control without rows writes (its header and summary lines). */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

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
  EXPECT_EQ(control->state & GF_ST_SAVING_TEXT, 0u);

  /* separator ";" and quote "'": the frame lines only */
  ASSERT_EQ(gfSaveAsAsciiOf(control, name.c_str(), u";", u"'", u"\n"), 1);
  EXPECT_EQ(control->state & GF_ST_SAVING_TEXT, 0u);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::u16string text((const char16_t*)bytes.data(), bytes.size() / 2);
  EXPECT_EQ(narrow(text.c_str()), "'Id';\n'End';\n");
  std::remove(path.c_str());
  gfFreeControl(control);
}

}  // namespace
