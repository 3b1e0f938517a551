/* test_temp.cpp - the tests' own directories (support/temp.h): one per test, and gone with
 * everything in it once the test ends. */
#include "temp.h"

#include <fstream>

namespace {

/* The end of the test is played by the listener's own call; the directory, a folder and a
 * file in it must then be gone. */
TEST(TestOwnDir, GoesAwayWithEverythingInItWhenTheTestEnds) {
  std::string dir = test_own_dir();
  EXPECT_EQ(test_own_dir(), dir);            /* one directory however often it is asked for */
  std::filesystem::create_directories(dir + "sub");
  std::ofstream(dir + "sub/file.txt") << "x";
  ASSERT_TRUE(std::filesystem::exists(dir + "sub/file.txt"));
  qx_temp::own_dir_remover().OnTestEnd(*testing::UnitTest::GetInstance()->current_test_info());
  EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace
