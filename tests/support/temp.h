/* temp.h - a directory of the running test's own: ctest runs the tests side by side, and two
 * that write one file name would remove or rewrite each other's file. */
#ifndef QX_TESTS_SUPPORT_TEMP_H
#define QX_TESTS_SUPPORT_TEMP_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

/* TempDir()/SUITE.TEST.PID/, made when missing. */
inline std::string test_own_dir() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string dir = testing::TempDir() + test->test_suite_name() + "." + test->name() + "." +
                    std::to_string(getpid()) + "/";
  std::filesystem::create_directories(dir);
  return dir;
}

#endif
