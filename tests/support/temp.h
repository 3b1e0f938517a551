/* temp.h - a directory of the running test's own (ctest runs the tests side by side, and two
 * that write one file name would remove or rewrite each other's file) and a scratch
 * directory: both go away, with everything in them, with the test. */
#ifndef QX_TESTS_SUPPORT_TEMP_H
#define QX_TESTS_SUPPORT_TEMP_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qx_temp {

/* Removes the test's own directories, with everything in them, when the test ends (after its
 * fixture is gone). Appended to the listeners the first time a test asks for one. */
class OwnDirRemover : public testing::EmptyTestEventListener {
 public:
  std::vector<std::string> dirs;
  void OnTestEnd(const testing::TestInfo&) override {
    std::error_code ignored;
    for (const std::string& dir : dirs) std::filesystem::remove_all(dir, ignored);
    dirs.clear();
  }
};

inline OwnDirRemover& own_dir_remover() {
  static OwnDirRemover* remover = [] {
    OwnDirRemover* made = new OwnDirRemover;       /* the listener list owns it */
    testing::UnitTest::GetInstance()->listeners().Append(made);
    return made;
  }();
  return *remover;
}

}  // namespace qx_temp

/* TempDir()/SUITE.TEST.PID/, made when missing and removed when the test ends (the "/" of a
 * parameterised name becomes "_", so that it is one directory). */
inline std::string test_own_dir() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : name)
    if (c == '/') c = '_';
  std::string dir = testing::TempDir() + name + "." + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(dir);
  std::vector<std::string>& dirs = qx_temp::own_dir_remover().dirs;
  if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  return dir;
}

/* A directory made for one test under the system's temporary directory, removed with
 * everything in it. */
struct ScratchDirectory {
  std::filesystem::path path;
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qxtestXXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
    EXPECT_FALSE(path.empty()) << "no scratch directory";
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  /* Writes bytes to the file at relative name (folders made as needed). */
  void write(const std::string& name, const std::vector<unsigned char>& bytes) const {
    std::filesystem::path file = path / name;
    std::filesystem::create_directories(file.parent_path());
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
};

#endif
