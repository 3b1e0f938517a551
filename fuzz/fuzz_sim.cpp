/* fuzz_sim.cpp - a libFuzzer target for the simulated SIM card's phone-book file: each input
 * is written as the card's file and the card inserted. A file that reads is rewritten by the
 * card (a change of one book's size), read again and rewritten again: the card must read
 * whatever it writes, and the second writing must equal the first. */
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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

/* Rewrites the card's file through the card and answers what it wrote. */
std::string rewrite() {
  if (qx_sim_set_book(QX_SIM_BOOK_SIM, QX_SIM_MAX_POSITIONS) != 0) std::abort();
  return slurp(card_path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = card_path();
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), (std::streamsize)size);
  if (qx_sim_open(path.c_str()) == 0) {
    std::string first = rewrite();
    if (qx_sim_open(path.c_str()) != 0) std::abort();   /* the card cannot read its own file */
    if (rewrite() != first) std::abort();
  }
  qx_sim_close();
  return 0;
}
