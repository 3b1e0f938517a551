/* expr_page.cpp - the browser side of the expression test: writes a page that carries the
 * client runtime, the fixture's rows and the functions of the cases marked for the browser,
 * and the engine's answers beside it: html_expr_page OUT.html OUT.txt. Each answer line is
 * "case row text" (expr_fixture.h). */
#include <cstdio>
#include <fstream>

#include "html/expr_fixture.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: html_expr_page OUT.html OUT.txt\n");
    return 2;
  }
  GFControl* control = expr_control();
  if (!control) {
    std::fprintf(stderr, "html_expr_page: the definition does not compile\n");
    return 1;
  }
  std::vector<ExprCase> cases = expr_cases();
  std::vector<GFAttrValue*> roots = expr_roots(control, cases);
  std::vector<bool> selected;
  for (const ExprCase& c : cases) selected.push_back(c.browser);
  std::vector<bool> translated;
  std::string script = expr_script(control, cases, roots, selected, &translated);
  int answer = 0;
  {
    std::ofstream page(argv[1], std::ios::binary);
    /* the script is written as the generator writes scripts: no "</" can end it early */
    page << "<!DOCTYPE html>\r\n<HTML><HEAD><META CHARSET=\"utf-8\"><TITLE>expressions</TITLE></HEAD><BODY>\r\n"
         << "<SCRIPT>\r\n" << script << "</SCRIPT>\r\n</BODY></HTML>\r\n";
    std::ofstream expected(argv[2], std::ios::binary);
    int32_t rows = control->table->buffers[GF_PRIMARY].count;
    for (size_t i = 0; i < cases.size(); i++) {
      if (!translated[i]) continue;
      for (int32_t r = 0; r < rows; r++) expected << i << " " << r << " " << expr_engine_value(control, roots[i], r) << "\n";
    }
    if (!page || !expected) answer = 1;
  }
  for (GFAttrValue* root : roots) gfExprFree(control, root);
  gfFreeControl(control);
  return answer;
}
