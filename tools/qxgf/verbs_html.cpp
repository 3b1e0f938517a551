/* verbs_html.cpp - qxgf html FILE [CONNECTION] [--arg VALUE ...] --out PAGE.html
 * [--browser TEXT]: the HTML page of the definition (retrieved first when a connection is
 * given) as a UTF-8 document: the engine's head part (title, style sheet) in HEAD and its body
 * in BODY. --browser sets the user-agent text the page is made for (htmlgen.browser). */
#include <cstdio>
#include <cstring>

#include "host.h"
#include "qxce.h"

int qxgf_html(int argc, char** argv) {
  if (argc < 3) return QXGF_USAGE;
  const char *out = nullptr, *browser = nullptr;
  std::vector<char*> rest(argv, argv + 3);
  for (int i = 3; i < argc; i++) {
    if (std::strcmp(argv[i], "--out") == 0) out = flag_operand(argc, argv, &i);
    else if (std::strcmp(argv[i], "--browser") == 0) browser = flag_operand(argc, argv, &i);
    else rest.push_back(argv[i]);
  }
  Connection db;
  std::vector<std::string> args;
  if (!usage_reason().empty() || !parse_options((int)rest.size(), rest.data(), &db, &args, nullptr) || !out)
    return QXGF_USAGE;
  HostEvents host;
  int status = 0;
  GFControl* control = open_control(argv[2], db, args, &host, &status, true);
  if (!control) return status;
  std::u16string head, body;
  int made = -5;
  if (browser) {
    std::u16string request = u"htmlgen.browser=\"";
    gfHostQuoteModifyValue(widen(browser), &request);
    request += u"\"";
    WCHAR* error = gfHostModify(control, request.c_str());
    bool refused = !error || *error;
    if (error && *error) std::fprintf(stderr, "qxgf: --browser: %s\n", to_utf8(error).c_str());
    if (error) gfHostFreeText(control, error);
    if (refused) {
      release_control(control, db);
      return 1;
    }
  }
  made = gfHostHtmlPage(control, &head, &body);
  release_control(control, db);
  if (made != 0) {
    std::fprintf(stderr, "qxgf: the page could not be made\n");
    return 1;
  }
  std::string page = "<!DOCTYPE html>\r\n<HTML>\r\n<HEAD>\r\n<META CHARSET=\"utf-8\">\r\n" + to_utf8(head.c_str()) +
                     "</HEAD>\r\n<BODY>\r\n" + to_utf8(body.c_str()) + "</BODY>\r\n</HTML>\r\n";
  QxOutput* file = qx_output_open(out, nullptr);
  if (file) qx_output_write(file, page.data(), page.size());
  if (file && qx_output_commit(file)) return 0;
  std::fprintf(stderr, "qxgf: cannot write %s\n", qx_output_error());
  return 1;
}
