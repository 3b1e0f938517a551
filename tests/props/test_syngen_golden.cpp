/* test_syngen_golden.cpp - the definitions generated over the fixture database
 * (tests/fixtures/syngen/staff.sql) compared byte for byte with their golden texts in
 * tests/fixtures/syngen/, one per presentation style; each golden text also compiles and
 * writes back to itself (the host test qxgf.GeneratedGoldenTextsRender retrieves and paints
 * them).
 *
 * After a deliberate change of what the generator writes, regenerate the texts and review
 * the difference before committing it (a run that rewrites a text fails; CI refuses it):
 *   QX_REGENERATE_GOLDEN=1 ctest --test-dir build/test -R SyngenGolden
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/sql_script.h"
#include "model/info.h"
#include "syngen_support.h"

namespace {

const std::string kDir = std::string(QX_FIXTURES) + "/syngen/";

/* The statements of an SQL script, one per ";"-ended line. */
std::vector<std::u16string> script(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::u16string> out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line.back() == ';') out.push_back(widen(line.substr(0, line.size() - 1)));
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SyngenGolden : public testing::Test, protected SqliteFile {
 protected:
  VM_HEAP heap = vm_heap_create(0);
  VmTransaction* t = nullptr;

  SyngenGolden() : SqliteFile("staff.db") {}
  void SetUp() override {
    execute(script(kDir + "staff.sql"));
    t = connect(heap);
    ASSERT_NE(t, nullptr);
  }
  void TearDown() override {
    if (t) vm_trans_disconnect(t);
    vm_heap_destroy(heap);
  }

  /* Compares text with the golden file name (or writes it when regenerating). */
  void check(const std::string& name, WCHAR* generated, const WCHAR* error) {
    ASSERT_NE(generated, nullptr) << name << ": " << narrow(error);
    std::string text = narrow(generated) + "\r\n";
    gfSyntaxFree(heap, generated);
    std::string path = kDir + name + ".gfs";
    if (std::getenv("QX_REGENERATE_GOLDEN")) {
      /* a rewritten golden fails this run: the new text is reviewed and committed first */
      if (text != read_file(path)) {
        std::ofstream(path, std::ios::binary) << text;
        ADD_FAILURE() << name << ": rewrote " << path
                      << "; review the difference and commit it, then run the tests again";
      }
    } else {
      EXPECT_EQ(text, read_file(path)) << name << ": the generated text differs from " << path;
    }
    std::string once = compile_and_write(text);
    EXPECT_EQ(compile_and_write(once), once) << name;
  }
};

const char16_t* kSelect = u"select e.emp_id, e.name, e.dept_id, e.salary, e.hired from emp e";

TEST_F(SyngenGolden, FromASelectInEachStyle) {
  struct Case { const char* name; const char16_t* style; } cases[] = {
      {"tabular", u"style(type=tabular)"},
      {"grid", u"style(type=grid)"},
      {"query", u"style(type=query)"},
      {"freeform", u"style(type=form)"},
      {"group", u"style(type=group) group(3) title(\"Staff by department\")"},
      {"label", u"style(type=label)"},
      {"graph", u"style(type=graph)"},
      {"ole", u"style(type=ole)"},
  };
  for (const Case& k : cases) {
    WCHAR error[256];
    check(k.name, gfSyntaxFromSQL(heap, 0, t, kSelect, nullptr, k.style, error), error);
  }
}

TEST_F(SyngenGolden, CrosstabFromADescription) {
  std::vector<unsigned char> bytes(sizeof(GFResultSetDesc) + 3 * sizeof(GFResultSetColumn));
  auto* desc = (GFResultSetDesc*)bytes.data();
  desc->count = 3;
  const char16_t* names[3] = {u"dept", u"name", u"salary"};
  const uint8_t types[3] = {1, 1, GF_DESC_DECIMAL};
  const char16_t* labels[3] = {u"Department", u"Employee", u"Salary"};
  for (int k = 0; k < 3; k++) {
    GFResultSetColumn& e = desc->entries[k];
    std::u16string(names[k]).copy((char16_t*)e.name, GF_DESC_NAME - 1);
    e.type = types[k];
    e.length = 12;
    e.label = labels[k];
  }
  desc->entries[2].decimals = 2;
  WCHAR error[256];
  check("crosstab",
        gfSyntaxFromDesc(heap, 0, desc,
                         u"select d.name as dept, e.name, e.salary from emp e join dept d on d.id = e.dept_id "
                         u"order by d.name, e.name",
                         nullptr, u"style(type=crosstab) crosstab(numrows=2 numvalues=1 computations=\"sum\")", error),
        error);
}

}  // namespace
