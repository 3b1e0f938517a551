/* test_generator.cpp - the form entry and the generator through a flow target: each edit
 * style's control with its exact attributes, the "object_row" names, the row range, hostile
 * values kept inside their attributes and texts, the refusals (graph, bad object name, no
 * target), the font part and browser detection. */
#include <gtest/gtest.h>

#include <string>

#include "data/data.h"
#include "html/flow_target.h"
#include "html/form_fixture.h"
#include "html/html.h"
#include "model/codes.h"
#include "support/controls.h"
#include "support/text.h"

namespace {

struct FormGeneration : testing::Test {
  GFControl* control = nullptr;
  FlowTargetScope flow;

  void SetUp() override {
    control = compile_checked(kFormDefinition);
    ASSERT_NE(control, nullptr);
    control->flags_b |= GF_FB_QUIET;
    int32_t r = 0;
    for (const FormRow& row : form_rows()) {
      for (int c = 0; c < 8; c++) {
        if (c == 3) {
          int32_t rating = row.values[c][0] - u'0';
          ASSERT_EQ(gfRowStoreCopy(control, r, c + 1, &rating), 0);
        } else {
          ASSERT_EQ(gfRowStoreCopy(control, r, c + 1, row.values[c]), 0);
        }
      }
      r++;
    }
  }
  void TearDown() override { gfFreeControl(control); }

