/* main.cpp - qxgf, the command-line host: it plays the virtual machine's part for a
 * Gridform definition. Commands grow with the engine; now:
 *   qxgf compile FILE   compile the definition; print "ok" or the error text
 *   qxgf syntax FILE    compile it and print the syntax the engine writes back */
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "props/props.h"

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

/* Compiles the file; NULL after printing the error text. */
static GFControl* compile_file(const char* path, int* status) {
  std::u16string text;
  if (!read_definition(path, &text)) {
    *status = 2;
    return nullptr;
  }
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(text.c_str(), error, nullptr);
  if (!control) {
    std::printf("%s\n", error[0] ? to_utf8(error).c_str() : "error: empty definition");
    *status = 1;
  }
  return control;
}

static int compile_command(const char* path) {
  int status = 0;
  GFControl* control = compile_file(path, &status);
  if (!control) return status;
  gfFreeControl(control);
  std::printf("ok\n");
  return 0;
}

static int syntax_command(const char* path) {
  int status = 0;
  GFControl* control = compile_file(path, &status);
  if (!control) return status;
  VM_HEAP out = vm_heap_create(0);
  GFDescribeContext d{};
  d.scratch_heap = d.out_heap = out;
  d.control = control;
  gfGenerateSyntax(&d);
  std::string utf8 = to_utf8(d.text ? d.text : u"");
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  vm_heap_destroy(out);
  gfFreeControl(control);
  return 0;
}

static void usage() { std::fprintf(stderr, "usage: qxgf compile|syntax FILE\n"); }

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "compile") == 0) return compile_command(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "syntax") == 0) return syntax_command(argv[2]);
  usage();
  return 2;
}
