/* test_output_file.cpp - files written whole or not at all: where a name inside a folder
 * may lead (links planted at the target or in its folders, "..", missing folders), the
 * caller's own paths and devices, the old file kept when a write is given up, and the
 * reason of each failure. */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "qxce.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

/* Whether a fresh file of the writer was left in the folder. */
bool holds_fresh_file(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  bool found = false;
  for (dirent* e; dir && (e = readdir(dir));) found |= std::string(e->d_name).rfind(".qxout-", 0) == 0;
  if (dir) closedir(dir);
  return found;
}

/* root/print is the folder names lie inside; root/outside holds a file a link points at. */
class OutputFile : public testing::Test {
 protected:
  std::string root, print, victim;
  void SetUp() override {
    char made[] = "/tmp/qx_output_XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    root = made;
    print = root + "/print";
    victim = root + "/outside/victim.txt";
    ASSERT_EQ(mkdir(print.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((print + "/inner").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((print + "/folder.pdf").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/outside").c_str(), 0700), 0);
    write_file(victim, "precious");
    ASSERT_EQ(symlink("inner", (print + "/to_inner").c_str()), 0);
    ASSERT_EQ(symlink("../outside", (print + "/out").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), (print + "/planted.pdf").c_str()), 0);
    ASSERT_EQ(symlink("own.pdf", (root + "/outside/mine.pdf").c_str()), 0);
  }
  void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }
};

/* Each name written with "new": where it lands (relative to root) or why it fails; a link
 * is never written through, and no fresh file stays behind. */
TEST_F(OutputFile, NamesLandInsideTheirFolderOrFailWithTheirReason) {
  struct Case {
    std::string path;
    bool inside;                          /* path is a name inside root/print */
    const char* lands;                    /* the file written, relative to root; NULL: fails */
    const char* reason;                   /* in qx_output_error when it fails */
  } cases[] = {
      {"report.pdf", true, "print/report.pdf", nullptr},
      {"inner/report.pdf", true, "print/inner/report.pdf", nullptr},
      {"to_inner/linked.pdf", true, "print/inner/linked.pdf", nullptr},   /* a link that stays inside */
      {"planted.pdf", true, "print/planted.pdf", nullptr},   /* the link is replaced, not followed */
      {"out/report.pdf", true, nullptr, "leads outside the print folder"},
      {"../outside/report.pdf", true, nullptr, "leads outside the print folder"},
      {"missing/report.pdf", true, nullptr, "No such file or directory"},
      {"folder.pdf", true, nullptr, "Is a directory"},
      {"/tmp/absolute.pdf", true, nullptr, "not a name inside"},
      {"", false, nullptr, "no file named"},
      {root + "/outside/own.pdf", false, "outside/own.pdf", nullptr},
      {root + "/outside/mine.pdf", false, "outside/own.pdf", nullptr},   /* the user's own link */
      {root + "/nowhere/own.pdf", false, nullptr, "No such file or directory"},
      {"/dev/full", false, nullptr, "No space left on device"},   /* a device is written in place */
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    QxOutput* out = qx_output_open(c.path.c_str(), c.inside ? print.c_str() : nullptr);
    if (out) qx_output_write(out, "new", 3);
    BOOL done = out && qx_output_commit(out);
    EXPECT_EQ(done != FALSE, c.lands != nullptr) << qx_output_error();
    if (c.lands) {
      struct stat st;
      EXPECT_EQ(lstat((root + "/" + c.lands).c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(read_file(root + "/" + c.lands), "new");
      EXPECT_STREQ(qx_output_error(), "");
    } else {
      EXPECT_NE(std::string(qx_output_error()).find(c.reason), std::string::npos) << qx_output_error();
    }
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_FALSE(holds_fresh_file(print) || holds_fresh_file(print + "/inner") || holds_fresh_file(root + "/outside"));
  }
  EXPECT_NE(access((root + "/outside/report.pdf").c_str(), F_OK), 0);
  struct stat link;
  EXPECT_TRUE(lstat((root + "/outside/mine.pdf").c_str(), &link) == 0 && S_ISLNK(link.st_mode))
      << "the user's own link is followed, not replaced";
}

/* Until the commit the old file stands whole; a file given up leaves it as it was. */
TEST_F(OutputFile, TheOldFileStandsUntilTheNewOneIsWhole) {
  write_file(print + "/kept.pdf", "old");
  QxOutput* out = qx_output_open("kept.pdf", print.c_str());
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(qx_output_write(out, "half", 4));
  EXPECT_EQ(read_file(print + "/kept.pdf"), "old");
  EXPECT_EQ(std::string(qx_output_path(out)), print + "/kept.pdf");
  qx_output_discard(out);
  EXPECT_EQ(read_file(print + "/kept.pdf"), "old");

  out = qx_output_open("kept.pdf", print.c_str());
  ASSERT_NE(out, nullptr);
  qx_output_fail(out, "the rows ran out");
  EXPECT_EQ(std::string(qx_output_error()), print + "/kept.pdf: the rows ran out");
  EXPECT_EQ(read_file(print + "/kept.pdf"), "old");
  EXPECT_FALSE(holds_fresh_file(print));
}

}  // namespace
