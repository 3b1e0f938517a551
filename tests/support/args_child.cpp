/* args_child.cpp - a program the process tests start: it appends its arguments after the
 * first, joined by "|", as one line to the file named by QX_CHILD_OUT, then, when QX_CHILD_HOLD
 * names a file, waits until that file exists (20 s at most), and exits with QX_CHILD_EXIT. */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (const char* out = std::getenv("QX_CHILD_OUT")) {
    if (FILE* f = std::fopen(out, "a")) {
      for (int i = 1; i < argc; i++) std::fprintf(f, "%s%s", i > 1 ? "|" : "", argv[i]);
      std::fprintf(f, "\n");
      std::fclose(f);
    }
  }
  if (const char* hold = std::getenv("QX_CHILD_HOLD"))
    for (int i = 0; i < 2000 && access(hold, F_OK) != 0; i++) usleep(10000);
  const char* code = std::getenv("QX_CHILD_EXIT");
  return code ? std::atoi(code) : 0;
}
