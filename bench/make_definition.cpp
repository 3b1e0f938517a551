/* make_definition.cpp - writes the large definition of real_definition.h to standard
 * output, so that commands.sh compiles with qxgf what bench_compile compiles in process; with
 * --aggregates the definition where a quarter of the objects are group totals.
 * Usage: make_definition [--aggregates] [BYTES] (default 1572864). */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "real_definition.h"

int main(int argc, char** argv) {
  bool aggregates = argc > 1 && std::strcmp(argv[1], "--aggregates") == 0;
  if (aggregates) argc--, argv++;
  size_t bytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1536 * 1024;
  std::string text = aggregates ? aggregate_definition(bytes) : real_definition(bytes);
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
