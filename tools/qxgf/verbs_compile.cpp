/* verbs_compile.cpp - the verbs that compile a definition:
 *   qxgf compile FILE   compile the definition; print "ok" or the error text
 *   qxgf syntax FILE    compile it and print the syntax the engine writes back */
#include <cstdio>
#include <cstdlib>

#include "host.h"

int qxgf_compile(int argc, char** argv) {
  if (argc != 3) return QXGF_USAGE;
  int status = 0;
  GFControl* control = compile_file(argv[2], &status);
  if (!control) return status;
  gfFreeControl(control);
  std::printf("ok\n");
  return 0;
}

int qxgf_syntax(int argc, char** argv) {
  if (argc != 3) return QXGF_USAGE;
  int status = 0;
  GFControl* control = compile_file(argv[2], &status);
  if (!control) return status;
  VM_HEAP out = vm_heap_create(0);
#ifdef QX_TEST_BUILD
  /* Test builds: QXGF_FAIL_ALLOCATION=n makes the n-th heap allocation of the writing fail. */
  if (const char* n = std::getenv("QXGF_FAIL_ALLOCATION"))
    vm_test_fail_allocation(std::strtoul(n, nullptr, 10));
#endif
  WCHAR* text = nullptr;
  if (!out || gfHostSyntax(control, out, &text) != 0) {
    std::u16string message = gfHostMessageText(GF_MSG_OUT_OF_MEMORY);
    if (message.empty()) message = u"Out of Memory!";
    std::fprintf(stderr, "qxgf: %s\n", to_utf8(message.c_str()).c_str());
    status = 1;
  } else {
    std::string utf8 = to_utf8(text ? text : u"");
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  }
  vm_heap_destroy(out);
  gfFreeControl(control);
  return status;
}
