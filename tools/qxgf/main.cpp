/* main.cpp - qxgf, the command-line host: it plays the virtual machine's part for a
 * Gridform definition. Commands grow with the engine; now:
 *   qxgf compile FILE   compile the definition; print "ok" or the error text. */
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "model/model.h"

/* Reads a UTF-8 file into UTF-16; false with a message when it cannot. */
static bool read_definition(const char* path, std::u16string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "qxgf: cannot open %s\n", path);
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string utf8 = bytes.str();
  if (utf8.size() >= 3 && (unsigned char)utf8[0] == 0xEF && (unsigned char)utf8[1] == 0xBB &&
      (unsigned char)utf8[2] == 0xBF)
    utf8.erase(0, 3);  /* byte-order mark */
  out->assign(utf8.size() + 1, u'\0');
  int n = qx_utf8_to_utf16(utf8.c_str(), out->data(), (int)out->size());
  if (n < 0) {
    std::fprintf(stderr, "qxgf: %s is not valid UTF-8\n", path);
    return false;
  }
  out->resize((size_t)n);
  return true;
}

static std::string to_utf8(const WCHAR* text) {
  std::string out((size_t)lstrlenW(text) * 3 + 1, '\0');
  int n = qx_utf16_to_utf8(text, out.data(), (int)out.size());
  out.resize(n < 0 ? 0 : (size_t)n);
  return out;
}

static int compile_command(const char* path) {
  std::u16string text;
  if (!read_definition(path, &text)) return 2;
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(text.c_str(), error, nullptr);
  if (!control) {
    std::printf("%s\n", error[0] ? to_utf8(error).c_str() : "error: empty definition");
    return 1;
  }
  gfFreeControl(control);
  std::printf("ok\n");
  return 0;
}

static void usage() { std::fprintf(stderr, "usage: qxgf compile FILE\n"); }

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "compile") == 0) return compile_command(argv[2]);
  usage();
  return 2;
}
