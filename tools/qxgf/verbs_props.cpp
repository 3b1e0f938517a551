/* verbs_props.cpp - the verbs that read and change a definition's properties:
 *   qxgf describe FILE [CONNECTION [--arg VALUE ...]] REQUEST...
 *                       print the engine's answer to each Describe request
 *   qxgf modify FILE [CONNECTION [--arg VALUE ...]] STATEMENT... [--syntax] [--png OUT.png]
 *               [--describe REQUEST...]
 *                       run the statements as one Modify text, print its answer (empty on
 *                       success), then the definition after it, each Describe answer and
 *                       the picture */
#include <cstdio>

#include "host.h"

/* Prints the answer to each Describe request on its line; a failed item (ending in "!") or
 * running out of memory sets *status to 1. */
static void print_describe_answers(GFControl* control, const std::vector<std::string>& requests,
                                   int* status) {
  for (const std::string& request : requests) {
    WCHAR* answer = gfHostDescribe(control, widen(request).c_str());
    if (!answer) {
      std::fprintf(stderr, "qxgf: out of memory\n");
      *status = 1;
      return;
    }
    std::string utf8 = to_utf8(answer);
    std::printf("%s\n", utf8.c_str());
    if (!utf8.empty() && utf8.back() == '!') *status = 1;
    gfHostFreeText(control, answer);
  }
}

/* qxgf describe FILE [CONNECTION [--arg VALUE ...]] REQUEST...: compiles the definition
 * (and retrieves when a connection is given) and prints the answer to each request, one
 * after the other, each exactly as the engine gives it and followed by a line break. A
 * request whose answer ends in "!" (a failed item) makes the exit status 1. */
int qxgf_describe(int argc, char** argv) {
  if (argc < 4) return QXGF_USAGE;
  Connection db;
  std::vector<std::string> args, requests;
  for (int i = 3; i < argc; i++) {
    std::string word = argv[i];
    bool option = word == "--db" || word == "--dbms" || word == "--server" ||
                  word == "--database" || word == "--user" || word == "--dbparm" || word == "--arg";
    if (!option && word.compare(0, 2, "--") == 0) return unknown_word(argv[i]), QXGF_USAGE;
    if (!option) {
      requests.push_back(word);
      continue;
    }
    if (i + 1 >= argc) return usage_error(word + " needs a value"), QXGF_USAGE;
    std::string operand = argv[++i];
    if (word == "--db" || word == "--database") db.database = operand, db.given = true;
    else if (word == "--dbms") db.dbms = operand;
    else if (word == "--server") db.server = operand;
    else if (word == "--user") db.user = operand;
    else if (word == "--dbparm") db.dbparm = operand;
    else args.push_back(operand);
  }
  if (requests.empty()) return QXGF_USAGE;
  HostEvents host;
  int status = 0;
  GFControl* control = open_control(argv[2], db, args, &host, &status, false);
  if (!control) return status;
  print_describe_answers(control, requests, &status);
  release_control(control, db);
  return status;
}

/* Prints the control's syntax; false (after a message) when memory ran out. */
static bool print_syntax(GFControl* control) {
  VM_HEAP heap = vm_heap_create(0);
  WCHAR* text = nullptr;
  bool ok = heap && gfHostSyntax(control, heap, &text) == 0;
  if (ok) {
    std::string utf8 = to_utf8(text ? text : u"");
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  } else {
    std::fprintf(stderr, "qxgf: out of memory\n");
  }
  if (heap) vm_heap_destroy(heap);
  return ok;
}

/* What follows FILE on a modify command line. */
struct ModifyWords {
  std::vector<std::string> statements, requests;
  std::vector<char*> connection;          /* argv[0..2], the connection options and --arg */
  bool syntax = false;
  const char* png = nullptr;
};

/* Sorts the words after FILE: the connection options and --arg (with their operands), --syntax,
 * --png OUT, --describe and the requests after it, the statements. False, with the reason
 * noted, when an option lacks its operand or is unknown. */
static bool read_modify_words(int argc, char** argv, ModifyWords* w) {
  static const char* const with_operand[] = {"--db", "--dbms", "--server", "--database",
                                             "--user", "--dbparm", "--arg"};
  w->connection.assign(argv, argv + 3);
  bool describing = false;
  for (int i = 3; i < argc; i++) {
    std::string word = argv[i];
    bool option = false;
    for (const char* o : with_operand) option = option || word == o;
    if (option) {
      if (i + 1 >= argc) return usage_error(word + " needs a value");
      w->connection.push_back(argv[i]);
      w->connection.push_back(argv[++i]);
    } else if (word == "--png") {
      if (!(w->png = flag_operand(argc, argv, &i))) return false;
    } else if (word == "--syntax") {
      w->syntax = true;
    } else if (word == "--describe") {
      describing = true;
    } else if (word.compare(0, 2, "--") == 0) {
      return unknown_word(argv[i]);
    } else {
      (describing ? w->requests : w->statements).push_back(word);
    }
  }
  return true;
}

/* qxgf modify FILE [CONNECTION [--arg VALUE ...]] STATEMENT... [--syntax] [--png OUT.png]
 * [--describe REQUEST...]: compiles the definition (and retrieves with the arguments when a
 * connection is given), runs the
 * statements as one Modify text and prints its answer (an empty line on success, else the
 * error text); then the definition after it (--syntax), the answer to each Describe request,
 * and with --png the Gridform painted in a window (240 x 320) after the Modify, which then
 * runs on the window. A failed Modify or a failed item makes the exit status 1; the syntax
 * and the picture are still written. */
int qxgf_modify(int argc, char** argv) {
  if (argc < 4) return QXGF_USAGE;
  ModifyWords w;
  Connection db;
  std::vector<std::string> args;
  if (!read_modify_words(argc, argv, &w) || w.statements.empty() ||
      !parse_options((int)w.connection.size(), w.connection.data(), &db, &args, nullptr))
    return QXGF_USAGE;
  if (!db.given && !args.empty()) return usage_error("--arg needs a connection to retrieve with"), QXGF_USAGE;
  if (w.png) install_nested_loader(argv[2]);
  HostEvents host;
  int status = 0;
  GFControl* control = open_control(argv[2], db, args, &host, &status, w.png != nullptr);
  if (!control) return status;
  gfHostSetNotes(host_print_note);
  qx_set_message_box_handler(host_message_box, &host);
  HWND frame = nullptr, window = nullptr;
  if (w.png) {
    qx_clock_set_manual(TRUE);
    window = open_window(control, 240, 320, &frame);
    if (!window) return 1;
    qx_pump();
  }
  std::string text;
  for (const std::string& statement : w.statements) text += statement + "\n";
  WCHAR* error = window ? gfModify(window, widen(text).c_str()) : gfHostModify(control, widen(text).c_str());
  std::printf("%s\n", error ? to_utf8(error).c_str() : "");
  if (error) status = 1;
  if (error && window) gfStgFree(window, error);
  else if (error) gfHostFreeText(control, error);
  if (w.syntax && !print_syntax(control)) status = 1;
  print_describe_answers(control, w.requests, &status);
  gfHostSetNotes(nullptr);
  if (window) {
    qx_pump();
    int painted = close_window(frame, window, w.png, 0);
    return status ? status : painted;
  }
  qx_set_message_box_handler(nullptr, nullptr);
  release_control(control, db);
  return status;
}
