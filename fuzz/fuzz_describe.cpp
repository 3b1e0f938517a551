/* fuzz_describe.cpp - a libFuzzer target for Describe. Each input is a request (UTF-8; other
 * input is passed over) asked of the fixture with its rows: the engine must answer it, an
 * item it cannot answer ending in "!", and never crash. */
#include "fuzz_fixture.h"
#include "props/props.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string request;
  if (!fuzz_text(data, size, 1 << 12, &request)) return 0;
  GFControl* c = fuzz_control();
  WCHAR* answer = gfDescribeRun(c, request.c_str());
  if (!answer) {
    std::fprintf(stderr, "Describe answered nothing\n");
    std::abort();
  }
  vm_mem_free(c->heap, answer);
  fuzz_free(c);
  return 0;
}
