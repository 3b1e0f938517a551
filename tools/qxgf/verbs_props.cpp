/* verbs_props.cpp - the verbs that read and change a definition's properties:
 *   qxgf describe FILE [CONNECTION [--arg VALUE ...]] REQUEST...
 *                       print the engine's answer to each Describe request
 *   qxgf modify FILE [--db DB] STATEMENT... [--describe REQUEST...]
 *                       run the statements as one Modify text, print its answer (empty on
 *                       success), then each Describe answer */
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
    if (!option) {
      requests.push_back(word);
      continue;
    }
    if (i + 1 >= argc) return 2;
    std::string operand = argv[++i];
    if (word == "--db" || word == "--database") db.database = operand, db.given = true;
    else if (word == "--dbms") db.dbms = operand;
    else if (word == "--server") db.server = operand;
    else if (word == "--user") db.user = operand;
    else if (word == "--dbparm") db.dbparm = operand;
    else args.push_back(operand);
  }
  if (requests.empty()) return 2;
  HostEvents host;
  int status = 0;
  GFControl* control = open_control(argv[2], db, args, &host, &status, false);
  if (!control) return status;
  print_describe_answers(control, requests, &status);
  release_control(control, db);
  return status;
}

/* qxgf modify FILE [--db DB] STATEMENT... [--describe REQUEST...]: compiles the definition
 * (and retrieves when a database is given), runs the statements as one Modify text and
 * prints its answer (an empty line on success, else the error text), then the answer to
 * each Describe request. A failed Modify or a failed item makes the exit status 1. */
int qxgf_modify(int argc, char** argv) {
  if (argc < 4) return QXGF_USAGE;
  Connection db;
  std::vector<std::string> statements, requests;
  bool describing = false;
  for (int i = 3; i < argc; i++) {
    std::string word = argv[i];
    if (word == "--describe") {
      describing = true;
    } else if (word == "--db") {
      if (i + 1 >= argc) return 2;
      db.database = argv[++i];
      db.given = true;
    } else {
      (describing ? requests : statements).push_back(word);
    }
  }
  if (statements.empty()) return 2;
  HostEvents host;
  int status = 0;
  GFControl* control = open_control(argv[2], db, {}, &host, &status, false);
  if (!control) return status;
  std::string text;
  for (const std::string& statement : statements) text += statement + "\n";
  WCHAR* error = gfHostModify(control, widen(text).c_str());
  std::printf("%s\n", error ? to_utf8(error).c_str() : "");
  if (error) status = 1;
  if (error) gfHostFreeText(control, error);
  print_describe_answers(control, requests, &status);
  release_control(control, db);
  return status;
}

