/* fuzz_sim.cpp - a libFuzzer target for the simulated SIM card's phone-book file: each input
 * is written as the card's file and the card inserted. A file that reads is rewritten by the
 * card (a change of one book's size), read again and rewritten again: the card must read
 * whatever it writes, and the second writing must equal the first. What the card read first
 * is compared with the input itself: each entry's texts, quoted as the file quotes them,
 * stand in the input as they were given (a text cut on the way in would be written back
 * cut, and then read back as the writings agree). */
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "qxce.h"
#include "qxdevice.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string& card_path() {
  static const std::string path = [] {
    char folder[] = "/tmp/fuzz_sim.XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    return std::string(folder) + "/sim.txt";
  }();
  return path;
}

template <class F>
F bound(const char16_t* name) {
  HMODULE m = LoadLibraryW(u"cellcore.dll");
  F f = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddressW(m, name)));
  FreeLibrary(m);
  return f;
}

/* A text as the card's file writes it: UTF-8 in double quotes, a quote doubled. */
std::string quoted(const WCHAR* text) {
  char utf8[QX_SIM_TEXT_CHARS * 3 + 1];
  int n = qx_utf16_to_utf8(text, utf8, (int)sizeof utf8);
  if (n < 0) std::abort();
  std::string out = "\"";
  for (int i = 0; i < n; i++) out += utf8[i] == '"' ? std::string("\"\"") : std::string(1, utf8[i]);
  return out + "\"";
}

/* Every entry the inserted card holds has its address and text in the input as given. */
void check_entries_against(const std::string& input) {
  static const DWORD locations[] = {QX_SIM_BOOK_EMERGENCY, QX_SIM_BOOK_FIXED, QX_SIM_BOOK_LAST_DIALED,
                                    QX_SIM_BOOK_OWN, QX_SIM_BOOK_SIM, QX_SIM_BOOK_EMERGENCY_LAST};
  static auto init = bound<QxSimInitialize>(u"SimInitialize");
  static auto status = bound<QxSimGetPhonebookStatus>(u"SimGetPhonebookStatus");
  static auto read = bound<QxSimReadPhonebookEntry>(u"SimReadPhonebookEntry");
  static auto done = bound<QxSimDeinitialize>(u"SimDeinitialize");
  HANDLE sim = nullptr;
  if (init(0, nullptr, 0, &sim) != S_OK) std::abort();
  for (DWORD location : locations) {
    DWORD used = 0, total = 0;
    if (status(sim, location, &used, &total) != S_OK) std::abort();
    for (DWORD i = 1; i <= total; i++) {
      SIMPHONEBOOKENTRY e{};
      e.size = sizeof e;
      if (read(sim, location, i, &e) != S_OK) continue;
      if (input.find(quoted(e.address)) == std::string::npos || input.find(quoted(e.text)) == std::string::npos)
        std::abort();   /* a text read otherwise than it was given */
    }
  }
  done(sim);
}

/* Rewrites the card's file through the card and answers what it wrote. */
std::string rewrite() {
  if (qx_sim_set_book(QX_SIM_BOOK_SIM, QX_SIM_MAX_POSITIONS) != 0) std::abort();
  return slurp(card_path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = card_path();
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), (std::streamsize)size);
  static bool installed = (qx_sim_install(QX_SIM_FN_ALL), true);
  (void)installed;
  if (qx_sim_open(path.c_str()) == 0) {
    check_entries_against(std::string(reinterpret_cast<const char*>(data), size));
    std::string first = rewrite();
    if (qx_sim_open(path.c_str()) != 0) std::abort();   /* the card cannot read its own file */
    if (rewrite() != first) std::abort();
  }
  qx_sim_close();
  return 0;
}
