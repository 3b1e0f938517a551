/* json_parse.cpp - the reference of commands.sh for compiling: reads a JSON file and parses
 * it into a document with rapidjson (a fast C++ parser), then prints its element count.
 * Usage: json_parse FILE. */
#include <rapidjson/document.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: json_parse FILE\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  std::string text;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  rapidjson::Document document;
  document.Parse(text.c_str(), text.size());
  if (document.HasParseError()) {
    std::fprintf(stderr, "%s: not JSON (offset %zu)\n", argv[1], document.GetErrorOffset());
    return 1;
  }
  std::printf("%u\n", document.IsArray() ? document.Size() : 1u);
  return 0;
}
