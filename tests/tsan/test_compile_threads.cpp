/* test_compile_threads.cpp - gfCompile on two threads at once, built with ThreadSanitizer
 * (cmake -DQX_TSAN=ON): each thread compiles every example definition, and one whose date
 * code table shows its dates in the default display format, a few times and frees what it
 * made. The compiler's tables built on first use (keyword indexes, the default
 * display formats) must be made once and safely; a race stops the run with the sanitizer's
 * report. Controls are compiled with no_layout, as a host compiling off the window thread
 * does: the screen font is measured when a window is made, on the window thread. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/text.h"
#include "syntax/syntax.h"

namespace {

/* A code table of a datetime column: each date-only entry is also kept as the default date
 * format shows it, read from the default display formats while compiling. */
const char16_t* const date_codes =
    u"release 9;\n"
    u"table(column=(type=datetime name=stamp dbname=\"stamp\" "
    u"values=\"New year\t2024-01-01/Midsummer\t2024-06-21/\"))\n";

std::vector<std::u16string> example_definitions() {
  std::vector<std::u16string> out;
  for (const auto& entry : std::filesystem::directory_iterator(QX_EXAMPLES)) {
    if (entry.path().extension() != ".gfs") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    out.push_back(widen(bytes.str()));
  }
  out.push_back(date_codes);
  return out;
}

TEST(api, CompileOnTwoThreadsRunsCleanUnderThreadSanitizer) {
  const std::vector<std::u16string> definitions = example_definitions();
  ASSERT_GE(definitions.size(), 5u);
  VmAppContext app{};
  app.no_prompt = 1;
  app.no_layout = 1;
  auto compile_all = [&](int* compiled) {
    for (int round = 0; round < 3; round++) {
      for (const std::u16string& text : definitions) {
        WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
        GFControl* control = gfCompile(text.c_str(), error, &app);
        if (!control) continue;
        ++*compiled;
        gfFreeControl(control);
      }
    }
  };
  int first = 0, second = 0;
  std::thread a(compile_all, &first);
  std::thread b(compile_all, &second);
  a.join();
  b.join();
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, 3 * (int)definitions.size());   /* every one compiles */
}

}  // namespace
