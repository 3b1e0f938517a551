/* form_page.cpp - writes the form of the form fixture (a column of every edit style, hostile
 * rows) as a UTF-8 page for the browser tests: html_form_page OUT.html [BROWSER-TEXT]. The
 * form comes from the real entry, settings, generator and writers, laid out by the flow
 * target. */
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

int main(int argc, char** argv) {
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
