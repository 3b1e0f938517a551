/* test_lean_rows.cpp - the table page's lean rows: pages written with them and without them
 * are the same text, over Gridforms whose detail rows take them (constant styles, labels,
 * hidden columns, hostile and long values, nulls, format colours, tab orders without an
 * input form, a style sheet) and Gridforms that must not (attributes by the row, computes,
 * links, values as HTML, an input form, a band colour by the row). */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>

#include "data/data.h"
#include "html/html.h"
#include "html/targets.h"
#include "model/codes.h"
#include "support/controls.h"
#include "support/text.h"

namespace {

/* Five rows of a name, a whole number, an amount and a date; the names hostile. */
const char16_t* const kNames[] = {
    u"Smith & \"Sons\" <b>bold</b>",
    u"</SCRIPT><script>window.hacked=1</script>",
    u"\"><img src=x onerror=\"window.hacked=1\">",
    u"line one\r\nline two &amp; more",
    u"Gr\u00fc\u00dfe \u2028 caf\u00e9",
};
const int32_t kWholes[] = {1234567, -42, 0, 7, -1000};

GFControl* page_control(const std::u16string& objects, const std::u16string& detail, const std::u16string& table_extra,
                        bool nulls, int processing) {
  std::u16string text =
      u"release 9;\n"
      u"gridform(units=1 processing=" + std::u16string(1, (char16_t)(u'0' + processing)) + u")\n"
      u"header(height=18)\nsummary(height=0)\nfooter(height=0)\ndetail(height=14" + detail + u")\n"
      u"table(column=(type=char(2000) name=name dbname=\"name\") column=(type=long name=n dbname=\"n\")"
      u" column=(type=decimal(2) name=amount dbname=\"amount\") column=(type=date name=day dbname=\"day\"))\n" +
      table_extra +
      u"text(band=header name=h text=\"Name &amp; more\" x=\"4\" y=\"2\" width=\"60\" height=\"14\")\n"
      u"column(band=detail id=1 name=name x=\"4\" y=\"1\" width=\"60\" height=\"12\" font.face=\"Arial\""
      u" font.height=\"-8\")\n" +
      objects;
  GFControl* control = compile_checked(text.c_str());
  if (!control) return nullptr;
  control->flags_b |= GF_FB_QUIET;
  std::u16string long_name(1500, u'<');   /* escapes to more than a display text's room */
  for (int32_t r = 0; r < 5; r++) {
    if (nulls && r == 2) {
      gfRowStoreCopy(control, r, 1, nullptr);   /* a row of nulls */
      gfRowStoreCopy(control, r, 2, nullptr);
      gfRowStoreCopy(control, r, 3, nullptr);
      gfRowStoreCopy(control, r, 4, nullptr);
      continue;
    }
    const char16_t* name = r == 4 && nulls ? long_name.c_str() : kNames[r];
    VmDecimal amount{};
    vm_decimal_from_double(&amount, kWholes[r] * 1.25);
    GFDateTime day = date_of(2024, r + 1, 28 + r / 2);
    EXPECT_EQ(gfRowStoreCopy(control, r, 1, name), 0);
    EXPECT_EQ(gfRowStoreCopy(control, r, 2, &kWholes[r]), 0);
    EXPECT_EQ(gfRowStoreCopy(control, r, 3, &amount), 0);
    EXPECT_EQ(gfRowStoreCopy(control, r, 4, &day), 0);
  }
  return control;
}

/* The page's body, written with or without lean rows. */
std::string page_of(GFControl* control, int no_input_form, bool lean) {
  int was = gfHtmlSetLeanRows(lean ? 1 : 0);
  WCHAR *head = nullptr, *body = nullptr;
  int32_t hc = 0, hl = 0, bc = 0, bl = 0;
  EXPECT_EQ(gfGenerateHtmlPage(control, no_input_form, 1, control->heap, 0, &head, &hc, &hl, &body, &bc, &bl), 0);
  gfHtmlSetLeanRows(was);
  std::string page = body ? narrow(std::u16string_view(body, (size_t)bl)) : std::string();
  vm_mem_free(control->heap, head);
  vm_mem_free(control->heap, body);
  return page;
}

/* Class names and Netscape's layer ids carry process-wide numbers: each name becomes the
 * order it first appears in. */
std::string numbered_names(const std::string& page) {
  std::string out;
  std::map<std::string, int> seen;
  size_t at = 0;
  for (;;) {
    size_t found = std::string::npos, length = 0;
    for (const std::string prefix : {"htmlgf", "layer"}) {
      size_t f = page.find(prefix, at);
      if (f < found) found = f, length = prefix.size();
    }
    if (found == std::string::npos) break;
    size_t end = found + length;
    while (end < page.size() && std::isxdigit((unsigned char)page[end]) && !std::islower((unsigned char)page[end]))
      end++;
    std::string name = page.substr(found, end - found);
    int number = seen.emplace(name, (int)seen.size()).first->second;
    out += page.substr(at, found - at) + "name#" + std::to_string(number);
    at = end;
  }
  return out + page.substr(at);
}

TEST(HtmlLeanRows, PagesEqualThePagesWrittenRowByRow) {
  struct Case {
    const char* name;
    const char16_t* objects;       /* more detail objects */
    const char16_t* detail;        /* more attributes of the detail band */
    const char16_t* table;         /* statements after the table's */
    int no_input_form;
    bool nulls;                    /* row 3 null, row 5 a long name */
    bool lean;                     /* the detail rows take the lean way */
    int processing = 0;            /* the presentation style: 1 a grid */
  } cases[] = {
      {"formats and hostile values",
       u"column(band=detail id=2 x=\"68\" y=\"1\" width=\"60\" height=\"12\" format=\"#,##0\" alignment=\"1\")\n"
       u"column(band=detail id=3 x=\"132\" y=\"1\" width=\"60\" height=\"12\" format=\"#,##0.00\")\n"
       u"column(band=detail id=4 x=\"196\" y=\"1\" width=\"60\" height=\"12\" format=\"yyyy-mm-dd\")\n",
       u"", u"", 1, false, true},
      {"nulls and a value longer than its room",
       u"column(band=detail id=2 x=\"68\" y=\"1\" width=\"60\" height=\"12\" format=\"#,##0\")\n", u"", u"", 1, true,
       true},
      {"labels, a hidden column and a second line",
       u"text(band=detail name=l text=\"Total &amp; <net>\" x=\"68\" y=\"1\" width=\"60\" height=\"12\")\n"
       u"column(band=detail id=2 x=\"132\" y=\"1\" width=\"60\" height=\"12\" visible=\"0\")\n"
       u"column(band=detail id=3 x=\"4\" y=\"13\" width=\"120\" height=\"12\" format=\"0.00\")\n",
       u" color=\"65280\"", u"", 1, false, true},
      {"format colours in a style sheet",
       u"column(band=detail id=2 x=\"68\" y=\"1\" width=\"60\" height=\"12\" format=\"[red]#,##0;[blue]-#,##0\")\n",
       u"", u"htmltable(generatecss=\"yes\")\n", 1, false, true},
      {"tab orders without an input form",
       u"column(band=detail id=2 x=\"68\" y=\"1\" width=\"60\" height=\"12\" tabsequence=10)\n"
       u"column(band=detail id=3 x=\"132\" y=\"1\" width=\"60\" height=\"12\" tabsequence=20)\n",
       u"", u"htmltable(generatecss=\"yes\")\n", 1, false, true},
      {"tab orders in an input form",
       u"column(band=detail id=2 x=\"68\" y=\"1\" width=\"60\" height=\"12\" tabsequence=10)\n", u"", u"", 0, false,
       false},
      {"a colour by the row",
       u"column(band=detail id=2 x=\"68\" y=\"1\" width=\"60\" height=\"12\" color=\"0~tif(n < 0, 255, 0)\")\n", u"",
       u"htmltable(generatecss=\"yes\")\n", 1, false, false},
      {"visible by the row",
       u"column(band=detail id=2 x=\"68\" y=\"1\" width=\"60\" height=\"12\" visible=\"1~tif(n < 0, 0, 1)\")\n", u"",
       u"", 1, false, false},
      {"a compute", u"compute(band=detail name=c expression=\"n * 2\" x=\"68\" y=\"1\" width=\"60\" height=\"12\")\n",
       u"", u"", 1, false, false},
      {"a link", u"column(band=detail id=2 x=\"68\" y=\"1\" width=\"60\" height=\"12\" html.link=\"page.html\")\n",
       u"", u"", 1, false, false},
      {"a value as HTML",
       u"column(band=detail id=2 x=\"68\" y=\"1\" width=\"60\" height=\"12\" html.valueishtml=\"yes\")\n", u"", u"",
       1, false, false},
      {"a grid positioned for Explorer",
       u"column(band=detail id=2 x=\"68\" y=\"1\" width=\"60\" height=\"12\" format=\"#,##0\")\n", u"",
       u"htmlgen(browser=\"Mozilla/4.0 (compatible; MSIE 5.5; Windows CE)\")\n", 1, false, true, 1},
      {"a grid in Netscape's layers",
       u"column(band=detail id=2 x=\"68\" y=\"1\" width=\"60\" height=\"12\" format=\"#,##0\")\n", u"",
       u"htmlgen(browser=\"Mozilla/4.7 [en] (X11; Linux)\" netscapelayers=\"yes\")\n", 1, false, false, 1},
      {"a band colour by the row", u"", u" color=\"16777215~tif(n < 0, 255, 65280)\"", u"htmltable(generatecss=\"yes\")\n",
       1, false, false},
  };
  for (const Case& c : cases) {
    GFControl* control = page_control(c.objects, c.detail, c.table, c.nulls, c.processing);
    ASSERT_NE(control, nullptr) << c.name;
    int32_t before = gfHtmlLeanRowCount();
    std::string lean = page_of(control, c.no_input_form, true);
    int32_t taken = gfHtmlLeanRowCount() - before;
    std::string general = page_of(control, c.no_input_form, false);
    EXPECT_EQ(gfHtmlLeanRowCount() - before, taken) << c.name << ": rows went the lean way with it off";
    ASSERT_FALSE(general.empty()) << c.name;
    EXPECT_EQ(numbered_names(lean), numbered_names(general)) << c.name;
    /* the first two rows make the pieces; of the other three, a row whose format picks
       another colour than the second row's goes the general way */
    EXPECT_EQ(taken > 0, c.lean) << c.name << ": " << taken << " lean rows";
    for (const char* tag : {"<b>", "<script>", "<img"}) EXPECT_EQ(general.find(tag), std::string::npos) << c.name;
    gfFreeControl(control);
  }
}

}  // namespace

