/* test_automation.cpp - the automation command file: a profile "tvqagfi.ini" in the profile
 * directory names the command's keys and the output file, GFM_AUTOMATION runs the command,
 * and the output file holds FF FE and the answer in UTF-16. */
#include <filesystem>
#include <fstream>

#include "api/api_fixture.h"
#include "support/temp.h"

namespace {

struct Automation : ApiTest {
  ScratchDirectory dir;
  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_EQ(vm_profile_set_directory(dir.path.string().c_str()), 1);
    compile();
    ASSERT_NE(create(), nullptr);
  }
  void TearDown() override {
    ApiTest::TearDown();
    vm_profile_set_directory(nullptr);
  }
  void profile(const std::string& text) { std::ofstream(dir.path / "tvqagfi.ini", std::ios::binary) << text; }
  LRESULT run(int command) { return SendMessageW(window, GFM_AUTOMATION, (WPARAM)command, 0); }
  /* A file of the directory as bytes, FF FE then UTF-16 shown as UTF-8; "absent" when there
   * is none. */
  std::string read(const std::string& name) {
    std::ifstream in(dir.path / name, std::ios::binary);
    if (!in) return "absent";
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 2 || (unsigned char)bytes[0] != 0xFF || (unsigned char)bytes[1] != 0xFE)
      return "no mark: " + bytes;
    std::u16string text((bytes.size() - 2) / 2, u'\0');
    memcpy(text.data(), bytes.data() + 2, text.size() * 2);
    return narrow(text.c_str());
  }
};

TEST_F(Automation, CommandsWriteTheirAnswers) {
  struct Case {
    const char* what;
    std::string ini;
    int command;
    LRESULT answer;
    std::string output;
  } cases[] = {
      {"Describe", "[Describe]\nCommand=name.tabsequence\n[Output]\nFilename=out.txt\n", 1, 0, "10"},
      {"Item", "[Item]\nRow=2\nColumn=1\n[Output]\nFilename=out.txt\n", 2, 0, "row 2"},
      {"unknown command: an empty answer", "[Output]\nFilename=out.txt\n", 7, 0, ""},
      {"Save: an empty answer", "[Save]\nFilename=rows.txt\nType=1\n[Output]\nFilename=out.txt\n", 3, 0, ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir.path / "out.txt");
    profile(c.ini);
    EXPECT_EQ(run(c.command), c.answer) << c.what;
    EXPECT_EQ(read("out.txt"), c.output) << c.what;
  }
  /* Type 1 is the engine's type 2, TAB-separated text, without headings: the first row first */
  EXPECT_EQ(read("rows.txt").substr(0, 6), "row 1\t");
}

/* Type 2 with headings is the engine's -3: CSV with a line of column names first. */
TEST_F(Automation, HeadingsSaveWithTheNegativeType) {
  profile("[Save]\nFilename=rows.csv\nType=2\nHeadings=1\n[Output]\nFilename=out.txt\n");
  EXPECT_EQ(run(3), 0);
  EXPECT_EQ(read("out.txt"), "");
  std::string saved = read("rows.csv");
  EXPECT_EQ(saved.substr(0, 5), "name,") << "a heading line comes first: " << saved;
}

/* Failures write nothing: the output file keeps what it held. */
TEST_F(Automation, FailuresLeaveTheOutputAlone) {
  struct Case {
    const char* what;
    std::string ini;
    int command;
    LRESULT answer;
  } cases[] = {
      {"Row 0", "[Item]\nRow=0\nColumn=1\n[Output]\nFilename=out.txt\n", 2, -5},
      {"Column missing", "[Item]\nRow=1\n[Output]\nFilename=out.txt\n", 2, -5},
      {"a row past the end", "[Item]\nRow=9\nColumn=1\n[Output]\nFilename=out.txt\n", 2, -1},
      {"Describe without a command", "[Output]\nFilename=out.txt\n", 1, -5},
      {"Save without a file name", "[Output]\nFilename=out.txt\n", 3, -1},
      {"no output file name", "[Describe]\nCommand=name.tabsequence\n", 1, -1},
      /* numbers the command cannot hold are refused, never cut or wrapped */
      {"a column past 16 bits", "[Item]\nRow=1\nColumn=65538\n[Output]\nFilename=out.txt\n", 2, -5},
      {"a negative column", "[Item]\nRow=1\nColumn=-65534\n[Output]\nFilename=out.txt\n", 2, -5},
      {"a type with no engine code", "[Save]\nFilename=rows.txt\nType=2147483647\n[Output]\nFilename=out.txt\n", 3, -1},
      {"the same with headings",
       "[Save]\nFilename=rows.txt\nType=2147483647\nHeadings=1\n[Output]\nFilename=out.txt\n", 3, -1},
  };
  for (const Case& c : cases) {
    std::ofstream(dir.path / "out.txt", std::ios::binary) << "kept";
    profile(c.ini);
    EXPECT_EQ(run(c.command), c.answer) << c.what;
    std::ifstream in(dir.path / "out.txt", std::ios::binary);
    std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(held, "kept") << c.what;
  }
}

/* File names that lead out of the profile directory are refused and nothing is written. */
TEST_F(Automation, FileNamesStayInsideTheProfileDirectory) {
  ScratchDirectory outside;
  std::filesystem::create_directory_symlink(outside.path, dir.path / "link");
  std::string away = (outside.path / "x.txt").string();
  const std::string names[] = {away, "../" + outside.path.filename().string() + "/x.txt", "link/x.txt",
                               "sub/../x.txt"};
  for (const std::string& name : names) {
    profile("[Describe]\nCommand=name.tabsequence\n[Output]\nFilename=" + name + "\n");
    EXPECT_EQ(run(1), -1) << name;
    profile("[Save]\nFilename=" + name + "\nType=1\n[Output]\nFilename=out.txt\n");
    EXPECT_EQ(run(3), -1) << name;
    EXPECT_FALSE(std::filesystem::exists(outside.path / "x.txt")) << name;
    EXPECT_EQ(read("out.txt"), "absent") << name;
  }
}

TEST_F(Automation, AChangeBetweenTwoCommandsIsSeen) {
  profile("[Item]\nRow=1\nColumn=1\n[Output]\nFilename=out.txt\n");
  EXPECT_EQ(run(2), 0);
  EXPECT_EQ(read("out.txt"), "row 1");
  profile("[Item]\nRow=3\nColumn=1\n[Output]\nFilename=second.txt\n");
  EXPECT_EQ(run(2), 0);
  EXPECT_EQ(read("second.txt"), "row 3");
  EXPECT_EQ(read("out.txt"), "row 1");
}

/* A long item is cut at 512 characters, and nothing follows it. */
TEST_F(Automation, ALongItemIsCutAt512Characters) {
  std::u16string long_text(600, u'x');
  DestroyWindow(window);                  /* the record goes with its window */
  window = nullptr;
  control = nullptr;
  compile(u"release 9;\ndetail(height=20)\ntable(column=(type=char(700) name=t dbname=\"t\")"
          u" column=(type=number name=n dbname=\"n\"))\n"
          u"column(band=detail id=1 name=t x=\"1\" y=\"1\" width=\"60\" height=\"16\")\n", 0);
  ASSERT_EQ(gfRowStoreCopy(control, 0, 1, long_text.c_str()), 0);
  ASSERT_NE(create(), nullptr);
  profile("[Item]\nRow=1\nColumn=1\n[Output]\nFilename=out.txt\n");
  EXPECT_EQ(run(2), 0);
  EXPECT_EQ(read("out.txt"), std::string(512, 'x'));
}

}  // namespace
