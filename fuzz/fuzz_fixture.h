/* fuzz_fixture.h - what the libFuzzer targets share: an input read as UTF-8 text, and the
 * Describe fixture of the tests compiled afresh for each input with the rows of its data
 * statement inserted as primary rows, so that every input starts from the same control. */
#ifndef FUZZ_FIXTURE_H
#define FUZZ_FIXTURE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include <unistd.h>

#include "data/data.h"
#include "model/events.h"
#include "syntax/syntax.h"

/* The font library keeps blocks of its configuration for the process's life without a
 * pointer the leak checker can see; they are not the engine's. (Each target includes this
 * header once.) */
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

/* The input as UTF-16; false for input that is not UTF-8 or longer than limit bytes. */
inline bool fuzz_text(const uint8_t* data, size_t size, size_t limit, std::u16string* out) {
  if (size > limit) return false;
  std::string utf8(reinterpret_cast<const char*>(data), size);
  std::u16string text(size + 1, u'\0');
  int n = qx_utf8_to_utf16(utf8.c_str(), text.data(), (int)text.size());
  if (n < 0) return false;
  text.resize((size_t)n);
  *out = std::move(text);
  return true;
}

/* The bytes written to a file of the process's own (a dBASE reader opens files by name),
 * named after the target; the name as UTF-16. */
inline std::u16string fuzz_file(const char* target, const uint8_t* data, size_t size) {
  static const std::string path = std::string("/tmp/") + target + "_" + std::to_string(getpid()) + ".dbf";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  return std::u16string(path.begin(), path.end());
}

/* The fixture's definition text, read once. */
inline const std::u16string& fuzz_definition() {
  static const std::u16string text = [] {
    std::ifstream in(std::string(QX_FIXTURES) + "/describe.gfs", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string utf8 = s.str();
    std::u16string wide(utf8.size() + 1, u'\0');
    int n = qx_utf8_to_utf16(utf8.c_str(), wide.data(), (int)wide.size());
    if (utf8.empty() || n < 0) {
      std::fprintf(stderr, "fuzz: cannot read %s/describe.gfs\n", QX_FIXTURES);
      std::abort();
    }
    wide.resize((size_t)n);
    return wide;
  }();
  return text;
}

/* The fixture compiled and attached, its data rows copied into the primary buffer. */
inline GFControl* fuzz_control() {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* c = gfCompile(fuzz_definition().c_str(), error, nullptr);
  if (!c) std::abort();
  gfAttachControl(c, nullptr);
  GFTable* t = c->table;
  for (int32_t i = 0; i < t->syntax_row_count; i++) {
    int32_t n = gfInsertRowAt(c, 0);
    if (n < 1 || gfCopyRowValues(c, t->buffers[GF_PRIMARY].rows[n - 1], c, t->syntax_rows[i]))
      std::abort();
  }
  return c;
}

/* Frees what fuzz_control made. */
inline void fuzz_free(GFControl* c) {
  gfDetachControl(c);
  gfFreeControl(c);
}

#endif
