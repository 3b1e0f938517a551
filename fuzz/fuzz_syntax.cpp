/* fuzz_syntax.cpp - a libFuzzer target for the definition reader. Each input is compiled
 * from its bytes read in place as UTF-8 and from their UTF-16 conversion, which must give
 * the same error or the same written syntax; then it is compiled, written back, and the
 * written text compiled and written again: the engine must not crash, and what it writes
 * must be a fixed point (the second writing equals the first). */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "props/props.h"
#include "syntax/syntax.h"

namespace {

/* The syntax the engine writes for a compiled control, as UTF-16. */
std::u16string written(GFControl* control) {
  VM_HEAP out = vm_heap_create(0);
  GFDescribeContext d{};
  d.scratch_heap = d.out_heap = out;
  d.control = control;
  gfGenerateSyntax(&d);
  std::u16string text = d.text ? std::u16string(d.text, (size_t)d.length) : std::u16string();
  vm_heap_destroy(out);
  return text;
}

void report(const char* what, const std::u16string& first, const std::u16string& second) {
  std::string a(first.size() * 3 + 1, '\0'), b(second.size() * 3 + 1, '\0');
  a.resize((size_t)qx_utf16_to_utf8(first.c_str(), a.data(), (int)a.size()));
  b.resize((size_t)qx_utf16_to_utf8(second.c_str(), b.data(), (int)b.size()));
  std::fprintf(stderr, "%s\n--- first writing\n%s\n--- second writing\n%s\n", what, a.c_str(),
               b.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string utf8(reinterpret_cast<const char*>(data), size);

  /* the bytes in place against their conversion (zero bytes included) */
  {
    std::u16string wide(size + 1, u'\0');
    int units = qx_utf8n_to_utf16(utf8.c_str(), (int)size, wide.data(), (int)wide.size());
    wide.resize(units < 0 ? 0 : (size_t)units);
    WCHAR wide_error[GF_ERROR_TEXT_SIZE] = {0}, byte_error[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* from_wide = gfCompileText(wide.c_str(), (int32_t)wide.size(), wide_error, nullptr);
    GFControl* from_bytes = gfCompileUtf8(utf8.c_str(), (int32_t)size, byte_error, nullptr);
    std::u16string a = from_wide ? written(from_wide) : std::u16string(u"error ") + wide_error;
    std::u16string b = from_bytes ? written(from_bytes) : std::u16string(u"error ") + byte_error;
    gfFreeControl(from_wide);
    gfFreeControl(from_bytes);
    if (a != b) report("the bytes read in place compile otherwise than their conversion", a, b);
  }
  std::u16string text(size + 1, u'\0');
  int n = qx_utf8_to_utf16(utf8.c_str(), text.data(), (int)text.size());
  if (n < 0) return 0;
  text.resize((size_t)n);

  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(text.c_str(), error, nullptr);
  if (!control) return 0;
  std::u16string first = written(control);
  gfFreeControl(control);

  GFControl* again = gfCompile(first.c_str(), error, nullptr);
  if (!again) report("the written syntax does not compile", first, error);
  std::u16string second = written(again);
  gfFreeControl(again);
  if (second != first) report("writing is not a fixed point", first, second);
  return 0;
}
