/* form_page.cpp - writes pages for the browser tests as UTF-8 documents:
 *   html_form_page OUT.html [BROWSER-TEXT]  the form of the form fixture (a column of every
 *       edit style, hostile rows), from the real entry, settings, generator and writers, laid
 *       out by the flow target;
 *   html_form_page --page OUT.html  the page (DATA.HTML, the table target) of a Gridform whose
 *       cells, inputs, options, check box, radio buttons and link carry hostile values. */
#include <cstdio>
#include <fstream>
#include <string>

#include "data/data.h"
#include "html/flow_target.h"
#include "html/form_fixture.h"
#include "html/html.h"
#include "model/codes.h"
#include "support/text.h"
#include "syntax/syntax.h"

/* Hostile values where a page writes them: the data of a read-only cell with a link that
 * carries it, an input, the texts and values of options, a check box and radio buttons. A
 * code table's entries end at "/", so its texts hold none; the texts of a check box and of
 * radio buttons are labels ("&&" shows "&"). */
const char16_t* const kHostilePage =
    u"release 9;\n"
    u"gridform(units=1 processing=0)\n"
    u"header(height=0)\ndetail(height=150)\nsummary(height=0)\nfooter(height=0)\n"
    u"table(column=(type=char(80) name=shown dbname=\"shown\")\n"
    u" column=(type=char(80) name=typed dbname=\"typed\")\n"
    u" column=(type=char(40) name=pick dbname=\"pick\""
    u" values=\"A &amp; B\t<b>/Say ~\"hi~\"\t~\"><img src=x onerror=window.pwned=4>/\")\n"
    u" column=(type=char(40) name=tick dbname=\"tick\")\n"
    u" column=(type=long name=rate dbname=\"rate\" values=\"<i>Top && ~\"q~\"\t1/Gr\u00fc\u00dfe \u20ac\t2/\"))\n"
    u"column(band=detail id=1 name=shown x=\"1\" y=\"1\" width=\"300\" height=\"20\" protect=\"1\""
    u" html.link=\"show.asp\" html.linkargs=\"k=~\"shown~\"\" font.height=\"-10\")\n"
    u"column(band=detail id=2 name=typed x=\"1\" y=\"30\" width=\"300\" height=\"20\" edit.limit=80"
    u" tabsequence=10 font.height=\"-10\")\n"
    u"column(band=detail id=3 name=pick x=\"1\" y=\"60\" width=\"300\" height=\"20\" ddlb.limit=40"
    u" tabsequence=20 font.height=\"-10\")\n"
    u"column(band=detail id=4 name=tick x=\"1\" y=\"90\" width=\"300\" height=\"20\""
    u" checkbox.text=\"<b>On</b> && ~\"x~\"\" checkbox.on=\"~\"><img src=x onerror=window.pwned=5>\""
    u" checkbox.off=\"N\" tabsequence=30 font.height=\"-10\")\n"
    u"column(band=detail id=5 name=rate x=\"1\" y=\"120\" width=\"300\" height=\"20\""
    u" radiobuttons.columns=2 tabsequence=40 font.height=\"-10\")\n";

/* shown, typed, pick, tick, rate (a digit) per row. */
const char16_t* const kHostileRows[][5] = {
    {u"\"><img src=x onerror=\"window.pwned=3\">", u"x\" onfocus=\"window.pwned=1\" y=\"",
     u"\"><img src=x onerror=window.pwned=4>", u"\"><img src=x onerror=window.pwned=5>", u"1"},
    {u"</SCRIPT><script>window.pwned=2</script>", u"line\r\nbreak &amp; <b>Gr\u00fc\u00dfe</b>", u"<b>", u"N",
     u"2"},
};

static int write_page(const char* out_path) {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(kHostilePage, error, nullptr);
  if (!control) {
    std::fprintf(stderr, "html_form_page: %s\n", narrow(error).c_str());
    return 1;
  }
  control->flags_b |= GF_FB_QUIET;
  int32_t r = 0;
  for (const auto& row : kHostileRows) {
    for (int c = 0; c < 5; c++) {
      int32_t rate = row[c][0] - u'0';
      const void* value = c == 4 ? (const void*)&rate : (const void*)row[c];
      if (gfRowStoreCopy(control, r, c + 1, value) != 0) return 1;
    }
    r++;
  }
  WCHAR *head = nullptr, *body = nullptr;
  int32_t hc = 0, hl = 0, bc = 0, bl = 0;
  int answer = gfGenerateHtmlPage(control, 0, 0, control->heap, 0, &head, &hc, &hl, &body, &bc, &bl);
  if (answer == 0 && !gfTextFailed(hc) && !gfTextFailed(bc)) {
    std::ofstream out(out_path, std::ios::binary);
    out << "<!DOCTYPE html>\r\n<HTML><HEAD><META CHARSET=\"utf-8\">" << narrow(std::u16string(head, (size_t)hl))
        << "</HEAD><BODY>\r\n" << narrow(std::u16string(body, (size_t)bl)) << "</BODY></HTML>\r\n";
    if (!out) answer = -1;
  } else {
    answer = -5;
  }
  if (head) vm_mem_free(control->heap, head);
  if (body) vm_mem_free(control->heap, body);
  gfFreeControl(control);
  if (answer != 0) std::fprintf(stderr, "html_form_page: the page was not made (%d)\n", answer);
  return answer == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--page") return write_page(argv[2]);
  if (argc < 2) {
    std::fprintf(stderr, "usage: html_form_page OUT.html\n");
    return 2;
  }
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(kFormDefinition, error, nullptr);
  if (!control) {
    std::fprintf(stderr, "html_form_page: %s\n", narrow(error).c_str());
    return 1;
  }
  control->flags_b |= GF_FB_QUIET;
  int32_t r = 0;
  for (const FormRow& row : form_rows()) {
    for (int c = 0; c < 8; c++) {
      int32_t rating = row.values[c][0] - u'0';
      const void* value = c == 3 ? (const void*)&rating : (const void*)row.values[c];
      if (gfRowStoreCopy(control, r, c + 1, value) != 0) return 1;
    }
    r++;
  }
  GFWideText page;
  gfWideBufInit(&page, nullptr);
  int answer;
  {
    FlowTargetScope flow;
    answer = gfHtmlGenerateForm(control, u"/post", 0, 0, 0, 0, argc > 2 ? widen(argv[2]).c_str() : nullptr, &page);
  }
  if (answer == 0) {
    std::ofstream out(argv[1], std::ios::binary);
    out << "<!DOCTYPE html>\r\n<HTML><HEAD><META CHARSET=\"utf-8\"><TITLE>form</TITLE></HEAD><BODY>\r\n"
        << narrow(gfWideBufText(&page)) << "</BODY></HTML>\r\n";
    if (!out) answer = -1;
  }
  gfWideBufFree(&page);
  gfFreeControl(control);
  if (answer != 0) std::fprintf(stderr, "html_form_page: the form was not made (%d)\n", answer);
  return answer == 0 ? 0 : 1;
}
