/* verbs_generate.cpp - qxgf generate CONNECTION --sql SELECT [--style STYLE] [--out FILE]
 * [--render OUT.png]: asks the database what the SELECT yields and prints (or writes) the
 * definition the engine generates in the style; --render paints it with its rows as the
 * render verb does. An invalid style string still gives the default definition, with its
 * message on standard error and exit status 1. */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "qxce.h"

/* The definition for sql in style through a connection of its own; "" after a message. */
static std::string generate_text(const Connection& db, const char* sql, const char* style, int* status) {
  arm_allocation_failure();
  VM_HEAP heap = vm_heap_create(0);
  VmTransaction* trans = nullptr;
  const char* password = std::getenv("QXGF_PASSWORD");
  int rc = vm_trans_create(heap, widen(db.dbms).c_str(), widen(db.server).c_str(), widen(db.user).c_str(),
                           widen(password ? password : "").c_str(), widen(db.dbparm).c_str(), 0, &trans);
  if (trans && rc == 0) rc = vm_trans_connect(trans, widen(db.database).c_str(), u"", u"", 0);
  if (!trans || rc != 0) {
    std::fprintf(stderr, "qxgf: %s\n", trans ? to_utf8(trans->error_text).c_str() : "out of memory");
    if (trans) vm_trans_free(trans);
    vm_heap_destroy(heap);
    *status = 1;
    return "";
  }
  WCHAR error[256] = {0};
  WCHAR* text = gfSyntaxFromSQL(heap, 0, trans, widen(sql).c_str(), nullptr, style ? widen(style).c_str() : nullptr,
                                error);
  vm_trans_disconnect(trans);
  if (error[0]) {
    std::fprintf(stderr, "qxgf: %s\n", to_utf8(error).c_str());
    *status = 1;
  }
  std::string utf8 = text ? to_utf8(text) : std::string();
  if (text) gfSyntaxFree(heap, text);
  vm_heap_destroy(heap);
  if (utf8.empty()) *status = 1;
  return utf8;
}

int qxgf_generate(int argc, char** argv) {
  /* The connection options read as the other verbs read them after a FILE word. */
  std::vector<char*> rest{argv[0], argv[1], argv[1]};
  std::vector<char*> connection;
  const char *sql = nullptr, *style = nullptr, *out = nullptr, *png = nullptr;
  for (int i = 2; i < argc; i++) {
    if (std::strcmp(argv[i], "--sql") == 0) sql = flag_operand(argc, argv, &i);
    else if (std::strcmp(argv[i], "--style") == 0) style = flag_operand(argc, argv, &i);
    else if (std::strcmp(argv[i], "--out") == 0) out = flag_operand(argc, argv, &i);
    else if (std::strcmp(argv[i], "--render") == 0) png = flag_operand(argc, argv, &i);
    else rest.push_back(argv[i]), connection.push_back(argv[i]);
  }
  Connection db;
  std::vector<std::string> args;
  if (!usage_reason().empty() || !parse_options((int)rest.size(), rest.data(), &db, &args, nullptr) || !sql ||
      !db.given || !args.empty())
    return QXGF_USAGE;
  int status = 0;
  std::string text = generate_text(db, sql, style, &status);
  if (text.empty()) return status;
  std::string path = out ? out : "";
  if (!out && png) {
    char tmpl[] = "/tmp/qxgf_generate_XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) {
      std::fprintf(stderr, "qxgf: cannot make a temporary file\n");
      return 1;
    }
    close(fd);
    path = tmpl;
  }
  if (!path.empty()) {
    /* written whole or not at all; a write that failed makes the commit fail with its reason */
    QxOutput* file = qx_output_open(path.c_str(), nullptr);
    if (file) qx_output_write(file, text.data(), text.size()), qx_output_write(file, "\r\n", 2);
    if (!file || !qx_output_commit(file)) {
      std::fprintf(stderr, "qxgf: cannot write %s\n", qx_output_error());
      return 1;
    }
  }
  if (!out) std::fwrite(text.data(), 1, text.size(), stdout), std::fputs("\r\n", stdout);
  if (png) {
    /* qxgf render PATH CONNECTION --png OUT.png */
    std::string verb = "render", png_option = "--png";
    std::vector<char*> render{argv[0], verb.data(), path.data()};
    render.insert(render.end(), connection.begin(), connection.end());
    render.push_back(png_option.data());
    render.push_back((char*)png);
    int rendered = qxgf_render((int)render.size(), render.data());
    if (rendered != 0) status = rendered == QXGF_USAGE ? 2 : rendered;
  }
  if (!out && png) std::remove(path.c_str());
  return status;
}