  std::string form(int32_t first = 0, int32_t last = 0, int* answer = nullptr) {
    GFWideText page;
    gfWideBufInit(&page, nullptr);
    int got = gfHtmlGenerateForm(control, u"/post", first, last, 0, 0, nullptr, &page);
    if (answer) *answer = got;
    else EXPECT_EQ(got, 0);
    std::string out = narrow(gfWideBufText(&page));
    gfWideBufFree(&page);
    EXPECT_EQ(control->output, nullptr);   /* the HTML output is gone again */
    return out;
  }
};

bool has(const std::string& page, const std::string& piece) { return page.find(piece) != std::string::npos; }
size_t count(const std::string& page, const std::string& piece) {
  size_t n = 0;
  for (size_t at = page.find(piece); at != std::string::npos; at = page.find(piece, at + 1)) n++;
  return n;
}

TEST_F(FormGeneration, EachEditStyleGivesItsControl) {
  std::string page = form();
  /* A current browser is family Netscape, version 5: style sheet on, disabled inputs shown. */
  const char* pieces[] = {
      "<FORM  NAME=\"\" METHOD=\"POST\" ACTION=\"/post\">",
      "Customers &amp; more",
      "<INPUT TYPE=\"text\" NAME=\"name_0\" SIZE=18 MAXLENGTH=80 VALUE=\"x&quot; onfocus=&quot;window.pwned=1&quot; y=&quot;\"",
      "<SELECT NAME=\"state_0\"",
      "<OPTION VALUE=\"BY\">Bavaria\r\n<OPTION VALUE=\"SN\" SELECTED>Saxony\r\n</SELECT>",
      "<OPTION VALUE=\"BY\">Bavaria\r\n<OPTION VALUE=\"SN\">Saxony\r\n<OPTION VALUE=\"XX\" SELECTED>XX</SELECT>",
      "<INPUT TYPE=\"checkbox\" NAME=\"active_0\" CHECKED VALUE=\"Y\" TABINDEX=",
      "<INPUT TYPE=\"checkbox\" NAME=\"active_1\" VALUE=\"Y\" TABINDEX=",
      "Active\r\n",
      "<INPUT TYPE=\"radio\" NAME=\"rating_0\" CHECKED VALUE=\"2\" TABINDEX=",
      "<INPUT TYPE=\"password\" NAME=\"pw_0\" SIZE=9 VALUE=\"s3cr&#39;et\"",
      "    <TEXTAREA NAME=\"notes_0\" ROWS=4 WRAP CLASS=",
      ">\r\nline one\nline two &lt;b&gt;&amp;amp;&lt;/b&gt;</TEXTAREA>",
      ">\r\n\nstarts with a break</TEXTAREA>",
      "<INPUT TYPE=\"text\" NAME=\"phone_0\" SIZE=9 VALUE=\"555-1234\"",
      "<INPUT TYPE=\"text\" NAME=\"fixed_0\" SIZE=9 VALUE=\"&lt;/SCRIPT&gt;&lt;script&gt;window.pwned=2&lt;/script&gt;\" DISABLED=true",
      "<INPUT TYPE=\"submit\" NAME=\"b_send\" VALUE=\"Send\"",
      "</FORM>",
  };
  for (const char* piece : pieces) EXPECT_TRUE(has(page, piece)) << piece << "\n" << page;
  /* Radio buttons two across: a break before the third and the fifth value, per row. */
  EXPECT_EQ(count(page, "TYPE=\"radio\" NAME=\"rating_1\""), 5u);
  EXPECT_EQ(count(page, "<BR>\r\n<INPUT TYPE=\"radio\" NAME=\"rating_0\""), 2u);
  EXPECT_TRUE(has(page, "NAME=\"rating_1\" CHECKED VALUE=\"5\""));
  /* No hostile value made markup of its own. */
  EXPECT_FALSE(has(page, "<img")) << page;
  EXPECT_FALSE(has(page, "<script")) << page;
  EXPECT_FALSE(has(page, "<b>")) << page;
  EXPECT_FALSE(has(page, "\" onfocus")) << page;
  /* One class per distinct appearance, whatever the rows. */
  std::string sheet = page.substr(0, page.find("</STYLE>"));
  EXPECT_EQ(count(sheet, "{"), count(sheet, "}"));
  std::string twice = form(1, 2);
  EXPECT_EQ(count(twice.substr(0, twice.find("</STYLE>")), "{"), count(sheet, "{") );
}

TEST_F(FormGeneration, RowRangeIsClampedAndNamesCarryTheRow) {
  const struct {
    int32_t first, last;
    bool row0, row1;
  } cases[] = {{0, 0, true, true}, {2, 0, false, true}, {1, 1, true, false}, {5, 9, false, false},
               {2, 1, false, false}, {-3, 7, true, true}};
  for (const auto& c : cases) {
    std::string page = form(c.first, c.last);
    EXPECT_EQ(has(page, "NAME=\"name_0\""), c.row0) << c.first << ":" << c.last;
    EXPECT_EQ(has(page, "NAME=\"name_1\""), c.row1) << c.first << ":" << c.last;
    /* The summary (with its button, named without a row) comes once the range reaches the end. */
    EXPECT_EQ(has(page, "NAME=\"b_send\""), c.row1 || c.first > 2) << c.first << ":" << c.last;
  }
}

TEST_F(FormGeneration, Refusals) {
  int answer = 0;
  /* An object name that is not an identifier would reach every generated name; one that names
   * a global of the window or of the runtime would replace it. */
  GFWideText page;
  gfWideBufInit(&page, nullptr);
  const struct {
    const char* name;
    int answer;
  } names[] = {{"x onclick=y", -5}, {"location", -5}, {"document", -5}, {"GF_Round", -5}, {"HTGF_RowClass", -5},
               {"var", -5}, {"Location", 0}, {"orders", 0}};
  for (const auto& n : names) {
    std::u16string text = u"release 9; gridform(units=1) detail(height=20) table(column=(type=char(5) name=a dbname=\"a\"))\n"
                          u"htmlgen(objectname=\"" + widen(n.name) + u"\")\n"
                          u"column(band=detail id=1 name=a x=\"1\" y=\"1\" width=\"50\" height=\"18\")";
    GFControl* named = compile_checked(text.c_str());
    ASSERT_NE(named, nullptr) << n.name;
    page.length = 0;
    EXPECT_EQ(gfHtmlGenerateForm(named, nullptr, 0, 0, 0, 0, nullptr, &page), n.answer) << n.name;
    if (n.answer != 0) {
      EXPECT_EQ(page.length, 0) << n.name;
    }
    gfFreeControl(named);
  }
  gfWideBufFree(&page);
  /* No target for the layout: nothing is written. */
  GFHtmlTargetMaker flow_maker =
      gfHtmlSetTargetMaker([](GFHtmlSettings*, int, int) -> CGF_HtmlGenerator* { return nullptr; });
  form(0, 0, &answer);
  EXPECT_EQ(answer, -5);
  gfHtmlSetTargetMaker(flow_maker);
  /* A graph is refused before anything changes. */
  control->processing = GF_STYLE_GRAPH;
  uint32_t state = control->state;
  std::string none = form(0, 0, &answer);
  EXPECT_EQ(answer, -5);
  EXPECT_EQ(control->state, state);
  EXPECT_EQ(none, "");
  control->processing = GF_STYLE_FORM;
  /* The export: a handle that is no window. */
  WCHAR *text = (WCHAR*)1, *style = (WCHAR*)1;
  EXPECT_EQ(gfGenerateHTMLForm(nullptr, &text, &style, nullptr, 0, 0, 0, 0, 0), -5);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(style, nullptr);
  EXPECT_EQ(gfGenJSFile(), 0);
}

TEST(HtmlLinks, ArgumentsEncodedAndScriptSchemesDropped) {
  FlowTargetScope flow;
  GFControl* control = compile_checked(
      u"release 9; gridform(units=1) detail(height=60)\n"
      u"table(column=(type=char(40) name=a dbname=\"a\"))\n"
      u"column(band=detail id=1 name=a x=\"1\" y=\"1\" width=\"50\" height=\"18\" protect=\"1\"\n"
      u" html.link=\"show.asp\" html.linkargs=\"k=~\"a~\"\" html.linktarget=\"_top\")\n"
      u"text(band=detail name=t text=\"go\" x=\"1\" y=\"20\" width=\"50\" height=\"18\" html.link=\" JavaScript:alert(1)\")\n"
      u"text(band=detail name=u text=\"<b>raw</b>\" x=\"1\" y=\"40\" width=\"50\" height=\"18\" html.valueishtml=\"yes\")");
  ASSERT_NE(control, nullptr);
  ASSERT_EQ(gfRowStoreCopy(control, 0, 1, u"a&b c/\"d\""), 0);
  GFWideText page;
  gfWideBufInit(&page, nullptr);
  ASSERT_EQ(gfHtmlGenerateForm(control, nullptr, 0, 0, 0, 0, u"", &page), 0);
  std::string got = narrow(gfWideBufText(&page));
  /* The value URL-encoded, then the whole URL attribute-escaped. */
  EXPECT_TRUE(has(got, "<A HREF=\"show.asp?k=a%26b%20c%2F%22d%22\" NAME=\"a_0\" TARGET= \"_top\">a&amp;b c/&quot;d&quot;</A>"))
      << got;
  EXPECT_FALSE(has(got, "JavaScript")) << got;
  EXPECT_TRUE(has(got, "<SPAN>go</SPAN>")) << got;
  EXPECT_TRUE(has(got, "<b>raw</b>")) << "the author's HTML stays raw\n" << got;
  /* the form's action follows the same rule */
  page.length = 0;
  ASSERT_EQ(gfHtmlGenerateForm(control, u" JavaScript:alert(2)", 0, 0, 0, 0, u"", &page), 0);
  got = narrow(gfWideBufText(&page));
  EXPECT_TRUE(has(got, "<FORM")) << got;
  EXPECT_FALSE(has(got, "alert(2)")) << got;
  gfWideBufFree(&page);
  gfFreeControl(control);
}

/* The body of control's page as gfGenerateHtmlPage writes it, in the control's heap (freed with
 * the control); empty when no page was made. */
std::string page_body(GFControl* control) {
  WCHAR *head = nullptr, *body = nullptr;
  int32_t head_capacity = 0, head_length = 0, body_capacity = 0, body_length = 0;
  int answer = gfGenerateHtmlPage(control, 0, 0, control->heap, control->group, &head, &head_capacity, &head_length,
                                  &body, &body_capacity, &body_length);
  return answer == 0 && body ? narrow(body) : "";
}

/* Pictures of buttons on a live page: joined to the resource base as script files are (a
 * name stays below the base), an absolute URL as it stands. */
TEST(HtmlButtons, PicturesJoinTheResourceBase) {
  GFControl* control = compile_checked(
      u"release 9; gridform(units=1 htmlgf=yes) detail(height=20) footer(height=30)\n"
      u"htmlgen(resourcebase=\"http://cdn.example/img\")\n"
      u"table(column=(type=char(5) name=a dbname=\"a\"))\n"
      u"column(band=detail id=1 name=a x=\"1\" y=\"1\" width=\"50\" height=\"18\" tabsequence=10)\n"
      u"button(band=footer name=save text=\"Save\" action=\"13\" defaultpicture=yes x=\"1\" y=\"1\" width=\"40\" height=\"20\")\n"
      u"button(band=footer name=next text=\"Next\" action=\"4\" filename=\"http://other.example/next.gif\" x=\"45\""
      u" y=\"1\" width=\"40\" height=\"20\")\n"
      u"button(band=footer name=bad text=\"Bad\" action=\"5\" filename=\" javascript:alert(1)\" x=\"90\" y=\"1\""
      u" width=\"40\" height=\"20\")\n");
  ASSERT_NE(control, nullptr);
  ASSERT_EQ(gfRowStoreCopy(control, 0, 1, u"x"), 0);
  std::string page = page_body(control);
  EXPECT_TRUE(has(page, "\"http://cdn.example/img/Update.gif\"")) << page;
  EXPECT_TRUE(has(page, "\"http://other.example/next.gif\"")) << page;
  EXPECT_FALSE(has(page, "imghttp")) << page;
  EXPECT_FALSE(has(page, "SRC=\"javascript:") || has(page, "SRC=\" javascript:")) << page;
  EXPECT_TRUE(has(page, "NAME=\"bad\"")) << "the button without its picture\n" << page;
  gfFreeControl(control);
}

/* The positioned page takes room for its bands in inches, as its positions are written, for
 * a Gridform in pixels and one in thousandths of an inch alike. */
TEST(HtmlPositioned, OuterSpanHasInchesInEveryUnit) {
  for (const char* units : {"1", "2"}) {
    std::u16string text = u"release 9; gridform(units=" + widen(units) + u") detail(height=20)\n"
                          u"htmlgen(htmlversion=\"4.0\")\n"
                          u"table(column=(type=char(5) name=a dbname=\"a\"))\n"
                          u"column(band=detail id=1 name=a x=\"1\" y=\"1\" width=\"50\" height=\"18\")\n";
    GFControl* control = compile_checked(text.c_str());
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(gfRowStoreCopy(control, 0, 1, u"x"), 0);
    std::string page = page_body(control);
    size_t at = page.find("display:inline-block; height:");
    ASSERT_NE(at, std::string::npos) << units << "\n" << page;
    std::string style = page.substr(at, page.find('"', at) - at);
    /* "...; height:0.208in; width:0.531in;background-color:..." or to the end */
    std::string height = style.substr(style.find("height:") + 7);
    height = height.substr(0, height.find(';'));
    size_t w = style.find("width:");
    ASSERT_NE(w, std::string::npos) << style;
    std::string width = style.substr(w + 6);
    width = width.substr(0, width.find(';'));
    EXPECT_TRUE(height.size() > 2 && height.substr(height.size() - 2) == "in") << units << ": " << style;
    EXPECT_TRUE(width.size() > 2 && width.substr(width.size() - 2) == "in") << units << ": " << style;
    gfFreeControl(control);
  }
}

TEST(HtmlBrowserDetection, UserAgents) {
  const struct {
    const char16_t* agent;
    int layers;
    int explorer, netscape, opera, version, css, script, js40, positioned;
  } cases[] = {
      {u"Mozilla/4.0 (compatible; MSIE 5.01; Windows CE)", 0, 1, 0, 0, 5, 1, 1, 1, 1},
      {u"Mozilla/4.0 (compatible; MSIE 3.02; Windows CE)", 0, 1, 0, 0, 3, 1, 1, 0, 0},
      {u"Mozilla/2.0 (compatible; MSIE 2.0)", 0, 1, 0, 0, 2, 0, 0, 0, 0},
      {u"Mozilla/4.76 [en] (X11; U)", 0, 0, 1, 0, 4, 1, 1, 1, 0},
      {u"Mozilla/4.76 [en] (X11; U)", 1, 0, 1, 0, 4, 1, 1, 1, 1},
      {u"Mozilla/3.01 (X11)", 0, 0, 1, 0, 3, 0, 1, 0, 0},
      {u"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0", 0, 0, 1, 0, 5, 1, 1, 1, 0},
      {u"Mozilla/4.0 (compatible; Opera 6.0; Linux)", 0, 0, 0, 1, 6, 0, 1, 0, 0},
      {u"Opera/9.80 (X11)", 0, 0, 0, 0, 0, 7, 7, 7, 7},
      {u"Mozilla/4.0 (compatible; Konqueror/3)", 0, 0, 0, 0, 0, 7, 7, 7, 7},
  };
  for (const auto& c : cases) {
    GFHtmlSettings s{};
    s.browser = c.agent;
    s.netscapeLayers = c.layers;
    s.generateCSS = s.generateJavaScript = s.javaScript40 = s.positioned = 7;   /* as built, untouched */
    gfHtmlDetectBrowser(&s);
    std::string name = narrow(c.agent);
    EXPECT_EQ(s.isExplorer, c.explorer) << name;
    EXPECT_EQ(s.isNetscape, c.netscape) << name;
    EXPECT_EQ(s.isOpera, c.opera) << name;
    EXPECT_EQ(s.browserVersion, c.version) << name;
    EXPECT_EQ(s.generateCSS, c.css) << name;
    EXPECT_EQ(s.generateJavaScript, c.script) << name;
    EXPECT_EQ(s.javaScript40, c.js40) << name;
    EXPECT_EQ(s.positioned, c.positioned) << name;
  }
}

TEST(HtmlLabels, AmpersandsAndBlanks) {
  const struct {
    const char16_t* in;
    std::u16string out;
  } labels[] = {{u"Save && Close", u"Save & Close"}, {u"&Save", u"Save"}, {u"a&nbsp;b", u"a\u00a0b"}, {u"&", u""}};
  for (const auto& l : labels) {
    GFWideText out;
    gfWideBufInit(&out, nullptr);
    gfHtmlLabelText(&out, l.in);
    EXPECT_EQ(std::u16string(gfWideBufText(&out)), l.out) << narrow(l.in);
    gfWideBufFree(&out);
  }
  GFWideText out;
  gfWideBufInit(&out, nullptr);
  gfHtmlNbspText(&out, u"a b c", 3);
  EXPECT_EQ(std::u16string(gfWideBufText(&out)), u"a\u00a0b");
  gfWideBufFree(&out);
}

}  // namespace
