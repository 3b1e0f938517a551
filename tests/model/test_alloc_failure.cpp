/* test_alloc_failure.cpp - the engine under allocation failure: one round of compile, syntax
 * writing, retrieve from a SQLite file and update is run with the n-th heap allocation made
 * to fail, for every n up to the count of a clean round; then compile and write alone over
 * every definition of the corpus and the examples. Each round must fail cleanly (an error
 * answer or message, never a crash, never success with half a result) and leave no block
 * behind in the heaps it used. */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/api.h"
#include "data/data.h"
#include "data/update.h"
#include "props/modify.h"
#include "props/props.h"
#include "syntax/syntax.h"

namespace {

std::string narrow(const WCHAR* s) {
  if (!s) return "(null)";
  std::string out;
  for (; *s; s++) out += *s < 0x80 ? (char)*s : '?';
  return out;
}
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

const char16_t* const definition =
    u"release 9;\n"
    u"gridform(units=1 processing=0 message.title=\"Staff ~\"list~\"\")\n"
    u"header(height=20)\n"
    u"footer(height=20)\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\" key=yes)\n"
    u" column=(type=char(20) name=name dbname=\"name\" update=yes)\n"
    u" column=(type=date name=hired dbname=\"hired\")\n"
    u" column=(type=decimal(2) name=salary dbname=\"salary\" update=yes)\n"
    u" retrieve=\"select id, name, hired, salary from emp where dept = :d order by id\"\n"
    u" update=\"emp\" updatewhere=1 arguments=((\"d\", number)))\n"
    u"text(band=header name=title text=\"Staff\" x=\"1\" y=\"2\" width=\"60\" height=\"10\")\n"
    u"column(band=detail id=2 name=name x=\"1\" y=\"2\" width=\"80\" height=\"10\")\n"
    u"column(band=detail id=4 name=salary x=\"90\" y=\"2\" width=\"50\" height=\"10\")\n"
    u"compute(band=footer name=total expression=\"sum(salary for all)\" x=\"90\" y=\"2\" "
    u"width=\"50\" height=\"10\")\n"
    u"compute(band=detail name=label expression=\"name + ' (' + string(id) + ')'\" "
    u"x=\"150\" y=\"2\" width=\"50\" height=\"10\")\n";

/* Runs statements on a SQLite file and commits; false when any fails. */
bool sqlite_script(const std::u16string& file, const std::vector<std::u16string>& statements) {
  VmTransaction* t = nullptr;
  if (vm_trans_create(nullptr, u"SQLite", u"", u"", u"", u"Create=yes", 0, &t) != 0) return false;
  bool ok = vm_trans_connect(t, file.c_str(), u"", u"", 0) == 0;
  for (const std::u16string& sql : statements) {
    if (!ok) break;
    ok = vm_sql_prepare(t, sql.c_str(), 1) == 0 && vm_sql_execute(t, 0, sql.c_str()) == 0;
    vm_sql_close(t);
  }
  ok = ok && vm_trans_commit(t) == 0;
  vm_trans_disconnect(t);
  return ok;
}

/* The name of employee 1 as the file holds it now, read by SQLite itself. */
std::string name_of_first(const std::u16string& file) {
  sqlite3* db = nullptr;
  std::string name = "?";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_open_v2(std::string(file.begin(), file.end()).c_str(), &db, SQLITE_OPEN_READONLY,
                      nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "select name from emp where id = 1", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    name = (const char*)sqlite3_column_text(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return name;
}

/* What one round did: each stage's outcome and what it produced. */
struct Round {
  bool compiled = false;
  std::string compile_error;
  int written = -2;                       /* gfGenerateSyntax's answer */
  std::u16string syntax;
  int32_t retrieved = -2;                 /* gfRetrieveRows's answer */
  std::vector<std::string> rows;
  bool kept_argument = false;             /* the table kept the retrieve's argument (10) */
  int updated = -2;                       /* gfUpdateRows's answer */
  std::string stored_name;                /* employee 1's name in the file afterwards */
  int boxes = 0;                          /* message boxes shown */
  std::vector<std::string> faults;        /* leaks found on the way */
};

/* An item as text for comparing rounds. */
std::string item(GFControl* control, GFRow* row, int column) {
  GFTable* table = control->table;
  GFItemSlot* slot = &row->slots[column];
  void* v = gfItemGet(control->heap, table, column, slot);
  std::string out = "null";
  if (v) {
    WCHAR text[64] = {0};
    switch (table->columns[column].type) {
      case GF_TYPE_LONG: out = std::to_string(*(int32_t*)v); break;
      case GF_TYPE_CHAR: out = narrow((const WCHAR*)v); break;
      case GF_TYPE_DATE: {
        auto* d = (VmDateTime*)v;
        out = std::to_string(d->year) + "-" + std::to_string(d->month) + "-" + std::to_string(d->day);
        break;
      }
      case GF_TYPE_DECIMAL: vm_decimal_to_string(text, 64, (const VmDecimal*)v); out = narrow(text); break;
      default: out = "?";
    }
  }
  gfItemRelease(control->heap, table, column, slot, v);
  return out;
}

/* A fresh copy of the database for each round, so that every update starts alike. */
struct AllocFailure : testing::Test {
  std::filesystem::path dir;
  std::u16string master, file;

  void SetUp() override {
    char tmpl[] = "/tmp/qx_allocfail_XXXXXX";
    dir = mkdtemp(tmpl);
    master = widen((dir / "master.db").string());
    file = widen((dir / "round.db").string());
    ASSERT_TRUE(sqlite_script(master, {
        u"create table emp (id INTEGER, name VARCHAR(20), hired DATE, salary DECIMAL(10,2), "
        u"dept INTEGER)",
        u"insert into emp values (1, 'Ann', '2020-01-15', 1234.50, 10)",
        u"insert into emp values (2, 'O''Brien', NULL, 99.99, 10)",
        u"insert into emp values (3, NULL, '2019-12-31', NULL, 10)",
        u"insert into emp values (4, 'Dan', '2021-06-01', 10, 20)"}));
    qx_message_box_reset();
  }
  void TearDown() override {
    vm_test_fail_allocation(0);
    std::filesystem::remove_all(dir);
  }

  void fresh_database() {
    std::filesystem::copy_file(std::string(master.begin(), master.end()),
                               std::string(file.begin(), file.end()),
                               std::filesystem::copy_options::overwrite_existing);
  }

  /* The connection texts of the round's file, set before the failure is armed. */
  static bool set_text(GFControl* control, WCHAR** field, const char16_t* value) {
    *field = vm_mem_strdup(control->heap, value, 0);
    return *field != nullptr;
  }

  /* One round; fail_at > 0 arms the failure of that allocation once setup is done (the
   * copy of the database and the host's own records are not under test). */
  Round round(size_t fail_at) {
    Round r;
    fresh_database();
    qx_message_box_reset();
    size_t heaps = vm_live_heaps();
    vm_test_fail_allocation(fail_at);

    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* control = gfCompile(definition, error, nullptr);
    r.compiled = control != nullptr;
    r.compile_error = narrow(error);
    if (!control) {
      vm_test_fail_allocation(0);
      r.boxes = qx_message_box_count();
      if (vm_live_heaps() != heaps) r.faults.push_back("a failed compile left a heap");
      return r;
    }
    size_t after_compile = vm_heap_live_blocks(control->heap);

    /* write */
    VM_HEAP out = vm_heap_create(0);
    GFDescribeContext d{};
    d.scratch_heap = d.out_heap = out;
    d.control = control;
    r.written = out ? gfGenerateSyntax(&d) : -1;
    if (r.written == 0) r.syntax = d.text;
    else if (d.text) r.faults.push_back("a failed write kept its text");
    if (out) {
      vm_mem_free(out, d.text);
      if (vm_heap_live_blocks(out) != 0) r.faults.push_back("the write left blocks in its heap");
      vm_heap_destroy(out);
    }
    if (vm_heap_live_blocks(control->heap) != after_compile)
      r.faults.push_back("the write left blocks in the control's heap");

    /* retrieve */
    gfAttachControl(control, nullptr);
    GFTable* table = control->table;
    GFTransInfo* c = &table->connection;
    bool connected = set_text(control, &c->dbms, u"SQLite") &&
                     set_text(control, &c->database, file.c_str());
    for (WCHAR** f : {&c->log_id, &c->log_pass, &c->server_name, &c->user_id, &c->db_pass})
      connected = connected && set_text(control, f, u"");
    size_t before_retrieve = vm_heap_live_blocks(control->heap);
    auto* args = (GFArgValueList*)vm_mem_alloc(control->heap, sizeof(GFArgValueList), 0);
    double* dept = (double*)vm_mem_alloc(control->heap, sizeof(double), 0);
    if (connected && args && dept) {
      *dept = 10;
      args->count = 1;
      args->items[0] = GFArgValue{};
      args->items[0].type = GF_ARG_NUMBER;
      args->items[0].elements = -1;
      args->items[0].single = dept;
      r.retrieved = gfRetrieveRows(control, 0, args);
      gfFreeArgValues(control, args);
    } else {
      r.retrieved = -1;                   /* the host's own records failed: no retrieve */
      vm_mem_free(control->heap, args);
      vm_mem_free(control->heap, dept);
    }
    const GFArgValueList* kept = table->arg_values;
    r.kept_argument = kept && kept->count == 1 && kept->items[0].single &&
                      *(const double*)kept->items[0].single == 10;
    for (int32_t i = 0; r.retrieved > 0 && i < table->buffers[GF_PRIMARY].count; i++) {
      std::string text;
      for (int j = 1; j < table->column_count; j++)
        text += (j > 1 ? "|" : "") + item(control, table->buffers[GF_PRIMARY].rows[i], j);
      r.rows.push_back(text);
    }

    /* update: employee 1 renamed */
    if (r.retrieved > 0) {
      WCHAR* name = vm_mem_strdup(control->heap, u"Anne", 0);  /* the edit takes it */
      if (name && gfRowChangeValue(control, 0, 2, name) == 0)
        r.updated = gfUpdateRows(control, 0, 0);
      else
        r.updated = -1;                   /* the edit itself failed: nothing to write */
    }
    vm_test_fail_allocation(0);
    r.stored_name = name_of_first(file);

    /* what the control keeps between operations is dropped: its heap is back where the
       retrieve found it */
    gfFreeAllRows(control, 0);
    gfFreeArgValues(control, table->arg_values);
    table->arg_values = nullptr;
    vm_mem_free(control->heap, c->error_text);
    c->error_text = nullptr;
    if (vm_heap_live_blocks(control->heap) != before_retrieve)
      r.faults.push_back("retrieve and update left " +
                         std::to_string(vm_heap_live_blocks(control->heap) - before_retrieve) +
                         " block(s) in the control's heap");
    gfDetachControl(control);
    gfFreeControl(control);
    if (vm_live_heaps() != heaps) r.faults.push_back("the round left a heap alive");
    r.boxes = qx_message_box_count();
    return r;
  }
};

TEST_F(AllocFailure, EveryFailedAllocationEndsItsOperationCleanly) {
  round(0);                               /* first use of the engine's one-time records */
  size_t start = vm_test_allocation_count();
  Round clean = round(0);
  size_t count = vm_test_allocation_count() - start;
  ASSERT_TRUE(clean.compiled) << clean.compile_error;
  ASSERT_EQ(clean.written, 0);
  ASSERT_EQ(clean.retrieved, 3);
  ASSERT_EQ(clean.rows.size(), 3u);
  ASSERT_TRUE(clean.kept_argument);
  EXPECT_EQ(clean.rows[1], "2|O'Brien|null|99.99");
  ASSERT_EQ(clean.updated, 0);
  ASSERT_EQ(clean.stored_name, "Anne");
  ASSERT_EQ(clean.boxes, 0);
  ASSERT_TRUE(clean.faults.empty()) << clean.faults[0];

  /* every n: a round takes a few milliseconds under the sanitizers */
  int failed_rounds = 0;
  int failed[4] = {0, 0, 0, 0};           /* rounds failed at compile, write, retrieve, update */
  for (size_t n = 1; n <= count; n++) {
    size_t refused = vm_test_failed_allocations();
    Round r = round(n);
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
    bool hit = vm_test_failed_allocations() != refused;
    for (const std::string& fault : r.faults) ADD_FAILURE() << fault;
    if (!hit) continue;
    if (!r.compiled) {
      EXPECT_NE(r.compile_error, "") << "a compile that failed without a word";
      failed_rounds++;
      failed[0]++;
      continue;
    }
    failed[1] += r.written != 0;
    failed[2] += r.retrieved < 0;
    failed[3] += r.retrieved >= 0 && r.updated != 0;
    /* each stage either failed with its error answer or did its whole work */
    if (r.written == 0) EXPECT_EQ(r.syntax, clean.syntax) << "syntax cut short";
    else EXPECT_EQ(r.written, -1);
    if (r.retrieved >= 0) {
      EXPECT_EQ(r.retrieved, clean.retrieved) << "a retrieve that lost rows";
      EXPECT_EQ(r.rows, clean.rows) << "a retrieve that lost values";
      EXPECT_TRUE(r.kept_argument) << "a retrieve that kept a copy of its arguments without them";
    } else {
      EXPECT_EQ(r.retrieved, -1);
    }
    if (r.updated == 0) EXPECT_EQ(r.stored_name, "Anne") << "an update that wrote nothing";
    else EXPECT_EQ(r.stored_name, "Ann") << "a failed update that changed the file";
    bool all_done = r.written == 0 && r.retrieved == clean.retrieved && r.updated == 0;
    if (!all_done) failed_rounds++;
    if (::testing::Test::HasFailure()) break;  /* the first fault is the one to read */
  }
  /* every stage met failures of its own */
  for (int stage = 0; stage < 4 && !HasFailure(); stage++)
    EXPECT_GT(failed[stage], 0) << "stage " << stage;
  EXPECT_GT(failed_rounds, 0);
  printf("%zu allocations a round; rounds failed at compile %d, write %d, retrieve %d, "
         "update %d\n", count, failed[0], failed[1], failed[2], failed[3]);
}

/* Compile and write alone, over every definition of the corpus and the examples: each
 * failure ends in a compile error or a write that answers -1, never in a text that differs
 * from the clean one, and leaves no heap and no block of the writing behind. */
struct Written {
  bool compiled = false;
  int written = -2;
  std::u16string syntax;
  std::string fault;
};

Written compile_and_write(const std::u16string& text, size_t fail_at) {
  Written w;
  size_t heaps = vm_live_heaps();
  vm_test_fail_allocation(fail_at);
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(text.c_str(), error, nullptr);
  w.compiled = control != nullptr;
  if (!control && !error[0]) w.fault = "a compile that failed without a word";
  if (control) {
    size_t after_compile = vm_heap_live_blocks(control->heap);
    VM_HEAP out = vm_heap_create(0);
    GFDescribeContext d{};
    d.scratch_heap = d.out_heap = out;
    d.control = control;
    w.written = out ? gfGenerateSyntax(&d) : -1;
    if (w.written == 0) w.syntax = d.text;
    if (out) {
      vm_mem_free(out, d.text);
      if (vm_heap_live_blocks(out) != 0) w.fault = "the write left blocks in its heap";
      vm_heap_destroy(out);
    }
    if (vm_heap_live_blocks(control->heap) != after_compile)
      w.fault = "the write left blocks in the control's heap";
    gfFreeControl(control);
  }
  vm_test_fail_allocation(0);
  if (vm_live_heaps() != heaps) w.fault = "a heap was left alive";
  return w;
}

TEST(AllocFailureCorpus, CompileAndWriteFailCleanlyForEveryDefinition) {
  std::vector<std::filesystem::path> files;
  for (const char* dir : {QX_FIXTURES, QX_EXAMPLES})
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".gfs") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 10u);
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string narrow_text = bytes.str();
    std::u16string text(narrow_text.begin(), narrow_text.end());
    compile_and_write(text, 0);
    size_t start = vm_test_allocation_count();
    Written clean = compile_and_write(text, 0);
    size_t count = vm_test_allocation_count() - start;
    ASSERT_TRUE(clean.compiled && clean.written == 0) << path;
    for (size_t n = 1; n <= count; n++) {
      SCOPED_TRACE(path.filename().string() + ", allocation " + std::to_string(n) + " of " +
                   std::to_string(count));
      Written w = compile_and_write(text, n);
      EXPECT_EQ(w.fault, "");
      if (w.written == 0) {
        EXPECT_EQ(w.syntax, clean.syntax) << "syntax cut short";
      } else if (w.compiled) {
        EXPECT_EQ(w.written, -1);
      }
      if (HasFailure()) return;             /* the first fault is the one to read */
    }
  }
}

