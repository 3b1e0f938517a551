/* test_registry.cpp - the file-backed registry: what is written reads back after the file is
 * read again, sizes and errors of the queries, a change that cannot be written is undone, and
 * a damaged file is refused whole and left as it was. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qxce.h"
#include "support/temp.h"
#include "support/text.h"

namespace {

class RegistryTest : public testing::Test {
 protected:
  int keys0 = 0;
  void SetUp() override { keys0 = qx_registry_open_key_count(); }
  void TearDown() override {
    qx_registry_use_file(nullptr);
    EXPECT_EQ(qx_registry_open_key_count(), keys0) << "a key handle was left open";
  }

  static std::string dump() {
    char* text = qx_registry_dump();
    std::string out = text ? text : "";
    std::free(text);
    return out;
  }
  static std::vector<uint8_t> bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void put(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
  }
  static LONG set_text(HKEY key, const char16_t* name, const char16_t* text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          DWORD((std::char_traits<char16_t>::length(text) + 1) * 2));
  }
};

/* HKLM\Soft\A holding "V" = REG_DWORD 7: every byte as docs/registry.md lays it out. */
std::vector<uint8_t> small_file() {
  std::vector<uint8_t> b = {'Q', 'X', 'R', 'E', 'G', '0', '1', '\n'};
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i))); };
  auto name = [&](const char* s) {
    u32(uint32_t(std::string(s).size()));
    for (const char* p = s; *p; p++) b.push_back(uint8_t(*p)), b.push_back(0);
  };
  u32(0), u32(0);                     // HKCR: no values, no keys
  u32(0), u32(0);                     // HKCU
  u32(0), u32(1), name("Soft");       // HKLM: one key
  u32(0), u32(1), name("A");          //   Soft: one key
  u32(1), name("V"), u32(4), u32(4), u32(7), u32(0);  // A: "V" = 7, no keys
  u32(0), u32(0);                     // HKU
  return b;
}

}  // namespace

TEST_F(RegistryTest, WhatIsWrittenIsInTheFileAndReadsBack) {
  std::string path = test_own_dir() + "reg";
  ASSERT_TRUE(qx_registry_use_file(path.c_str()));   // missing: made on the first write
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Soft\\A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
  DWORD seven = 7;
  ASSERT_EQ(RegSetValueExW(key, u"V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&seven), 4), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(bytes(path), small_file());

  // Read again from the file: names compare without case, the stored case is kept.
  ASSERT_TRUE(qx_registry_use_file(nullptr));
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"soft\\a", 0, 0, &key), ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(qx_registry_use_file(path.c_str()));
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"soft\\a", 0, 0, &key), ERROR_SUCCESS);
  DWORD type = 0, value = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_DWORD));
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(set_text(key, u"Text", u"h\u00e9"), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(dump(), "[HKCR]\n[HKCU]\n[HKLM]\n[HKLM\\Soft]\n[HKLM\\Soft\\A]\n\"Text\"=1:6800e9000000\n"
                    "\"V\"=4:07000000\n[HKU]\n");
  // Opening again answers the existing key.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFT", 0, nullptr, 0, 0, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
  RegCloseKey(key);
}

TEST_F(RegistryTest, QueriesAnswerSizesAndErrors) {
  HKEY key = nullptr, sub = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"K", 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(set_text(key, u"S", u"abc"), ERROR_SUCCESS);
  for (const char16_t* name : {u"b", u"A", u"c"}) {
    ASSERT_EQ(RegCreateKeyExW(key, name, 0, nullptr, 0, 0, nullptr, &sub, nullptr), ERROR_SUCCESS);
    RegCloseKey(sub);
  }

  DWORD size = 0, type = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"S", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 8u);                                       // "abc" and its zero
  WCHAR small[2] = {u'x', u'x'};
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExW(key, u"S", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(small[0], u'x');                                 // nothing copied
  EXPECT_EQ(RegQueryValueExW(key, u"missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(key, u"none", 0, 0, &sub), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(sub, nullptr);
  EXPECT_EQ(RegQueryValueExW(reinterpret_cast<HKEY>(0x1234), u"S", nullptr, nullptr, nullptr, &size),
            ERROR_INVALID_HANDLE);
  std::u16string tooLong(256, u'k');
  EXPECT_EQ(RegCreateKeyExW(key, tooLong.c_str(), 0, nullptr, 0, 0, nullptr, &sub, nullptr), ERROR_INVALID_PARAMETER);

  // Subkeys come in the order of their lower-case names; a short buffer is told the length.
  std::vector<std::string> names;
  WCHAR name[8];
  DWORD length = 1;
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(length, 1u);
  for (DWORD i = 0;; i++) {
    length = 8;
    LONG r = RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    names.push_back(narrow(name));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "c"}));
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, AChangeThatCannotBeWrittenIsUndone) {
  std::string path = test_own_dir() + "missing-folder/reg";   // cannot be made
  ASSERT_TRUE(qx_registry_use_file(path.c_str()));
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"K", 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_WRITE_FAULT);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"K", 0, 0, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"V", 0, REG_BINARY, reinterpret_cast<const BYTE*>("x"), 1),
            ERROR_WRITE_FAULT);
  EXPECT_EQ(dump(), "[HKCR]\n[HKCU]\n[HKLM]\n[HKU]\n");
}

