/* fuzz_modify.cpp - a libFuzzer target for Modify. Each input is a Modify text (UTF-8; other
 * input is passed over) run on the fixture with its rows. Whether the statements are taken
 * or refused, the engine must not crash, every compute must still evaluate, and the syntax
 * it writes afterwards must compile. */
#include "fuzz_fixture.h"
#include "props/modify.h"
#include "props/props.h"

namespace {

std::string utf8_of(const std::u16string& text) {
  std::string out(text.size() * 3 + 1, '\0');
  out.resize((size_t)qx_utf16_to_utf8(text.c_str(), out.data(), (int)out.size()));
  return out;
}

/* Asks Describe; the answer as text. */
std::u16string ask(GFControl* c, const WCHAR* request) {
  WCHAR* answer = gfDescribeRun(c, request);
  std::u16string text = answer ? answer : u"";
  vm_mem_free(c->heap, answer);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string statements;
  if (!fuzz_text(data, size, 1 << 12, &statements)) return 0;
  GFControl* c = fuzz_control();
  WCHAR* error = gfModifyRun(c, statements.c_str());
  vm_mem_free(c->heap, error);
  /* every expression is read again: a tree freed by the run would be met here */
  ask(c, u"evaluate('is_big', 1) evaluate('total', 2) evaluate('amount', 1) gr.values");
  std::u16string syntax = ask(c, u"gridform.syntax");
  fuzz_free(c);
  WCHAR compile_error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* again = gfCompile(syntax.c_str(), compile_error, nullptr);
  if (!again) {
    std::fprintf(stderr, "the syntax written after Modify does not compile: %s\n--- syntax\n%s\n",
                 utf8_of(compile_error).c_str(), utf8_of(syntax).c_str());
    std::abort();
  }
  gfFreeControl(again);
  return 0;
}
