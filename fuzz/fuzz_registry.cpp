/* fuzz_registry.cpp - a libFuzzer target for the registry file reader: each input is read
 * as a registry file; one that reads is written back, and the written bytes must read again
 * to the same listing and be written to the same bytes. */
#include <cstdio>
#include <cstdlib>

#include "registry_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  registry::Tree tree;
  std::string why;
  if (!registry::read(data, size, tree, why)) return 0;
  std::vector<uint8_t> written = registry::write(tree);
  registry::Tree again;
  if (!registry::read(written.data(), written.size(), again, why)) {
    std::fprintf(stderr, "a written registry does not read: %s\n", why.c_str());
    std::abort();
  }
  if (registry::dump(again) != registry::dump(tree) || registry::write(again) != written) {
    std::fprintf(stderr, "a registry read back differs from what was written\n");
    std::abort();
  }
  return 0;
}