/* A page handed on in pieces as it is made is the page made whole: over more rows than one
 * piece holds, with names holding pairs of surrogates at every offset, for the plain table
 * (lean rows) and the interactive form, which come in more than one piece, and the pages
 * with a style sheet or positioned, handed on whole (the sheet and the wrapper are written
 * last, before the rest); no piece ends inside a pair. */
#define CHROME u" browser=\"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0\""
TEST(HtmlPagePieces, ThePiecesJoinToTheWholePage) {
  struct Case {
    const char* name;
    const char16_t* gridform;      /* attributes of the gridform statement */
    const char16_t* htmlgen;       /* attributes of the htmlgen statement */
    bool pieces;                   /* more than one body piece */
  } cases[] = {
      {"table", u"", u"", true},
      {"interactive form", u" htmlgf=yes", u" selflink=\"/post\"", true},
      {"interactive form with a style sheet", u" htmlgf=yes", u" selflink=\"/post\"" CHROME, false},
      {"positioned", u"", u" htmlversion=\"4.0\"" CHROME, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string text = std::u16string(u"release 9;\ngridform(units=1 processing=1") + c.gridform +
                          u")\nheader(height=18)\nsummary(height=0)\nfooter(height=0)\ndetail(height=14)\n"
                          u"table(column=(type=long name=n dbname=\"n\" key=yes update=yes)"
                          u" column=(type=char(40) name=name dbname=\"name\" update=yes) update=\"t\")\n" +
                          u"htmlgen(" + c.htmlgen + u")\n" +
                          u"column(band=detail id=1 name=n x=\"4\" y=\"1\" width=\"40\" height=\"12\" tabsequence=10)\n"
                          u"column(band=detail id=2 name=name x=\"50\" y=\"1\" width=\"90\" height=\"12\" tabsequence=20)\n";
    /* each page from a control of its own, as the first page of that control */
    auto make = [&]() {
      GFControl* control = compile_checked(text.c_str());
      if (!control) return control;
      control->flags_b |= GF_FB_QUIET;
      for (int32_t r = 0; r < 400; r++) {
        std::u16string name = std::u16string((size_t)(r % 7), u'a') + u"\U0001F600 <&> \u00e9";
        EXPECT_EQ(gfRowStoreCopy(control, r, 1, &r), 0);
        EXPECT_EQ(gfRowStoreCopy(control, r, 2, name.c_str()), 0);
      }
      return control;
    };
    GFControl* control = make();
    ASSERT_NE(control, nullptr);
    WCHAR *head = nullptr, *body = nullptr;
    int32_t hc = 0, hl = 0, bc = 0, bl = 0;
    ASSERT_EQ(gfGenerateHtmlPage(control, 0, 0, control->heap, 0, &head, &hc, &hl, &body, &bc, &bl), 0);
    std::u16string whole_head(head ? head : u"", (size_t)hl), whole_body(body ? body : u"", (size_t)bl);
    vm_mem_free(control->heap, head);
    vm_mem_free(control->heap, body);
    gfFreeControl(control);
    control = make();
    ASSERT_NE(control, nullptr);
    struct Pieces {
      std::u16string parts[2];
      int body_pieces = 0, cut_pairs = 0, head_after_body = 0;
    } pieces;
    auto piece = [](void* context, int part, const WCHAR* at, int32_t length) {
      Pieces* p = (Pieces*)context;
      if (part == 1) p->body_pieces++;
      if (part == 0 && p->body_pieces) p->head_after_body++;
      if (length > 0 && at[length - 1] >= 0xD800 && at[length - 1] <= 0xDBFF) p->cut_pairs++;
      p->parts[part == 1].append(at, (size_t)length);
    };
    ASSERT_EQ(gfStreamHtmlPage(control, 0, 0, piece, &pieces), 0);
    /* the same text but for the process-wide numbers in class names and the context's stamp */
    auto same = [](const std::u16string& page) {
      return std::regex_replace(numbered_names(narrow(page)), std::regex("\\)\\([0-9]+ \\)\""), ")(stamp )\"");
    };
    std::string made[2] = {same(pieces.parts[0]), same(pieces.parts[1])};
    std::string whole[2] = {same(whole_head), same(whole_body)};
    for (int part = 0; part < 2; part++) {
      auto differ = std::mismatch(made[part].begin(), made[part].end(), whole[part].begin(), whole[part].end());
      EXPECT_TRUE(made[part] == whole[part])
          << "part " << part << ": " << made[part].size() << " bytes against " << whole[part].size() << ", from "
          << made[part].substr((size_t)(differ.first - made[part].begin()), 200) << "\nagainst\n"
          << whole[part].substr((size_t)(differ.second - whole[part].begin()), 200);
    }
    EXPECT_EQ(pieces.cut_pairs, 0);
    EXPECT_EQ(pieces.head_after_body, 0);
    EXPECT_EQ(pieces.body_pieces > 1, c.pieces) << pieces.body_pieces;
    EXPECT_NE(whole_body.find(u"\U0001F600"), std::u16string::npos);
    gfFreeControl(control);
  }
}