/* A compile that succeeds under an allocation failure knows its computed fields by name as
 * the clean compile does: a text naming the compute, compiled afterwards against the
 * control's symbols (as a filter or Evaluate would), compiles. */
TEST(AllocFailureCorpus, ACompileThatSucceedsNamesItsComputedFields) {
  const std::u16string text =
      u"release 9;\n"
      u"gridform(units=1 processing=0)\n"
      u"detail(height=20)\n"
      u"table(column=(type=long name=qty dbname=\"qty\") retrieve=\"select qty from t\")\n"
      u"compute(band=detail name=label expression=\"string(qty)\" x=\"1\" y=\"2\" width=\"50\" "
      u"height=\"10\")\n";
  auto compile = [&](size_t fail_at, bool* named) {
    vm_test_fail_allocation(fail_at);
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* control = gfCompile(text.c_str(), error, nullptr);
    vm_test_fail_allocation(0);
    if (control) {
      GFExprSymbols* symbols = gfColumnSymbolTable(control);
      WCHAR message[GF_EXPR_ERROR_SIZE] = {0};
      symbols->text = u"label + '!'";
      GFAttrValue* root = gfCompileAttr(symbols, GF_ATTR_ANY, 0, message);
      symbols->text = nullptr;
      *named = root != nullptr;
      gfExprFree(control, root);
    }
    gfFreeControl(control);
    return control != nullptr;
  };
  bool named = false;
  ASSERT_TRUE(compile(0, &named));
  size_t start = vm_test_allocation_count();
  ASSERT_TRUE(compile(0, &named));
  size_t count = vm_test_allocation_count() - start;
  ASSERT_TRUE(named);
  for (size_t n = 1; n <= count; n++) {
    if (compile(n, &named)) {
      EXPECT_TRUE(named) << "allocation " << n << " of " << count << ": the compute is not known by name";
    }
  }
}

}  // namespace

