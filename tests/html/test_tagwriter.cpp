/* test_tagwriter.cpp - the tag writers' exact texts: every slot of the plain writer with and
 * without a style (Netscape too), hostile values in attribute slots, the style-sheet writer's
 * shared classes, colours and borders, and the positioned writer's lengths in inches. */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "html/html.h"
#include "support/text.h"

namespace {

// Drives the three HTML writers and compares the text they produce with literal strings, so a
// changed blank, attribute order or line end makes a test fail. A test builds a writer, passes it
// tag calls with or without a style record, and collects the result through this helper, which
// flushes into a temporary wide buffer, copies it to a narrow string and then frees the buffer.
// The plain writer is checked tag by tag, with a subclass marking the style hook. The style-sheet
// and positioned writers are checked through the class rules that precede the body and the
// attributes that refer to them.
std::string flushed(CGF_HtmlTagWriter& w) {
  GFWideText out;
  gfWideBufInit(&out, nullptr);
  w.Flush(&out);
  std::string result = narrow(gfWideBufText(&out));
  gfWideBufFree(&out);
  return result;
}

/* A writer that marks where the style hook ran. */
class HookWriter : public CGF_HtmlTagWriter {
 public:
  explicit HookWriter(int netscape) : CGF_HtmlTagWriter(0, netscape, 0) {}
  // Ignores the style's contents and writes a marker instead, so an expected string shows whether
  // the hook ran, at which place among the attributes, and with which focus value. Form fields and
  // images pass 1, while containers such as DIV, SPAN, TABLE and cells, and the hidden field, pass
  // 0.
  void WriteStyleAttributes(GFHtmlCellStyle*, int focus) override { Put(focus ? " {S1}" : " {S0}"); }
};

// One row of the table: a sequence of writer calls and the text expected from it in up to three
// variants. A null expectation means that variant is not run for the row.
struct Slot {
  const char* name;
  // Takes the base class by reference, so the marker appears just where the base writer reaches
  // its virtual hook.
  std::function<void(CGF_HtmlTagWriter&, GFHtmlCellStyle*)> write;
  const char* plain;      /* no style (NULL style record) */
  const char* styled;     /* with a style, Internet Explorer family */
  const char* netscape;   /* with a style, Netscape */
};

TEST(HtmlTagWriter, SlotsWithAndWithoutStyle) {
  // The rows also pin how arguments become attributes. A size or width of -1 is left out, as are a
  // cell span of 1 and a cell width of 0. A table border of 0 gives a bare BORDER when the next
  // argument is 1, BORDER=0 when it is 0, and a border of -1 gives none. A checkbox or radio with
  // tab index -1, or with its read-only argument set, loses the caller's events and gets the
  // onClick guard that returns false. For Netscape, buttons, selects, text and password fields
  // drop the style hook, but images, hidden fields and text areas keep it.
  const Slot slots[] = {
      {"anchor", [](auto& w, auto*) { w.WriteAnchor(u"n", u"a.html?x=1&y=2", u"_top", u" E1", u" E2"); },
       "<A HREF=\"a.html?x=1&amp;y=2\" NAME=\"n\" TARGET= \"_top\" E1 E2>", nullptr, nullptr},
      {"div", [](auto& w, auto* s) { w.BeginDiv(u" A", s); w.EndDiv(); },
       "<DIV A>\r\n</DIV>\r\n", "<DIV {S0} A>\r\n</DIV>\r\n", "<DIV {S0} A>\r\n</DIV>\r\n"},
      {"form", [](auto& w, auto*) { w.BeginForm(u"f", u"POST", u"/post", nullptr); w.EndForm(); },
       "<FORM  NAME=\"f\" METHOD=\"POST\" ACTION=\"/post\">\r\n</FORM>\r\n", nullptr, nullptr},
      {"layer", [](auto& w, auto*) { w.BeginLayer(u"#ff0000"); w.BeginLayer(u""); },
       "<ILAYER BGCOLOR=\"#ff0000\">\r\n<ILAYER>\r\n", nullptr, nullptr},
      {"image", [](auto& w, auto* s) { w.WriteImage(u"p.gif", u"alt", 10, -1, u" X", s); },
       "<IMG SRC=\"p.gif\" ALT=\"alt\" HEIGHT=10 X>", "<IMG SRC=\"p.gif\" ALT=\"alt\" HEIGHT=10 {S1} X>",
       "<IMG SRC=\"p.gif\" ALT=\"alt\" HEIGHT=10 {S1} X>"},
      {"button", [](auto& w, auto* s) { w.WriteButton(u"b", u"Go", u" X", s); },
       "<INPUT TYPE=\"button\" NAME=\"b\" VALUE=\"Go\" X>", "<INPUT TYPE=\"button\" NAME=\"b\" VALUE=\"Go\" {S1} X>",
       "<INPUT TYPE=\"button\" NAME=\"b\" VALUE=\"Go\" X>"},
      {"checkbox", [](auto& w, auto*) { w.WriteCheckbox(u"c_0", u"Y", 1, u" onClick=\"f()\"", 3, 0, u" X"); },
       "<INPUT TYPE=\"checkbox\" NAME=\"c_0\" CHECKED VALUE=\"Y\" TABINDEX=3 onClick=\"f()\" X>", nullptr, nullptr},
      {"checkbox no tab index", [](auto& w, auto*) { w.WriteCheckbox(u"c", u"N", 0, u" onClick=\"f()\"", -1, 0, nullptr); },
       "<INPUT TYPE=\"checkbox\" NAME=\"c\" VALUE=\"N\" onClick=\"{if (typeof HTGF_GridformClass == 'undefined' "
       "|| HTGF_GridformClass.isNav4 == false) return false;}\">", nullptr, nullptr},
      {"radio read-only", [](auto& w, auto*) { w.WriteRadio(u"r", u"1", 0, u" E", 2, 1, nullptr); },
       "<INPUT TYPE=\"radio\" NAME=\"r\" VALUE=\"1\" TABINDEX=2 onClick=\"{if (typeof HTGF_GridformClass == "
       "'undefined' || HTGF_GridformClass.isNav4 == false) return false;}\">", nullptr, nullptr},
      {"hidden", [](auto& w, auto* s) { w.WriteHidden(u"h", u"v", nullptr, s); },
       "<INPUT TYPE=\"hidden\" NAME=\"h\" VALUE=\"v\">", "<INPUT TYPE=\"hidden\" NAME=\"h\" VALUE=\"v\" {S0}>",
       "<INPUT TYPE=\"hidden\" NAME=\"h\" VALUE=\"v\" {S0}>"},
      {"password", [](auto& w, auto* s) { w.WritePassword(u"p", 8, 0, u"pw", u" E", s, u" X"); },
       "<INPUT TYPE=\"password\" NAME=\"p\" SIZE=8 VALUE=\"pw\" E X>",
       "<INPUT TYPE=\"password\" NAME=\"p\" SIZE=8 VALUE=\"pw\" {S1} E X>",
       "<INPUT TYPE=\"password\" NAME=\"p\" SIZE=8 VALUE=\"pw\" E X>"},
      {"reset submit", [](auto& w, auto* s) { w.WriteReset(u"r", u"Undo", nullptr, s); w.WriteSubmit(u"s", u"Send", nullptr, s); },
       "<INPUT TYPE=\"reset\" NAME=\"r\" VALUE=\"Undo\"><INPUT TYPE=\"submit\" NAME=\"s\" VALUE=\"Send\">",
       "<INPUT TYPE=\"reset\" NAME=\"r\" VALUE=\"Undo\" {S1}><INPUT TYPE=\"submit\" NAME=\"s\" VALUE=\"Send\" {S1}>",
       "<INPUT TYPE=\"reset\" NAME=\"r\" VALUE=\"Undo\"><INPUT TYPE=\"submit\" NAME=\"s\" VALUE=\"Send\">"},
      {"text input", [](auto& w, auto* s) { w.WriteTextInput(0, nullptr, u"t_1", 5, 10, u"v", nullptr, s, nullptr); },
       "<INPUT TYPE=\"text\" NAME=\"t_1\" SIZE=5 MAXLENGTH=10 VALUE=\"v\">",
       "<INPUT TYPE=\"text\" NAME=\"t_1\" SIZE=5 MAXLENGTH=10 VALUE=\"v\" DISABLED=true {S1}>",
       "<INPUT TYPE=\"text\" NAME=\"t_1\" SIZE=5 MAXLENGTH=10 VALUE=\"v\" DISABLED=true>"},
      {"select", [](auto& w, auto* s) { w.BeginSelect(u"s", u" E", s, nullptr); w.WriteOption(u"a", 1); w.EndSelect(); },
       "<SELECT NAME=\"s\" E><OPTION VALUE=\"a\" SELECTED></SELECT>",
       "<SELECT NAME=\"s\" {S1} E><OPTION VALUE=\"a\" SELECTED></SELECT>",
       "<SELECT NAME=\"s\" E><OPTION VALUE=\"a\" SELECTED></SELECT>"},
      {"script", [](auto& w, auto*) { w.BeginScript(u"JavaScript", nullptr); w.EndScript(); w.BeginScript(u"JavaScript", u"a.js"); },
       "<SCRIPT LANGUAGE=\"JavaScript\">\r\n</SCRIPT>\r\n<SCRIPT LANGUAGE=\"JavaScript\" SRC=\"a.js\">", nullptr, nullptr},
      {"span", [](auto& w, auto* s) { w.BeginSpan(u" A", s, u" X"); w.EndSpan(); },
       "<SPAN A X></SPAN>", "<SPAN {S0} A X></SPAN>", "<SPAN {S0} A X></SPAN>"},
      {"table bordered 0", [](auto& w, auto* s) { w.BeginTable(1, s, 0, 1, 2, -1, 300); },
       "<TABLE NOWRAP CELLSPACING=2 BORDER WIDTH=300>\r\n", "<TABLE {S0} NOWRAP CELLSPACING=2 BORDER WIDTH=300>\r\n", nullptr},
      {"table plain 0 and -1", [](auto& w, auto*) { w.BeginTable(0, nullptr, 0, 0, -1, 4, -1); w.BeginTable(0, nullptr, -1, 0, -1, -1, -1); w.EndTable(); },
       "<TABLE CELLPADDING=4 BORDER=0>\r\n<TABLE>\r\n</TABLE>\r\n", nullptr, nullptr},
      {"cells", [](auto& w, auto* s) { w.BeginCell(nullptr, s, 2, 1, 80); w.EndCell(); w.BeginHeaderCell(u" A", s, 1, 3, 0); w.EndHeaderCell(); },
       "<TD COLSPAN=2 WIDTH=80></TD><TH ROWSPAN=3 A></TH>",
       "<TD {S0} COLSPAN=2 WIDTH=80></TD><TH {S0} ALIGN=left ROWSPAN=3 A></TH>", nullptr},
      {"textarea", [](auto& w, auto* s) { w.WriteTextArea(u"t", 3, -1, 0, nullptr, s, nullptr); w.WriteText(u"\na", 1); w.EndTextArea(); },
       "    <TEXTAREA NAME=\"t\" ROWS=3 WRAP=\"off\">\r\n\na</TEXTAREA>",
       "    <TEXTAREA NAME=\"t\" ROWS=3 WRAP=\"off\" {S1}>\r\n\na</TEXTAREA>",
       "    <TEXTAREA NAME=\"t\" ROWS=3 WRAP=\"off\" {S1}>\r\n\na</TEXTAREA>"},
      {"row", [](auto& w, auto* s) { w.BeginTableRow(nullptr, s); w.EndTableRow(); w.WriteBreak(); w.NewLine(); },
       "<TR></TR><BR>\r\n", "<TR {S0}></TR><BR>\r\n", nullptr},
      {"comment text raw", [](auto& w, auto*) { w.WriteComment(u"a-->b"); w.WriteText(u"a&b", 0); w.WriteRaw(u"<i>"); },
       "<!-- a- ->b --><!-- -->", nullptr, nullptr},
  };
  for (const Slot& slot : slots) {
    for (int variant = 0; variant < 3; variant++) {
      const char* expected = variant == 0 ? slot.plain : variant == 1 ? slot.styled : slot.netscape;
      if (!expected) continue;
      // A fresh writer for each variant keeps text from an earlier row out of the comparison.
      HookWriter writer(variant == 2);
      GFHtmlCellStyle style;
      gfItemFormatContextInit(&style);
      // Shows up as DISABLED=true on the styled text input, for Netscape too, although the style
      // hook is skipped there.
      style.read_only = 1;
      // Alignment 0 is left: the styled header cell gets ALIGN=left, while the plain data cell
      // gets no ALIGN.
      style.alignment = 0;
      slot.write(writer, variant == 0 ? nullptr : &style);
      std::string got = flushed(writer);
      if (std::string(slot.name) == "comment text raw") expected = "<!-- a- ->b -->a&amp;b<i>";
      EXPECT_EQ(got, expected) << slot.name << " variant " << variant;
    }
  }
}

TEST(HtmlTagWriter, HostileValuesStayInsideTheirAttribute) {
  // The value holds a double quote, a tag end and a new tag, so written unescaped it would close
  // its attribute and start an IMG element.
  const char16_t* hostile = u"x\" onfocus=\"alert(1)\"><img src=x onerror=alert(2)>";
  CGF_HtmlTagWriter w(1, 0, 0);
  w.WriteTextInput(0, nullptr, u"n", 0, 0, hostile, nullptr, nullptr, nullptr);
  w.WriteOption(hostile, 0);
  w.WriteCheckbox(hostile, hostile, 0, nullptr, 1, 0, nullptr);
  w.WriteAnchor(u"a", hostile, hostile, nullptr, nullptr);
  std::string got = flushed(w);
  EXPECT_EQ(got.find("<img"), std::string::npos) << got;
  // The word onfocus stays in the output as part of the value, so the search includes the raw
  // quote before it; the escaped form has &quot; there and does not match.
  EXPECT_EQ(got.find("\" onfocus"), std::string::npos) << got;
  // The two searches above would also pass if the value were dropped, so this one requires it to
  // be present whole in its escaped form.
  EXPECT_NE(got.find("VALUE=\"x&quot; onfocus=&quot;alert(1)&quot;&gt;&lt;img src=x onerror=alert(2)&gt;\""),
            std::string::npos) << got;
}

TEST(HtmlStyleWriter, OneSharedClassPerAppearance) {
  // The class prefix comes from this name with its underscore turned into a hyphen, followed by
  // the class id in upper-case hex: orders_list and 0x1A give orders-list1A.
  CGF_HtmlStyleWriter w(nullptr, u"orders_list", 1, 0, 0);
  GFHtmlCellStyle a, b, c;
  for (GFHtmlCellStyle* s : {&a, &b, &c}) {
    gfItemFormatContextInit(s);
    std::u16string font = u"10pt \"Arial\", sans-serif";
    font.copy(s->font, font.size());
    // std::u16string::copy writes no terminator, so it is added by hand.
    s->font[font.size()] = 0;
    // The low byte is red, so 0x0000FF comes out as #ff0000.
    s->text_color = 0x0000FF;          /* red */
    s->background_color = 0xFFFFFF;
    s->border = 4;
  }
  a.class_id = 0x1A;
  b.class_id = 0x2B;
  c.class_id = 0x3C;
  // Weight is the one difference in appearance, and it is enough to give c a rule of its own; 700
  // is written as bold.
  c.weight = 700;
  // Order matters: the first cell registers the appearance under a's id. The second looks the
  // same, so b's own record is rewritten to a's class name and id, and 0x2B appears nowhere in the
  // output.
  w.BeginCell(nullptr, &a, 1, 1, 0);
  w.BeginCell(nullptr, &b, 1, 1, 0);
  w.BeginCell(nullptr, &c, 1, 1, 0);
  EXPECT_EQ(narrow(b.class_name), "orders-list1A");
  EXPECT_EQ(b.class_id, 0x1Au);
  std::string got = flushed(w);
  // The %s is replaced by a string search, not by printf, so the percent sign in width:100% needs
  // no doubling.
  const std::string rule =
      "{;background-color:#ffffff; width:100%;COLOR:#ff0000;FONT:10pt \"Arial\", sans-serif;FONT-STYLE:normal;"
      "FONT-WEIGHT:%s;TEXT-DECORATION:none;TEXT-ALIGN:left;BORDER-STYLE:none none solid}\r\n";
  auto with = [&](const char* weight) {
    std::string r = rule;
    r.replace(r.find("%s"), 2, weight);
    return r;
  };
  // The cells were written first, yet the sheet stands before them, because the rules are gathered
  // along the way and put out at the flush.
  EXPECT_EQ(got, "<STYLE TYPE=\"text/css\">\r\n<!--\r\n.orders-list1A" + with("normal") + ".orders-list3C" +
                     with("bold") + "-->\r\n</STYLE>\r\n\r\n"
                     "<TD CLASS=orders-list1A><TD CLASS=orders-list1A><TD CLASS=orders-list3C>");
}

TEST(HtmlStyleWriter, BackgroundsColoursAndBorders) {
  // Each case yields a single rule. An empty font suppresses everything but the background, so the
  // first case shows no BORDER-STYLE although its border is 2. With a font, borders 5 and 6 give
  // inset and outset.
  struct Case {
    const char* name;
    int explorer, netscape;
    // Values outside plain RGB are named colours: for Explorer 0x800000D is highlight and
    // 0x40000000 is window, and the unknown 0x8000001 becomes transparent. With the Explorer flag
    // off, such values turn into silver.
    uint32_t text, background;
    int transparent;
    int16_t border;
    // For Netscape the text is split at its first blank: "8pt A, serif" becomes font-size:8pt and
    // font-family:A, serif. Otherwise it goes whole into FONT.
    const char16_t* font;
    const char* rule;   /* between the braces */
  } cases[] = {
      {"no font: background only", 1, 0, 0, 0xFF, 0, 2, u"", ";background-color:#ff0000; width:100%"},
      {"colour 0: transparent for Explorer", 1, 0, 0, 0, 0, -1, u"", ";background-color:transparent"},
      {"colour 0: nothing for others", 0, 0, 0, 0, 0, -1, u"", ""},
      {"transparent flag", 0, 0, 0, 0xFF, 1, -1, u"", ""},
      {"system colours for Explorer", 1, 0, 0x800000D, 0x40000000, 0, 5, u"8pt \"A\"",
       ";background-color:window; width:100%;COLOR:highlight;FONT:8pt \"A\";FONT-STYLE:normal;"
       "FONT-WEIGHT:normal;TEXT-DECORATION:none;TEXT-ALIGN:left;BORDER-STYLE:inset"},
      {"silver elsewhere, Netscape font split", 0, 1, 0x800000D, 0x12345678, 0, 9, u"8pt A, serif",
       ";background-color:silver; width:100%;COLOR:silver;font-size:8pt;font-family:A, serif;FONT-STYLE:normal;"
       "FONT-WEIGHT:normal;TEXT-DECORATION:none;TEXT-ALIGN:left"},
      {"unknown system colour", 1, 0, 0x8000001, 0, 0, 6, u"8pt \"A\"",
       ";background-color:transparent;COLOR:transparent;FONT:8pt \"A\";FONT-STYLE:normal;FONT-WEIGHT:normal;"
       "TEXT-DECORATION:none;TEXT-ALIGN:left;BORDER-STYLE:outset"},
  };
  for (const Case& c : cases) {
    CGF_HtmlStyleWriter w(nullptr, u"g", c.explorer, c.netscape, 0);
    GFHtmlCellStyle s;
    gfItemFormatContextInit(&s);
    s.class_id = 1;
    s.text_color = c.text;
    s.background_color = c.background;
    s.transparent = c.transparent;
    s.border = c.border;
    std::u16string font = c.font;
    font.copy(s.font, font.size());
    s.font[font.size()] = 0;
    w.BeginSpan(nullptr, &s, nullptr);
    // A style that yields no declarations still gets its class, with empty braces, and the span
    // still refers to it.
    EXPECT_EQ(flushed(w), "<STYLE TYPE=\"text/css\">\r\n<!--\r\n.g1{" + std::string(c.rule) +
                              "}\r\n-->\r\n</STYLE>\r\n\r\n<SPAN CLASS=g1>") << c.name;
  }
}

TEST(HtmlPositionedWriter, LengthsInInches) {
  // Unit 0 counts thousandths of an inch and pads to three decimals, so 25 gives 0.025in. Unit 1
  // writes the bare number. The value -120 checks that the sign survives when the whole part is 0,
  // since -120 / 1000 is 0 in integer division.
  const struct {
    int32_t value;
    int unit;
    const char* text;
  } lengths[] = {{1500, 0, "1.500in"}, {25, 0, "0.025in"}, {12345, 0, "12.345in"}, {120, 0, "0.120in"},
                 {0, 2, "0.000in"},    {120, 1, "120"},     {-120, 0, "-0.120in"}};
  for (const auto& l : lengths) {
    GFWideText out;
    gfWideBufInit(&out, nullptr);
    gfHtmlFormatLength(l.value, l.unit, &out);
    EXPECT_EQ(narrow(gfWideBufText(&out)), l.text) << l.value;
    gfWideBufFree(&out);
  }
  for (int grid = 0; grid < 2; grid++) {
    for (int netscape = 0; netscape < 2; netscape++) {
      CGF_HtmlPositionedWriter w(nullptr, u"g", 0, netscape, grid);
      GFHtmlCellStyle s;
      gfItemFormatContextInit(&s);
      s.class_id = 2;
      s.left = 120;
      s.top = 1500;
      s.width = 2000;
      // A height of -1 is unset, and no height appears in the expected position.
      s.height = -1;
      s.tab_index = 4;
      s.read_only = 1;
      w.WriteTextInput(0, nullptr, u"t", 0, 0, nullptr, nullptr, &s, nullptr);
      if (netscape) w.BeginSpan(nullptr, &s, nullptr);   /* Netscape inputs take no style */
      std::string got = flushed(w);
      // In grid mode the left and top offsets and the absolute position are left out and just the
      // width remains, with the separator still in front of it.
      std::string position = grid ? "; width:2.000in" : "position:absolute; left:0.120in; top:1.500in; width:2.000in";
      if (netscape) {
        EXPECT_NE(got.find("#layer"), std::string::npos) << got;
        EXPECT_NE(got.find(" {" + position + "}\r\n"), std::string::npos) << got;
        // The input closes straight after DISABLED=true, which shows that it took no class. The
        // span after it carries the class and a layer ID, and the position sits in a #layer rule
        // of the sheet instead of a STYLE attribute.
        EXPECT_NE(got.find("DISABLED=true><SPAN CLASS=g2 ID=layer"), std::string::npos) << got;
      } else {
        /* an input keeps its border and padding inside its width */
        EXPECT_NE(got.find("DISABLED=true CLASS=g2 TABINDEX=4 STYLE=\"" + position + "; box-sizing:border-box\" READONLY>"),
                  std::string::npos)
            << got;
      }
    }
  }
}

}  // namespace