TEST_F(RegistryTest, ADamagedFileIsRefusedWholeAndLeftAlone) {
  std::vector<uint8_t> good = small_file();
  struct Case {
    const char* what;
    size_t at;                       // byte changed (or the new size, for a cut)
    int value;                       // -1: cut the file at `at`; -2: add a byte
  };
  const size_t hklmKeys = 8 + 16 + 4, softName = hklmKeys + 8, valueName = softName + 4 + 8 + 4 + 2 + 8;
  const Case cases[] = {
      {"magic", 5, '9'},
      {"cut inside a number", 10, -1},
      {"cut inside a name", softName + 3, -1},
      {"cut inside the data", good.size() - 14, -1},
      {"a byte after the end", 0, -2},
      {"key count past the file", hklmKeys, 0x40},
      {"name length past the file", softName - 4, 0x7F},
      {"key name of 256 characters", softName - 3, 1},
      {"a zero character in a name", softName + 2, 0},
      {"a backslash in a key name", softName, '\\'},
      {"an empty key name", softName - 4, 0},
      {"data length past the file", valueName + 10, 0x40},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    if (c.value == -1) bad.resize(c.at);
    else if (c.value == -2) bad.push_back(0);
    else bad[c.at] = uint8_t(c.value);
    std::string path = test_own_dir() + "reg";
    put(path, bad);
    EXPECT_FALSE(qx_registry_use_file(path.c_str())) << c.what;
    EXPECT_NE(std::string(qx_registry_error()).find(path), std::string::npos) << c.what;
    EXPECT_EQ(dump(), "[HKCR]\n[HKCU]\n[HKLM]\n[HKU]\n") << c.what;
    // Still in memory only: a write leaves the damaged file as it was.
    EXPECT_EQ(RegSetValueExW(HKEY_USERS, u"V", 0, REG_BINARY, reinterpret_cast<const BYTE*>("x"), 1), ERROR_SUCCESS);
    EXPECT_EQ(bytes(path), bad) << c.what;
  }
  // Two keys of one name (differing in case) are refused too.
  std::vector<uint8_t> twice = {'Q', 'X', 'R', 'E', 'G', '0', '1', '\n', 0, 0, 0, 0, 2, 0, 0, 0};
  for (char letter : {'a', 'A'})
    for (int b : {1, 0, 0, 0, int(letter), 0, 0, 0, 0, 0, 0, 0, 0, 0}) twice.push_back(uint8_t(b));
  for (int i = 0; i < 24; i++) twice.push_back(0);
  std::string path = test_own_dir() + "twice";
  put(path, twice);
  EXPECT_FALSE(qx_registry_use_file(path.c_str()));
  EXPECT_NE(std::string(qx_registry_error()).find("repeated"), std::string::npos);
  twice[8 + 8 + 4] = 'b';                                    // the second named "b": sound
  put(path, twice);
  EXPECT_TRUE(qx_registry_use_file(path.c_str())) << qx_registry_error();
  // Two values of one name (differing in case) are refused: neither is dropped unsaid.
  std::vector<uint8_t> values = {'Q', 'X', 'R', 'E', 'G', '0', '1', '\n', 2, 0, 0, 0};
  for (char letter : {'v', 'V'})
    for (int b : {1, 0, 0, 0, int(letter), 0, REG_DWORD, 0, 0, 0, 4, 0, 0, 0, 7, 0, 0, 0}) values.push_back(uint8_t(b));
  for (int i = 0; i < 4 + 24; i++) values.push_back(0);
  put(path, values);
  EXPECT_FALSE(qx_registry_use_file(path.c_str()));
  EXPECT_NE(std::string(qx_registry_error()).find("a value name is repeated"), std::string::npos)
      << qx_registry_error();
  EXPECT_EQ(dump(), "[HKCR]\n[HKCU]\n[HKLM]\n[HKU]\n");
  values[8 + 4 + 18 + 4] = 'w';                              // the second named "w": sound
  put(path, values);
  EXPECT_TRUE(qx_registry_use_file(path.c_str())) << qx_registry_error();
}