/* ---- Modify under allocation failure --------------------------------------------------------
 * Every statement form of the Describe fixture (with its rows) is run with the n-th heap
 * allocation of the run made to fail, for every n up to the count of a clean run. A run the
 * failure reached either answers an error, its statement whole or not made at all, or (when
 * the failure fell where nothing depends on it) does its whole work; either way the syntax
 * written afterwards compiles, the same statement run again does its work, and the control
 * frees cleanly. */
namespace modify_oom {
namespace {

std::u16string fixture_text() {
  std::ifstream in(std::string(QX_FIXTURES) + "/describe.gfs", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string narrow_text = bytes.str();
  return std::u16string(narrow_text.begin(), narrow_text.end());
}

std::string ask(GFControl* c, const char16_t* request) {
  WCHAR* answer = gfDescribeRun(c, request);
  std::string text = narrow(answer);
  vm_mem_free(c->heap, answer);
  return text;
}

struct Run {
  std::string before;                     /* Describe's answer before the statement */
  std::string error;                      /* the run's answer; "" success */
  std::string after;                      /* Describe's answer afterwards */
  bool compiles = false;                  /* the syntax written afterwards compiles */
  std::string compile_error;
  size_t allocations = 0;                 /* heap allocations the Modify run made */
  std::string again_error, again_after;   /* the statement run once more afterwards */
};

Run run(const std::u16string& text, const char16_t* statement, const char16_t* request,
        size_t fail_at) {
  Run r;
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* c = gfCompile(text.c_str(), error, nullptr);
  if (!c) return r;
  GFTable* t = c->table;
  t->buffers[GF_PRIMARY] = GFRowBuffer{t->syntax_row_count, t->syntax_row_count, t->syntax_rows};
  t->syntax_rows = nullptr;
  t->syntax_row_count = 0;
  r.before = ask(c, request);
  size_t start = vm_test_allocation_count();
  vm_test_fail_allocation(fail_at);
  WCHAR* answer = gfModifyRun(c, statement);
  vm_test_fail_allocation(0);
  r.allocations = vm_test_allocation_count() - start;
  r.error = answer ? narrow(answer) : "";
  vm_mem_free(c->heap, answer);
  r.after = ask(c, request);
  if (fail_at) {                          /* the same statement again, memory there */
    WCHAR* again = gfModifyRun(c, statement);
    r.again_error = again ? narrow(again) : "";
    vm_mem_free(c->heap, again);
    r.again_after = ask(c, request);
  }
  WCHAR* syntax = gfDescribeRun(c, u"gridform.syntax");
  GFControl* again = syntax ? gfCompile(syntax, error, nullptr) : nullptr;
  r.compiles = again != nullptr;
  r.compile_error = narrow(error);
  gfFreeControl(again);
  vm_mem_free(c->heap, syntax);
  gfFreeControl(c);
  return r;
}

}  // namespace
}  // namespace modify_oom

TEST(AllocFailureModify, EveryStatementFormAnswersTheErrorAtEveryFailure) {
  struct Form {
    const char16_t* statement;
    const char16_t* request;
    bool several = false;                 /* one statement for each object: those before the
                                             failing one stay applied */
  };
  const Form forms[] = {
      {u"t_sub.x = 40", u"t_sub.x"},
      {u"t_sub.visible = \"0\tif(amount > 1, 1, 0)\"", u"t_sub.visible"},
      {u"t_sub.text = 'Hello'", u"t_sub.text"},
      {u"t_sub.pointer = 'Cross!'", u"t_sub.pointer"},
      {u"t_sub.moveable = 1", u"t_sub.moveable"},
      {u"t_sub.slideup = allabove", u"t_sub.slideup"},
      {u"t_sub.html.link = 'x.html'", u"t_sub.html.link"},
      {u"t_sub.html.linkargs = 'a=\"1\"|b=\"2\"'", u"t_sub.html.linkargs"},
      {u"t_sub.font.height = 30", u"t_sub.font.height"},
      {u"t_title.font.face = 'Courier New'", u"t_title.font.face"},
      {u"t_sub.background.color = 65535", u"t_sub.background.color"},
      {u"box.brush.hatch = 2", u"box.brush.hatch"},
      {u"box.pen.color = 9", u"box.pen.color"},
      {u"ok.action = 2", u"ok.action"},
      {u"logo.filename = 'b.bmp'", u"logo.filename"},
      {u"total.expression = 'sum(amount for all) * 2'", u"total.expression"},
      {u"is_big.expression = 'amount + 1'", u"is_big.expression"},
      {u"total.format = '0.0'", u"total.format"},
      {u"child.criteria = '\tx = 1'", u"child.criteria"},
      {u"gr.title = 'New'", u"gr.title"},
      {u"gr.pie.dispattr.format = '0%'", u"gr.pie.dispattr.format"},
      {u"gr.values = 'sum(amount for graph) + 1'", u"gr.values"},
      {u"region.width = 200", u"region.width"},
      {u"#1.x = 11", u"region.x"},
      {u"region.format = '0.00'", u"region.format"},
      {u"region.edit.case = lower", u"region.edit.case"},
      {u"ord.edit.autoselect = yes", u"ord.edit.style ord.edit.autoselect"},
      {u"flag.checkbox.on = 'J'", u"flag.checkbox.on flag.values"},
      {u"region.checkbox.on = 'x'", u"region.edit.style region.values"},
      {u"region.ddlb.sorted = yes", u"region.edit.style region.ddlb.sorted"},
      {u"amount.editmask.spinincr = 7", u"amount.editmask.spinincr"},
      {u"amount.editmask.mask = '##0'", u"amount.editmask.mask"},
      {u"placed.radiobuttons.columns = 2", u"placed.radiobuttons.columns"},
      {u"hidden.dbname = 'orders.h2'", u"hidden.dbname"},
      {u"hidden.key = yes", u"hidden.key"},
      {u"amount.validation = 'amount < 9'", u"amount.validation"},
      {u"amount.validationmsg = 'Too big'", u"amount.validationmsg"},
      {u"gridform.print.margin.top = 5", u"gridform.print.margin.top"},
      {u"gridform.print.documentname = 'Doc'", u"gridform.print.documentname"},
      {u"gridform.header[2].height = 33", u"gridform.header[2].height"},
      {u"gridform.trailer.1.color = 5", u"gridform.trailer.1.color"},
      {u"gridform.summary.pointer = 'Help!'", u"gridform.summary.pointer"},
      {u"gridform.table.select = 'SELECT region FROM orders WHERE amount > :low'",
       u"gridform.table.select"},
      {u"*.visible = 0", u"t_sub.visible box.visible", true},
  };
  const std::u16string text = modify_oom::fixture_text();
  modify_oom::run(text, forms[0].statement, forms[0].request, 0);  /* one-time records */
  int rounds = 0, answered = 0;
  for (const Form& form : forms) {
    SCOPED_TRACE(narrow(form.statement));
    modify_oom::Run clean = modify_oom::run(text, form.statement, form.request, 0);
    size_t count = clean.allocations;
    ASSERT_EQ(clean.error, "");
    ASSERT_NE(clean.after, clean.before);
    ASSERT_TRUE(clean.compiles) << clean.compile_error;
    for (size_t n = 1; n <= count; n++) {
      size_t refused = vm_test_failed_allocations();
      modify_oom::Run r = modify_oom::run(text, form.statement, form.request, n);
      if (vm_test_failed_allocations() == refused) continue;   /* the run was over by then */
      SCOPED_TRACE("allocation " + std::to_string(n));
      rounds++;
      EXPECT_TRUE(r.compiles) << r.compile_error;
      if (r.error.empty()) {
        EXPECT_EQ(r.after, clean.after) << "a run that failed and answered success";
      } else {
        answered++;
        EXPECT_TRUE(r.error == "Out of Memory!" || r.error.rfind("Line 1  Column ", 0) == 0)
            << r.error;
        /* the statement refused changed nothing; or it was whole, and the failure met what
           came after it (the end of the text, the steps after the statements) */
        EXPECT_TRUE(form.several || r.after == r.before || r.after == clean.after)
            << "a refused statement that changed what it addresses: " << r.after;
      }
      /* what the failure left takes the statement once memory is there again */
      EXPECT_EQ(r.again_error, "");
      EXPECT_EQ(r.again_after, clean.after);
      if (HasFailure()) return;            /* the first fault is the one to read */
    }
  }
  EXPECT_GT(answered, 0);
  printf("%d Modify runs met a failed allocation; %d answered the error\n", rounds, answered);
}
