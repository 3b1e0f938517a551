/* test_update.cpp - the update run: the statements made in each update-where mode, as
 * literals and bound values, through the recording driver and the SQL-preview event; the
 * order of the passes, row-count checks, identity fetch-back, preview answers, commit and
 * rollback of an own transaction; real round trips on SQLite and PostgreSQL; and one typed
 * table retrieved, updated and read back on both, bound and literal. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "api/api.h"
#include "syntax/syntax.h"
#include "data/update.h"
#include "props/modify.h"
#include "props/props.h"
#include "sql_script.h"
#include "support/controls.h"
#include "support/pg.h"
#include "support/text.h"

namespace {

// One notification as the hook saw it. `receive` copies all five words, and for the two codes
// named below it also copies the text out of the pointer word, so a test can read it after the run
// without following a pointer into the control's memory.
struct Event {
  int code;
  intptr_t words[5];
  std::string text;                       /* SQLPREVIEW word 2, DBERROR word 1 */
};

/* A date, time or date and time as "2024-02-29 23:59:58", the parts it has. */
std::string iso_text(const VmDateTime& v) {
  // The year counts from 1900 and the month from 0, so year 124, month 1, day 29 prints as
  // 2024-02-29. A value with neither a date nor a time gives an empty string.
  char text[40] = "";
  int n = 0;
  // `n` keeps the length of the date part, 10 for a four-digit year, and stays 0 without a date.
  // The time is then written at that offset.
  if (v.year != VM_NO_DATE) n = std::snprintf(text, sizeof text, "%04d-%02d-%02d", v.year + 1900, v.month + 1, v.day);
  // The separating blank depends on `n`: a time on its own starts at the beginning of the buffer
  // without one, as in "23:59:58".
  if (v.hour != VM_NO_TIME)
    std::snprintf(text + n, sizeof text - (size_t)n, "%s%02d:%02d:%02d", n ? " " : "", v.hour, v.minute, v.second);
  return text;
}

/* The emp table in the form a test needs: %MODE% and %EXTRA% are filled in. */
std::u16string emp_definition(int mode, const std::string& extra_columns = "",
                              const std::string& extra_table = "") {
  // The base columns are numbered 1 code, 2 name, 3 pay, 4 hired and 5 note, and `extra_columns`
  // continues from 6; the tests address columns by these numbers. Hired has no update=yes, and
  // note is updatable but kept out of the WHERE clause. `extra_table` lands inside the table's
  // closing parenthesis, so it can carry table attributes such as delete.method.
  std::string text =
      "release 9;\n"
      "detail(height=20)\n"
      "table(column=(type=char(10) name=code dbname=\"emp.code\" key=yes update=yes)\n"
      " column=(type=char(20) name=name dbname=\"emp.name\" update=yes)\n"
      " column=(type=number name=pay dbname=\"emp.pay\" update=yes)\n"
      " column=(type=date name=hired dbname=\"emp.hired\")\n"
      " column=(type=char(10) name=note dbname=\"emp.note\" update=yes updatewhereclause=no)\n" +
      extra_columns +
      " retrieve=\"select code, name, pay, hired, note from emp\"\n"
      " update=\"emp\" updatewhere=" + std::to_string(mode) + " " + extra_table + ")\n";
  return widen(text);
}

/* A compiled, live control whose events are recorded and answered from a table. */
struct UpdateFixture : testing::Test {
  // Owned by the fixture: `compile` frees the previous control before making a new one, and
  // TearDown frees the last.
  GFControl* control = nullptr;
  // A shortcut to `control->table`, not a second owner. It must be read again whenever the control
  // is recompiled or its table record may have moved, as after a column is created.
  GFTable* table = nullptr;
  // A transaction the test opened itself and lent to the control. A test that disconnects it early
  // must also set it to null, or TearDown would disconnect it a second time.
  VmTransaction* attached = nullptr;
  std::vector<Event> events;
  // The answer to give per event code. A code that is not in the map is answered with 0, and the
  // map is not consulted while `action` is set.
  std::map<int, intptr_t> answers;
  // When set, it decides the answer for all events, so it must return 0 for the codes it does not
  // care about.
  std::function<intptr_t(int code, const GFEventArgs*)> action;

  void SetUp() override {
    // The recorder and the message box counter live outside the fixture, so settings, log entries
    // and counts left by an earlier test would otherwise show up in this one.
    vm_record_reset();
    qx_message_box_reset();
  }
  void TearDown() override {
    free_attached(control);
    if (attached) vm_trans_disconnect(attached);
    attached = nullptr;
  }

  void compile(const std::u16string& text) {
    // Freeing the previous control first lets a test compile again and again in a loop. A failed
    // ASSERT in here leaves only this helper, not the calling test.
    free_attached(control);
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(text.c_str(), error, nullptr);
    ASSERT_NE(control, nullptr) << narrow(error);
    table = control->table;
    gfAttachControl(control, nullptr);
    // The hook goes in last, so events sent while the control is being attached are not recorded.
    // `this` comes back to `receive` as its `data` argument.
    gfSetNotifyHook(control, &UpdateFixture::receive, this);
  }

  /* A recording transaction attached to the control; names are written as they are. */
  void attach_recorder() {
    // The recording driver logs what it is asked to do and replies as the vm_record_ calls
    // arranged, so no database is needed. Because the transaction is lent, the run neither commits
    // it nor rolls it back, which several tests check in the log.
    ASSERT_EQ(vm_trans_create(nullptr, u"Record", u"", u"", u"", u"", 0, &attached), 0);
    ASSERT_EQ(vm_trans_connect(attached, u"db", u"", u"", 0), 0);
    // Without this flag the names in the statements come out quoted, as the own-transaction test
    // shows with UPDATE "emp" SET "name". The expected texts of the tests that attach a recorder
    // rely on bare names.
    attached->names_as_is = 1;
    table->connection.transaction = attached;
  }
  /* Connection texts for an own transaction. */
  void connect_to(const char16_t* dbms, const char16_t* database, const char16_t* server = u"",
                  const char16_t* user = u"", const char16_t* pass = u"",
                  const char16_t* dbparm = nullptr) {
    // The order here differs from the parameter list: `set_connection` takes database and dbparm
    // before server, user and password. With only these texts and no attached transaction, the run
    // opens its own transaction, commits or rolls it back, and disconnects.
    set_connection(control, {dbms, database, dbparm, server, user, pass});
  }

  static intptr_t receive(GFControl*, int code, const GFEventArgs* args, void* data) {
    // A static function, since the hook is a plain function pointer. The value returned is the
    // answer to the event: for a preview, 0 runs the statement, 1 stops the run and 2 skips the
    // statement.
    auto* self = (UpdateFixture*)data;
    Event e{code, {args->words[0], args->words[1], args->words[2], args->words[3], args->words[4]}, ""};
    if (code == GFN_SQLPREVIEW) e.text = narrow((const WCHAR*)args->words[2]);
    if (code == GFN_DBERROR) e.text = narrow((const WCHAR*)args->words[1]);
    // Recorded before `action` runs, so a test that swaps the statement text in its action still
    // finds the generated text in `previews`.
    self->events.push_back(e);
    if (self->action) return self->action(code, args);
    auto found = self->answers.find(code);
    return found == self->answers.end() ? 0 : found->second;
  }
  std::vector<std::string> previews() const {
    // A previewed statement is not necessarily an executed one, because the answer may skip it or
    // stop the run. Tests that care whether it reached the driver look for "prepare" or "execute"
    // in the recorder's log as well.
    std::vector<std::string> out;
    for (const Event& e : events)
      if (e.code == GFN_SQLPREVIEW) out.push_back(e.text);
    return out;
  }
  const Event* find(int code) const {
    // Gives the first event with the code, so tests clear `events` between runs to avoid finding
    // an older one. The pointer refers into the vector and is no longer valid once `events` is
    // cleared or grows.
    for (const Event& e : events)
      if (e.code == code) return &e;
    return nullptr;
  }

  /* Values in the control's heap by column type, from text ("null" for null). */
  void* value(int column, const char* text) {
    // The text is turned into the C type that belongs to the column, because the items are later
    // read back by a cast on that same column type. A null text gives a null pointer, which stands
    // for a null item.
    if (!text) return nullptr;
    VM_HEAP heap = control->heap;
    switch (table->columns[column].type) {
      // A timestamp is handled as text here, for example "0x1F", and so shares the char case.
      case GF_TYPE_CHAR: case GF_TYPE_TIMESTAMP: {
        std::u16string w = widen(text);
        return vm_mem_strdup(heap, w.c_str(), 0);
      }
      case GF_TYPE_NUMBER: {
        auto* d = (double*)vm_mem_alloc(heap, sizeof(double), 0);
        *d = std::strtod(text, nullptr);
        return d;
      }
      case GF_TYPE_LONG: {
        auto* l = (int32_t*)vm_mem_alloc(heap, sizeof(int32_t), 0);
        *l = (int32_t)std::strtol(text, nullptr, 10);
        return l;
      }
      case GF_TYPE_REAL: {
        auto* r = (float*)vm_mem_alloc(heap, sizeof(float), 0);
        *r = std::strtof(text, nullptr);
        return r;
      }
      case GF_TYPE_DECIMAL: {
        auto* d = (VmDecimal*)vm_mem_alloc(heap, sizeof(VmDecimal), 0);
        std::u16string w = widen(text);
        // The parse happens inside the expectation, so bad test input shows up as a failure here
        // rather than as a puzzling statement later.
        EXPECT_EQ(vm_decimal_parse(d, w.c_str()), 0);
        return d;
      }
      case GF_TYPE_DATE: case GF_TYPE_TIME: case GF_TYPE_DATETIME: {
        auto* d = (VmDateTime*)vm_mem_alloc(heap, sizeof(VmDateTime), 0);
        std::u16string w = widen(text);
        int type = table->columns[column].type;
        // The parser has to be told which parts to expect: a date, a time or both, depending on
        // the column.
        int kind = type == GF_TYPE_DATE ? VM_DT_DATE : type == GF_TYPE_TIME ? VM_DT_TIME : VM_DT_DATETIME;
        EXPECT_EQ(vm_datetime_parse(d, w.c_str(), kind), 0) << text;
        return d;
      }
      // A column type without a case fails the test at once instead of passing silently as a null.
      default: ADD_FAILURE() << "no test value for type " << (int)table->columns[column].type;
    }
    return nullptr;
  }
  /* A row as if retrieved: status 0, values by column (nullptr: null). */
  void add_row(std::vector<const char*> values) {
    // Rows count from 0 and columns from 1. The row count is taken once, before the first store,
    // so the first value goes to the place after the last row and the rest fill that same row. The
    // list may be shorter than the column list.
    int32_t row = table->buffers[GF_PRIMARY].count;
    for (size_t c = 0; c < values.size(); c++)
      ASSERT_EQ(gfRowStoreValue(control, row, (int)c + 1, value((int)c + 1, values[c])), 0);
  }
  void change(int32_t row, int column, const char* text) {
    // Unlike `add_row`, this goes through the engine's change call, which flags the row and keeps
    // the retrieved value as the old one; the statements and their WHERE clauses depend on both.
    // The row is 0-based, the column 1-based, and a null text writes a null.
    ASSERT_EQ(gfRowChangeValue(control, row, column, value(column, text)), 0);
  }
  /* A new row with the given values. */
  int32_t insert(std::vector<const char*> values) {
    // Creates the row through the engine, so it carries the new-row status that leads to an
    // INSERT. Null entries in the list are skipped rather than written, which leaves those items
    // as the engine initialized them. An empty list gives an untouched new row. The returned index
    // is 0-based.
    int32_t row = gfRowInitialValues(control);
    EXPECT_GE(row, 0);
    for (size_t c = 0; c < values.size(); c++)
      if (values[c]) change(row, (int)c + 1, values[c]);
    return row;
  }
  std::string item(int buffer, int32_t row, int column) {
    // Slots are indexed by the 1-based column number. What `gfItemGet` hands out is given back to
    // `gfItemRelease` with the same slot, for null items too, so the text has to be copied into
    // `out` before that.
    GFItemSlot* slot = &table->buffers[buffer].rows[row]->slots[column];
    void* v = gfItemGet(control->heap, table, column, slot);
    std::string out = "null";
    if (v) {
      switch (table->columns[column].type) {
        case GF_TYPE_CHAR: case GF_TYPE_TIMESTAMP: out = narrow((const WCHAR*)v); break;
        case GF_TYPE_LONG: out = std::to_string(*(int32_t*)v); break;
        // std::to_string writes six decimals, which is why number columns are expected as
        // "1.500000" in the typed tests.
        case GF_TYPE_NUMBER: out = std::to_string(*(double*)v); break;
        case GF_TYPE_DECIMAL: {               /* trailing zero places dropped: 1.50 as 1.5 */
          WCHAR text[64];
          vm_decimal_to_string(text, 64, (const VmDecimal*)v);
          out = narrow(text);
          // Zeros are dropped only behind a decimal point, so 100 stays "100". "1234.50" becomes
          // "1234.5", while "2.00" first becomes "2." and then loses the point as well.
          if (out.find('.') != std::string::npos) {
            out.erase(out.find_last_not_of('0') + 1);
            if (out.back() == '.') out.pop_back();
          }
          break;
        }
        case GF_TYPE_DATE: case GF_TYPE_TIME: case GF_TYPE_DATETIME: out = iso_text(*(VmDateTime*)v); break;
        default: out = "?";
      }
    }
    gfItemRelease(control->heap, table, column, slot, v);
    return out;
  }
  uint16_t status(int32_t row, int buffer = GF_PRIMARY) {
    // The raw status bits of a row; tests mask them with the GF_ROW_ flags.
    return table->buffers[buffer].rows[row]->header.status;
  }
};

/* ---- Statements per update-where mode ------------------------------------------------------- */

struct StatementCase {
  // One row of the statement table: a definition variant, an edit, and what the run must then
  // preview and log.
  const char* name;
  int mode;                               /* update-where */
  // 0 writes values into the text as literals, 1 binds them and writes :1, :2 and so on, and 2
  // binds them and writes question marks.
  int bind;                               /* capability 242 */
  std::string extra_columns;
  std::function<void(UpdateFixture*)> edit;
  std::vector<std::string> statements;    /* previewed texts in order */
  // Given without a line end; the check appends one, so an entry must match through to the end of
  // its log line, not just its beginning.
  std::vector<std::string> log_has;       /* lines the recorder must show */
};

// Every case gets a freshly compiled control with a single retrieved row, A7, Ann, 12.5, null, n.
// The edit makes the pending change, and the previewed statements must equal the expected list
// exactly, including the trailing blank that UPDATE and DELETE texts carry.
TEST_F(UpdateFixture, StatementsPerModeAndBindForm) {
  // As the first extra column it becomes column 6. It has no update=yes, so it can influence the
  // WHERE clause but is not written.
  const std::string ts_column = " column=(type=timestamp name=ts dbname=\"emp.ts\")\n";
  const std::string typed_columns =
      " column=(type=decimal(2) name=amt dbname=\"emp.amt\" update=yes)\n"
      " column=(type=long name=cnt dbname=\"emp.cnt\" update=yes)\n"
      " column=(type=real name=ratio dbname=\"emp.ratio\" update=yes)\n";
  auto edit_typed = [](UpdateFixture* f) {
    // Columns 6, 7 and 8 are amt, cnt and ratio from `typed_columns`. The same edit is run once as
    // literals and once bound; in both forms the decimal keeps its two places, 1234.50.
    f->change(0, 6, "1234.50");
    f->change(0, 7, "-3");
    f->change(0, 8, "0.5");
  };
  std::vector<StatementCase> cases = {
      {"key form, quote doubled", 0, 0, "",
       [](UpdateFixture* f) { f->change(0, 2, "O'Brien"); },
       {"UPDATE emp SET name = 'O''Brien' WHERE code = 'A7' "}, {}},
      {"mode 1 compares key and updatable columns, not updatewhereclause=no", 1, 0, "",
       [](UpdateFixture* f) { f->change(0, 2, "O'Brien"); },
       {"UPDATE emp SET name = 'O''Brien' WHERE code = 'A7' AND name = 'Ann' AND pay = 12.5 "},
       {}},
      {"mode 2 compares key and changed columns with their old values", 2, 0, "",
       [](UpdateFixture* f) {
         // Name is changed twice on purpose: the WHERE clause must compare with 'Ann', the value
         // retrieved, and not with the 'Bo' in between. The large pay shows a number literal in
         // exponent form, 3.0e+12.
         f->change(0, 2, "Bo");
         f->change(0, 2, "O'Brien");
         f->change(0, 3, "3000000000000");
       },
       {"UPDATE emp SET name = 'O''Brien', pay = 3.0e+12 WHERE code = 'A7' AND name = 'Ann' AND "
        "pay = 12.5 "},
       {}},
      {"decimal, long and real literals", 0, 0, typed_columns, edit_typed,
       {"UPDATE emp SET amt = 1234.50, cnt = -3, ratio = 0.5 WHERE code = 'A7' "}, {}},
      {"decimal, long and real bound with their own types", 0, 1, typed_columns, edit_typed,
       {"UPDATE emp SET amt = :1, cnt = :2, ratio = :3 WHERE code = :4 "},
       {"bind 1 :1 type 4 '1234.50'", "bind 2 :2 type 22 -3", "bind 3 :3 type 21 0.5"}},
      {"null key makes IS NULL", 0, 0, "",
       [](UpdateFixture* f) {
         // The extra row sits at index 1 and is removed at once, so the only pending work is its
         // DELETE; row A7 is unchanged. In SQL a comparison with `= NULL` matches no row, hence
         // the IS NULL form.
         f->add_row({nullptr, "Nil", nullptr, nullptr, nullptr});
         ASSERT_EQ(gfRemovePrimaryRow(f->control, 1, 0), 0);
       },
       {"DELETE FROM emp WHERE code IS NULL "}, {}},
      {"a timestamp column forces the key form in mode 2", 2, 0, ts_column,
       [](UpdateFixture* f) {
         // Stored as a retrieved value, so it is the old timestamp that the WHERE clause checks
         // with tsequal. In mode 2 the clause would otherwise also hold AND name = 'Ann'.
         ASSERT_EQ(gfRowStoreValue(f->control, 0, 6, f->value(6, "0x1F")), 0);
         f->change(0, 2, "O'Brien");
       },
       {"UPDATE emp SET name = 'O''Brien' WHERE code = 'A7'  AND tsequal(timestamp, '0x1F') "},
       {"prepare select timestamp from emp where code = 'A7' "}},
      {"bind mode 2 writes ? with records named :1, :2", 2, 2, "",
       [](UpdateFixture* f) { f->change(0, 2, "O'Brien"); },
       {"UPDATE emp SET name = ? WHERE code = ? AND name = ? "},
       {"bind 1 :1 type 2 'O''Brien'", "bind 2 :2 type 2 'A7'", "bind 3 :3 type 2 'Ann'"}},
      {"bind mode 1 writes :n", 0, 1, "",
       [](UpdateFixture* f) { f->change(0, 3, "7"); },
       {"UPDATE emp SET pay = :1 WHERE code = :2 "},
       {"bind 1 :1 type 3 7", "bind 2 :2 type 2 'A7'"}},
      {"insert leaves out nulls in literal mode", 0, 0, "",
       [](UpdateFixture* f) { f->insert({"B1", "Bo", nullptr, nullptr, nullptr}); },
       {"INSERT INTO emp ( code, name ) VALUES ( 'B1', 'Bo' )"}, {}},
      {"insert binds nulls in bind mode", 0, 2, "",
       [](UpdateFixture* f) { f->insert({"B1", nullptr, nullptr, nullptr, nullptr}); },
       {"INSERT INTO emp ( code, name, pay, note ) VALUES ( ?, ?, ?, ? )"},
       {"bind 1 :1 type 2 'B1'", "bind 2 :2 type 2 NULL"}},
      {"insert with no column uses default values", 0, 0, "",
       [](UpdateFixture* f) {
         // The change gives the new row some data, but only in a column the INSERT may not write.
         // With no column left to name, the statement falls back to DEFAULT VALUES.
         int32_t row = f->insert({});
         f->change(row, 4, "2020-01-02");   /* hired is not updatable */
       },
       {"INSERT INTO emp DEFAULT VALUES"}, {}},
      {"update of unwritten columns only runs nothing", 0, 0, "",
       [](UpdateFixture* f) { f->change(0, 4, "2020-01-02"); }, {}, {}},
  };
  for (const StatementCase& c : cases) {
    SCOPED_TRACE(c.name);
    compile(emp_definition(c.mode, c.extra_columns));
    add_row({"A7", "Ann", "12.5", nullptr, "n"});
    c.edit(this);
    // The reset comes after the edit and before the settings, so each case runs with only its own
    // capabilities and result rows, not with those of the case before it.
    vm_record_reset();
    vm_record_set_info(VM_INFO_BIND_UPDATES, c.bind);
    vm_record_set_info(VM_INFO_QUOTE_TIMESTAMP, 1);
    const WCHAR* new_stamp[] = {u"0x20"};
    // Recognized by the word timestamp in the column text, so only the case built with `ts_column`
    // gets a result row prepared.
    bool has_ts = c.extra_columns.find("timestamp") != std::string::npos;
    if (has_ts) {                         /* the timestamp read again after the UPDATE */
      vm_record_add_column(u"ts", VM_DBT_TIMESTAMP, 0);
      vm_record_add_row(new_stamp, 1);
    }
    attach_recorder();
    events.clear();
    // The first argument after the control is the keep_flags switch; 0 lets a successful run reset
    // the row states.
    EXPECT_EQ(gfUpdateRows(control, 0, 0), 0);
    EXPECT_EQ(previews(), c.statements);
    std::string log = narrow(vm_record_log());
    for (const std::string& line : c.log_has)
      EXPECT_NE(log.find(line + "\n"), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("commit"), std::string::npos) << "an attached transaction is not committed";
    if (has_ts) {
      // The edit stored 0x1F; the prepared result row holds 0x20. Finding 0x20 in the item shows
      // that the value read after the UPDATE replaced the old one, ready for a later comparison.
      EXPECT_EQ(item(GF_PRIMARY, 0, 6), "0x20");
    }
    // Disconnected per case, because the next pass creates a new transaction in `attached`; it is
    // set to null so that TearDown does not touch it again after the last case.
    vm_trans_disconnect(attached);
    attached = nullptr;
  }
}

/* ---- The run ------------------------------------------------------------------------------------ */

struct RunFixture : UpdateFixture {
  void SetUp() override {
    // The base class must reset the recorder before anything is compiled. Afterwards the primary
    // buffer holds Z (was A), B with a new name, C unchanged and N new, at indexes 0 to 3, and the
    // delete buffer holds D.
    UpdateFixture::SetUp();
    compile(emp_definition(0));
    add_row({"A", "Ann", "1", nullptr, nullptr});
    add_row({"B", "Bea", "2", nullptr, nullptr});
    add_row({"C", "Cy", "3", nullptr, nullptr});
    add_row({"D", "Di", "4", nullptr, nullptr});
    // Without the key-in-place flag, this one change leads to two statements: a DELETE with the
    // old key 'A' and an INSERT with the new key 'Z'.
    change(0, 1, "Z");                    /* key changed */
    change(1, 2, "Bee");                  /* modified */
    insert({"N", "New", nullptr, nullptr, nullptr});
    // Removing index 3 moves N up from index 4 to 3, so later checks on `status(3)` are about the
    // inserted row.
    ASSERT_EQ(gfRemovePrimaryRow(control, 3, 0), 0);   /* D to the delete buffer */
  }
  /* Counts of the UPDATEEND event. */
  std::string end_counts() const {
    // The order is inserted/updated/deleted. For the rows of this fixture that is "1/2/1": N
    // inserted, A and B updated, D deleted. The changed key counts as one update although it takes
    // a DELETE and an INSERT.
    const Event* e = find(GFN_UPDATEEND);
    if (!e) return "none";
    return std::to_string(e->words[0]) + "/" + std::to_string(e->words[1]) + "/" +
           std::to_string(e->words[2]);
  }
};

// The expected order is: DELETEs for the delete buffer, DELETEs for the old keys of changed rows,
// then the primary rows from top to bottom. The INSERT for Z also names the unchanged name and
// pay, because its old row is gone by then.
TEST_F(RunFixture, PassesRunInOrderAndCountTheRows) {
  attach_recorder();
  ASSERT_EQ(gfUpdateRows(control, 1, 0), 0);
  std::vector<std::string> expected = {
      "DELETE FROM emp WHERE code = 'D' ",
      "DELETE FROM emp WHERE code = 'A' ",
      "INSERT INTO emp ( code, name, pay ) VALUES ( 'Z', 'Ann', 1 )",
      "UPDATE emp SET name = 'Bee' WHERE code = 'B' ",
      "INSERT INTO emp ( code, name ) VALUES ( 'N', 'New' )",
  };
  EXPECT_EQ(previews(), expected);
  EXPECT_EQ(events.front().code, GFN_UPDATESTART);
  EXPECT_EQ(end_counts(), "1/2/1");
  /* keep_flags: status and old values stay, each written row marked */
  EXPECT_TRUE(status(0) & GF_ROW_KEY_CHANGED);
  EXPECT_TRUE(status(0) & GF_ROW_DONE);
  EXPECT_TRUE(status(3) & GF_ROW_NEW);
  // Row 2 is C, which had nothing to write and so is not marked.
  EXPECT_FALSE(status(2) & GF_ROW_DONE);
  EXPECT_EQ(table->buffers[GF_DELETE].count, 1);
  /* a second run writes the same rows again */
  events.clear();
  // The marks left by the first run do not keep these rows from being written again. This time
  // keep_flags is 0, so the run clears the pending state that the next checks look at.
  ASSERT_EQ(gfUpdateRows(control, 0, 0), 0);
  EXPECT_EQ(previews(), expected);
  /* after a run that resets, nothing is pending */
  EXPECT_EQ(table->buffers[GF_DELETE].count, 0);
  for (int32_t r = 0; r < table->buffers[GF_PRIMARY].count; r++) {
    EXPECT_EQ(status(r) & (GF_ROW_NEW | GF_ROW_MODIFIED | GF_ROW_KEY_CHANGED), 0) << r;
    EXPECT_EQ(table->buffers[GF_PRIMARY].rows[r]->header.old_values, nullptr) << r;
  }
  events.clear();
  // A run without pending work still succeeds and still sends its end event, with all counts at
  // zero.
  ASSERT_EQ(gfUpdateRows(control, 0, 0), 0);
  EXPECT_TRUE(previews().empty());
  EXPECT_EQ(end_counts(), "0/0/0");
}

TEST_F(RunFixture, FilteredRowsAreWrittenAfterThePrimaryOnes) {
  /* A (key changed) moves to the filter buffer, as a filter would put it there */
  GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  // The pointer is kept because the row is checked again at the end, when it can no longer be
  // reached through the primary buffer.
  GFRow* a = primary->rows[0];
  ASSERT_EQ(gfBufferAppend(control->heap, table, GF_FILTER, a), 0);
  // The row now belongs to the filter buffer, so the primary one must let go of it: the remaining
  // pointers move up by one, the count drops and the last place is cleared. Source and target
  // overlap, which memmove allows and memcpy does not.
  memmove(primary->rows, primary->rows + 1, sizeof(GFRow*) * (size_t)(primary->count - 1));
  primary->rows[--primary->count] = nullptr;
  attach_recorder();
  // Compared with the unfiltered run, the DELETE for key 'A' stays in its early pass; only the
  // INSERT for 'Z' moves, to after the last primary row. The counts are the same.
  ASSERT_EQ(gfUpdateRows(control, 0, 0), 0);
  std::vector<std::string> expected = {
      "DELETE FROM emp WHERE code = 'D' ",
      "DELETE FROM emp WHERE code = 'A' ",
      "UPDATE emp SET name = 'Bee' WHERE code = 'B' ",
      "INSERT INTO emp ( code, name ) VALUES ( 'N', 'New' )",
      "INSERT INTO emp ( code, name, pay ) VALUES ( 'Z', 'Ann', 1 )",
  };
  EXPECT_EQ(previews(), expected);
  EXPECT_EQ(end_counts(), "1/2/1");
  EXPECT_EQ(a->header.status & (GF_ROW_MODIFIED | GF_ROW_KEY_CHANGED), 0);
}

TEST_F(RunFixture, KeyInPlaceUpdatesTheKey) {
  // With this flag a changed key becomes a single UPDATE that sets the new key and finds the row
  // by the old one. That leaves four statements instead of five, and the same counts.
  table->flags |= GF_TF_UPDATEKEYINPLACE;
  attach_recorder();
  ASSERT_EQ(gfUpdateRows(control, 0, 0), 0);
  std::vector<std::string> p = previews();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[1], "UPDATE emp SET code = 'Z' WHERE code = 'A' ");
  EXPECT_EQ(end_counts(), "1/2/1");
}

TEST_F(RunFixture, OwnTransactionCommitsOrRollsBackWithTheStatement) {
  connect_to(u"Record", u"db");
  // keep_flags is 1 so that the rows are still pending for the failing run below.
  ASSERT_EQ(gfUpdateRows(control, 1, 0), 0);
  std::string log = narrow(vm_record_log());
  EXPECT_NE(log.find("begin\n"), std::string::npos) << log;
  EXPECT_NE(log.find("commit\n"), std::string::npos) << log;
  EXPECT_NE(log.find("disconnect\n"), std::string::npos) << log;

  /* the fourth statement fails: rolled back, 14055 with the statement, rows unmarked */
  vm_record_clear_log();
  // Only the log and the events are cleared; the control keeps its rows and connection texts.
  events.clear();
  // The statements run in the order DELETE D, DELETE A, INSERT Z, UPDATE B, so the fourth
  // execution is the update of B. Three statements have already run by then, which gives the
  // rollback something to undo.
  vm_record_fail(VM_RECORD_EXECUTE, 4, u"disk full");
  EXPECT_EQ(gfUpdateRows(control, 0, 0), -1);
  log = narrow(vm_record_log());
  EXPECT_EQ(log.find("commit"), std::string::npos) << log;
  EXPECT_NE(log.find("rollback\n"), std::string::npos) << log;
  const Event* error = find(GFN_DBERROR);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->text,
            "disk full\r\n\r\nNo changes made to database.\r\n\r\n"
            "UPDATE \"emp\" SET \"name\" = 'Bee' WHERE \"code\" = 'B' ");
  // Words 3 and 4 say where the failing row is: the buffer, and the row counted from 1, so index 1
  // is reported as 2.
  EXPECT_EQ(error->words[3], GF_PRIMARY);
  EXPECT_EQ(error->words[4], 2);          /* 1-based row */
  EXPECT_EQ(end_counts(), "0/0/0");
  // The event was answered with 0, and the error is also shown in exactly one message box.
  EXPECT_EQ(qx_message_box_count(), 1);
  // No row in any buffer may keep its written mark, although the first three statements succeeded
  // and the earlier run had left marks of its own. The changes stay pending, so the run can be
  // repeated.
  for (int b = 0; b < GF_BUFFER_COUNT; b++)
    for (int32_t r = 0; r < table->buffers[b].count; r++) EXPECT_FALSE(status(r, b) & GF_ROW_DONE);
  EXPECT_TRUE(status(1) & GF_ROW_MODIFIED);
  EXPECT_EQ(table->buffers[GF_DELETE].count, 1);
  /* the error's code and text stay until the next database call */
  ASSERT_NE(table->connection.error_text, nullptr);
  EXPECT_EQ(narrow(table->connection.error_text), error->text);
  EXPECT_EQ(table->connection.error_code, error->words[0]);
}

TEST_F(RunFixture, BeginFailureReports14094) {
  connect_to(u"Record", u"db");
  // The failure comes before the first statement, so nothing is previewed, and the driver's text
  // arrives behind the prefix "Transaction error: ".
  vm_record_fail(VM_RECORD_BEGIN, 1, u"no locks");
  EXPECT_EQ(gfUpdateRows(control, 0, 0), -1);
  const Event* error = find(GFN_DBERROR);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->text, "Transaction error: no locks");
  EXPECT_TRUE(previews().empty());
}

TEST_F(RunFixture, RowCountsOtherThanOneFailTheRun) {
  // A statement aimed at one row must affect exactly one. Zero means that the row was no longer
  // found, more than one that the key matched several rows; both fail with code -3 but with
  // different texts.
  struct Case {
    int32_t count;
    const char* message;
  };
  for (const Case& c : {Case{0, "Row changed between retrieve and update."},
                        Case{2, "Key is not unique."}}) {
    SCOPED_TRACE(c.count);
    events.clear();
    // The rows are not rebuilt between the cases: a failed run leaves them pending, so the second
    // case starts with the same DELETE. Only the recorder is reset, and then told which row count
    // to report.
    vm_record_reset();
    vm_record_set_rows_affected(c.count);
    connect_to(u"Record", u"db");
    EXPECT_EQ(gfUpdateRows(control, 0, 0), -1);
    const Event* error = find(GFN_DBERROR);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->words[0], -3);
    // `rfind` with position 0 tests whether the text begins with the message; more text may follow
    // it.
    EXPECT_EQ(error->text.rfind(c.message, 0), 0u) << error->text;
    std::string log = narrow(vm_record_log());
    EXPECT_NE(log.find("rollback\n"), std::string::npos) << log;
    EXPECT_EQ(previews().size(), 1u);     /* the first DELETE stops the run */
  }
}

TEST_F(RunFixture, PreviewAnswersSkipOrStop) {
  attach_recorder();
  /* 2 skips every statement: nothing runs, rows still count */
  answers[GFN_SQLPREVIEW] = 2;
  // Skipped rows are treated as written: they count and are marked, though nothing was prepared.
  // keep_flags is 1, so the same rows are still pending for the two runs that follow.
  ASSERT_EQ(gfUpdateRows(control, 1, 0), 0);
  EXPECT_EQ(narrow(vm_record_log()).find("prepare"), std::string::npos);
  EXPECT_EQ(end_counts(), "1/2/1");
  EXPECT_TRUE(status(1) & GF_ROW_DONE);
  /* 1 stops the run at the first statement; an attached transaction is not rolled back */
  events.clear();
  vm_record_clear_log();
  answers[GFN_SQLPREVIEW] = 1;
  // Stopping counts as a failure: the run returns -1 and reports an error event after the first
  // preview.
  EXPECT_EQ(gfUpdateRows(control, 0, 0), -1);
  EXPECT_EQ(previews().size(), 1u);
  EXPECT_NE(find(GFN_DBERROR), nullptr);
  EXPECT_EQ(narrow(vm_record_log()).find("rollback"), std::string::npos);
  /* a replaced text is what runs */
  events.clear();
  vm_record_clear_log();
  answers.clear();
  action = [this](int code, const GFEventArgs*) -> intptr_t {
    if (code != GFN_SQLPREVIEW) return 0;
    // The replacement is handed over by leaving a string from the control's heap in `sql_loan`
    // while the preview event is being answered. The answer stays 0, so the run goes on with that
    // text instead of its own.
    GFControlState* s = gfControlState(control);
    s->sql_loan = vm_mem_strdup(control->heap, u"DELETE FROM emp WHERE 1 = 0", 0);
    return 0;
  };
  EXPECT_EQ(gfUpdateRows(control, 0, 0), 0);
  std::string log = narrow(vm_record_log());
  EXPECT_NE(log.find("prepare DELETE FROM emp WHERE 1 = 0\n"), std::string::npos) << log;
}

/* Occurrences of a text in another. */
size_t count_of(const std::string& text, const std::string& part) {
  // The search resumes one character after each hit. Callers end the text they look for with a
  // line end where a longer statement begins the same way.
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

TEST_F(UpdateFixture, BoundDeletesReuseTheirStatementUnlessTheTextChanges) {
  compile(emp_definition(0));
  for (const char* code : {"A", "B", "C"}) add_row({code, "x", nullptr, nullptr, nullptr});
  // Index 0 is removed three times because the remaining rows move up; this takes A, B and C in
  // turn.
  for (int i = 0; i < 3; i++) ASSERT_EQ(gfRemovePrimaryRow(control, 0, 0), 0);
  // With question marks the three DELETE texts are identical, which is what makes reuse possible;
  // literals would differ in the key value.
  vm_record_set_info(VM_INFO_BIND_UPDATES, 2);
  attach_recorder();
  ASSERT_EQ(gfUpdateRows(control, 1, 0), 0);
  std::string log = narrow(vm_record_log());
  // One prepare against three executes shows the reuse, and the bind of 'C' shows that each
  // execution still gets its own value.
  EXPECT_EQ(count_of(log, "prepare DELETE FROM emp WHERE code = ? \n"), 1u) << log;
  EXPECT_EQ(count_of(log, "execute\n"), 3u) << log;
  EXPECT_NE(log.find("bind 1 :1 type 2 'C'"), std::string::npos) << log;
  /* a text replaced by the preview script is prepared again, and so is the next one */
  vm_record_clear_log();
  // `seen` goes up only for previews, since the code is tested first. Just the second statement is
  // swapped, so the sequence is original, replacement, original. That makes two prepares of the
  // original text and one of the replacement.
  int seen = 0;
  action = [&](int code, const GFEventArgs*) -> intptr_t {
    if (code == GFN_SQLPREVIEW && ++seen == 2)
      gfControlState(control)->sql_loan =
          vm_mem_strdup(control->heap, u"DELETE FROM emp WHERE code = ? AND 1 = 1", 0);
    return 0;
  };
  ASSERT_EQ(gfUpdateRows(control, 1, 0), 0);
  log = narrow(vm_record_log());
  // The blank and line end after the question mark matter: without them the pattern would also
  // match the replacement, which begins the same way, and the count would be 3.
  EXPECT_EQ(count_of(log, "prepare DELETE FROM emp WHERE code = ? \n"), 2u) << log;
  EXPECT_EQ(count_of(log, "prepare DELETE FROM emp WHERE code = ? AND 1 = 1\n"), 1u) << log;
}

/* Consecutive bound updates of the same columns share one prepared statement; an update
 * whose text differs (another column changed) is prepared for itself. */
TEST_F(UpdateFixture, BoundUpdatesReuseTheirStatementWhileTheTextStays) {
  // Rows A and B change the name, C the pay and D the name again. The name statement is prepared
  // twice, because the pay statement in between took its place, and the four updates need three
  // prepares in all.
  compile(emp_definition(0));
  for (const char* code : {"A", "B", "C", "D"}) add_row({code, "x", "1", nullptr, nullptr});
  change(0, 2, "a");
  change(1, 2, "b");
  change(2, 3, "7");
  change(3, 2, "d");
  vm_record_set_info(VM_INFO_BIND_UPDATES, 2);
  attach_recorder();
  ASSERT_EQ(gfUpdateRows(control, 1, 0), 0);
  std::string log = narrow(vm_record_log());
  EXPECT_EQ(count_of(log, "prepare UPDATE emp SET name = ? WHERE code = ? \n"), 2u) << log;
  EXPECT_EQ(count_of(log, "prepare UPDATE emp SET pay = ? WHERE code = ? \n"), 1u) << log;
  EXPECT_EQ(count_of(log, "execute\n"), 4u) << log;
  // Parameter 2 is the key in the WHERE clause. 'B' belongs to the second row, which ran on the
  // statement prepared for the first, so its values were bound anew.
  EXPECT_NE(log.find("bind 2 :2 type 2 'B'"), std::string::npos) << log;
}

TEST_F(RunFixture, UpdateStartCancelsWithoutEnd) {
  attach_recorder();
  // A non-zero answer to the start event calls the run off: it returns -1, previews nothing and
  // sends no end event, unlike a run that fails later on.
  answers[GFN_UPDATESTART] = 1;
  EXPECT_EQ(gfUpdateRows(control, 0, 0), -1);
  EXPECT_EQ(find(GFN_UPDATEEND), nullptr);
  EXPECT_TRUE(previews().empty());
}

TEST_F(UpdateFixture, NoUpdateCapabilityIsRefused) {
  compile(u"release 9;\ndetail(height=20)\n"
          u"table(column=(type=char(10) name=code dbname=\"code\") retrieve=\"select code from t\")\n");
  // The definition names no update table, and no connection is set up either. The refusal comes
  // before the start event and before a connection would be needed.
  EXPECT_EQ(gfUpdateRows(control, 0, 0), -1);
  EXPECT_EQ(qx_message_box_count(), 1);
  EXPECT_EQ(narrow(qx_message_box_last_text()), "Gridform does not have UPDATE capability.");
  EXPECT_EQ(find(GFN_UPDATESTART), nullptr);
}

TEST_F(UpdateFixture, WithoutKeyColumnsNothingIsWrittenByKey) {
  // The only column is updatable but not marked as key, and mode 0 builds the WHERE clause from
  // key columns alone. With no condition to write, the run has to fail before it sends a statement
  // that would touch the whole table.
  compile(u"release 9;\ndetail(height=20)\n"
          u"table(column=(type=char(10) name=code dbname=\"code\" update=yes)\n"
          u" retrieve=\"select code from emp\" update=\"emp\" updatewhere=0)\n");
  add_row({"A"});
  change(0, 1, "B");
  attach_recorder();
  EXPECT_EQ(gfUpdateRows(control, 0, 0), -1);
  EXPECT_TRUE(previews().empty());
  EXPECT_EQ(narrow(vm_record_log()).find("prepare"), std::string::npos);
  ASSERT_NE(find(GFN_DBERROR), nullptr);
  EXPECT_EQ(find(GFN_DBERROR)->text.rfind("The update table has no key columns", 0), 0u);
}

/* A key that is not updatable: without UPDATEKEYINPLACE the row would be deleted and
 * inserted again without the columns the INSERT cannot write, so the run is refused before
 * anything is written; a change that touches no updatable column is neither sent nor
 * counted. */
TEST_F(UpdateFixture, ChangesTheUpdateCannotWriteAreNeitherLostNorCounted) {
  // One edit on the same two rows, with what the run must return, preview, count and report.
  struct Case {
    const char* what;
    std::string table_extra;
    std::function<void(UpdateFixture*)> edit;
    int result;
    std::vector<std::string> statements;
    std::string counts;                   /* inserted/updated/deleted of UPDATEEND */
    std::string error;                    /* start of the DBERROR text; "" none */
  };
  std::vector<Case> cases = {
      {"key changed, delete and insert refused", "",
       [](UpdateFixture* f) {
         // This row could be written without trouble. That it is not shows that the refusal covers
         // the whole run and comes before the first statement.
         f->change(1, 2, "Bee");          /* a good row before it: not written either */
         f->change(0, 1, "Z");
       },
       -1, {}, "0/0/0",
       "Row 1 changed its key, so it would be deleted and inserted again, but the insert "
       "cannot write back code, hired. Nothing was written."},
      {"key changed in place: the key is not written", "updatekeyinplace=yes",
       [](UpdateFixture* f) { f->change(0, 1, "Z"); }, 0, {}, "0/0/0", ""},
      {"key and an updatable column changed in place", "updatekeyinplace=yes",
       [](UpdateFixture* f) {
         // The key change by itself cannot be written, but the name can. The WHERE clause uses the
         // old key 'A', the one still stored in the database.
         f->change(0, 1, "Z");
         f->change(0, 2, "Anne");
       },
       0, {"UPDATE emp SET name = 'Anne' WHERE code = 'A' "}, "0/1/0", ""},
      {"only a column that is not updatable changed", "",
       [](UpdateFixture* f) { f->change(0, 3, "2021-01-01"); }, 0, {}, "0/0/0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The key column has no update=yes, hired is read but not writable, and dept comes from
    // another table. The refusal therefore names code and hired, the columns of emp that would be
    // lost, and leaves dept out.
    compile(widen("release 9;\ndetail(height=20)\n"
                  "table(column=(type=char(10) name=code dbname=\"emp.code\" key=yes)\n"
                  " column=(type=char(20) name=name dbname=\"emp.name\" update=yes)\n"
                  " column=(type=date name=hired dbname=\"emp.hired\")\n"
                  " column=(type=char(20) name=dept dbname=\"dept.name\")\n"
                  " retrieve=\"select emp.code, emp.name, emp.hired, dept.name from emp, dept\"\n"
                  " update=\"emp\" updatewhere=0 " + c.table_extra + ")\n"));
    add_row({"A", "Ann", "2020-01-02", "Sales"});
    add_row({"B", "Bea", nullptr, "Sales"});
    c.edit(this);
    vm_record_reset();
    attach_recorder();
    events.clear();
    EXPECT_EQ(gfUpdateRows(control, 0, 0), c.result);
    EXPECT_EQ(previews(), c.statements);
    if (c.statements.empty()) {
      EXPECT_EQ(narrow(vm_record_log()).find("prepare"), std::string::npos) << narrow(vm_record_log());
    }
    // The end event is expected in the refused case as well, with zero counts; only a cancelled
    // start goes without it.
    const Event* end = find(GFN_UPDATEEND);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(std::to_string(end->words[0]) + "/" + std::to_string(end->words[1]) + "/" +
                  std::to_string(end->words[2]),
              c.counts);
    const Event* error = find(GFN_DBERROR);
    EXPECT_EQ(error ? error->text.substr(0, c.error.size()) : "", c.error);
    if (c.result != 0) {
      EXPECT_TRUE(status(0) & GF_ROW_KEY_CHANGED);  /* still pending */
    }
    vm_trans_disconnect(attached);
    attached = nullptr;
  }
}

TEST_F(UpdateFixture, IdentityValueComesBackIntoTheNewRow) {
  // The identity column becomes column 6. It is left null in the new row, since the database
  // assigns its value.
  compile(emp_definition(0, " column=(type=long name=id dbname=\"emp.id\" identity=yes update=yes)\n"));
  insert({"N", "New", nullptr, nullptr, nullptr});
  // The result the recorder returns when the run asks for the generated identity: one column, one
  // row, 42.
  vm_record_add_column(u"id", VM_DBT_LONG, 0);
  const WCHAR* row[] = {u"42"};
  vm_record_add_row(row, 1);
  attach_recorder();
  ASSERT_EQ(gfUpdateRows(control, 1, 0), 0);
  // The id is missing from the INSERT although the column is marked update=yes. The value arrives
  // afterwards through the identity request and is put into the row's item.
  EXPECT_EQ(previews(), std::vector<std::string>{"INSERT INTO emp ( code, name ) VALUES ( 'N', 'New' )"});
  EXPECT_NE(narrow(vm_record_log()).find("identity emp id\n"), std::string::npos);
  EXPECT_EQ(item(GF_PRIMARY, 0, 6), "42");
}

TEST_F(UpdateFixture, StoredProcedureUpdatesCheckTheRowCount) {
  // The delete goes through a procedure: `c` passes the original code in, and `n` is an output
  // that is written back to the name item.
  compile(emp_definition(
      0, "",
      "delete.method=\"del_emp\" delete.method.type=sp "
      "delete.method.arguments=((\"c\", column=(\"emp.code\", orig, in)), "
      "(\"n\", column=(\"emp.name\", new, out)))"));
  add_row({"A7", "Ann", "1", nullptr, nullptr});
  ASSERT_EQ(gfRemovePrimaryRow(control, 0, 0), 0);
  // The recorder has to announce that it can call procedures; a database that cannot makes the run
  // fail, as the typed test on SQLite shows.
  vm_record_set_info(VM_REQ_PROCEDURES, 1);
  attach_recorder();
  ASSERT_EQ(gfUpdateRows(control, 1, 0), 0);
  EXPECT_EQ(previews(), std::vector<std::string>{"execute del_emp "});
  EXPECT_NE(narrow(vm_record_log()).find("procedure del_emp in 'A7' out"), std::string::npos)
      << narrow(vm_record_log());
  EXPECT_EQ(item(GF_DELETE, 0, 2), "null");   /* the NULL output arrived as a null item */
  // keep_flags left the deleted row in its buffer. It is cleared here so that the second half
  // deals with row B alone.
  ASSERT_EQ(gfClearOriginalValuesOf(control), 0);
  EXPECT_EQ(table->buffers[GF_DELETE].count, 0);
  /* no row affected: 14088 */
  add_row({"B", "Bea", "1", nullptr, nullptr});
  ASSERT_EQ(gfRemovePrimaryRow(control, 0, 0), 0);
  // The check on the number of affected rows applies to procedure calls as it does to plain
  // statements, with the same message.
  vm_record_set_rows_affected(0);
  events.clear();
  EXPECT_EQ(gfUpdateRows(control, 0, 0), -1);
  ASSERT_NE(find(GFN_DBERROR), nullptr);
  EXPECT_EQ(find(GFN_DBERROR)->text.rfind("Row changed between retrieve and update.", 0), 0u);
}

/* COMPUTE and EXPRESSION arguments take their text from the row the statement writes: a
 * deleted row, a filtered row and a primary row alike. */
TEST_F(UpdateFixture, ProcedureArgumentsFromComputesAndExpressions) {
  // One argument of each kind: the original column value, a computed field found by its name, and
  // an expression evaluated for the row. For row A these give 'A', 'ANN' and 'Ann/A'.
  const std::string args =
      "((\"c\", column=(\"emp.code\", orig, in)), (\"t\", compute=(\"tag\")), "
      "(\"e\", expression=(\"name + '/' + code\")))";
  std::u16string text = emp_definition(
      0, "", "delete.method=\"del_emp\" delete.method.type=sp delete.method.arguments=" + args +
                 " update.method=\"upd_emp\" update.method.type=sp update.method.arguments=" + args);
  // The computed field belongs to the detail band and not to the table, so it is added after the
  // table's definition has been closed.
  text += u"compute(band=detail name=tag expression=\"upper(name)\" x=\"0\" y=\"0\" height=\"10\" width=\"10\")\n";
  compile(text);
  add_row({"A", "Ann", "1", nullptr, nullptr});
  add_row({"B", "Bea", "2", nullptr, nullptr});
  add_row({"C", "Cy", "3", nullptr, nullptr});
  change(1, 2, "Bee");
  change(2, 2, "Cyd");
  /* C goes to the filter buffer, as a filter would put it there */
  GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  ASSERT_EQ(gfBufferAppend(control->heap, table, GF_FILTER, primary->rows[2]), 0);
  // C is the last primary row, so nothing has to move up: dropping the count and clearing the
  // place is enough.
  primary->rows[--primary->count] = nullptr;
  ASSERT_EQ(gfRemovePrimaryRow(control, 0, 0), 0);   /* A to the delete buffer */
  // A fixed starting point, so that the check at the end can tell whether the run disturbed the
  // current row while it evaluated rows from other buffers.
  table->current_row = 0;
  vm_record_set_info(VM_REQ_PROCEDURES, 1);
  attach_recorder();
  ASSERT_EQ(gfUpdateRows(control, 1, 0), 0) << (find(GFN_DBERROR) ? find(GFN_DBERROR)->text : "");
  std::string log = narrow(vm_record_log());
  for (const char* line : {"procedure del_emp in 'A' in 'ANN' in 'Ann/A'\n",
                           "procedure upd_emp in 'B' in 'BEE' in 'Bee/B'\n",
                           "procedure upd_emp in 'C' in 'CYD' in 'Cyd/C'\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  // The deleted and the filtered row had to be evaluated although they are not in the primary
  // buffer. Afterwards the current row and the number of primary rows must be as they were.
  EXPECT_EQ(table->current_row, 0);
  EXPECT_EQ(table->buffers[GF_PRIMARY].count, 1);
}

/* ---- Round trips on real databases ----------------------------------------------------------- */

/* The rows of a query as "a|b|c" lines, every value read as text. */
std::vector<std::string> read_rows(const char16_t* dbms, const std::u16string& server,
                                   const std::u16string& user, const std::u16string& pass,
                                   const std::u16string& dbparm, const std::u16string& database,
                                   const char16_t* sql, int columns) {
  // Reads through a connection of its own and not through the control, so it shows what the
  // database really holds; changes that another session has not committed are not seen.
  std::vector<std::string> out;
  VmTransaction* t = nullptr;
  EXPECT_EQ(vm_trans_create(nullptr, dbms, server.c_str(), user.c_str(), pass.c_str(),
                            dbparm.c_str(), 0, &t), 0);
  EXPECT_EQ(vm_trans_connect(t, database.c_str(), u"", u"", 0), 0);
  EXPECT_EQ(vm_sql_prepare(t, sql, 1), 0) << narrow(t->error_text);
  vm_sql_describe_begin(t);
  // The receiving columns are described by hand. Each buffer starts with a 4-byte indicator,
  // followed by room for 80 UTF-16 characters of 2 bytes each, 164 bytes in all.
  t->descriptors = vm_list_create(t->heap, t->group);
  std::vector<std::vector<char>> buffers((size_t)columns, std::vector<char>(4 + 2 * 80));
  for (int c = 0; c < columns; c++) {
    auto* d = vm_mem_new<VmColumnDescriptor>(t->heap, t->group);
    // Asking for text whatever the column's own type lets one reader serve all queries and gives
    // values that can be compared as strings.
    d->db_type = VM_DBT_TEXT;
    d->length = 80;
    d->indicator_size = 4;
    d->buffer = buffers[c].data();
    d->value = buffers[c].data() + 4;
    vm_list_append(t->descriptors, d);
  }
  EXPECT_EQ(vm_sql_execute(t, 1, sql), 0) << narrow(t->error_text);
  while (vm_sql_fetch(t, t->descriptors) == 0) {
    std::string line;
    for (int c = 0; c < columns; c++) {
      int32_t indicator;
      // The indicator is copied out because the buffer is an array of char. A negative indicator
      // means null; otherwise the text begins right after these four bytes.
      memcpy(&indicator, buffers[c].data(), 4);
      line += (c ? "|" : "") + (indicator < 0 ? std::string("null")
                                              : narrow((const WCHAR*)(buffers[c].data() + 4)));
    }
    out.push_back(line);
  }
  // The buffers belong to the local vectors. The descriptors must stop pointing at them before the
  // statement is closed, so that nobody else tries to release that memory.
  for (VmListNode* n = t->descriptors->head; n; n = n->next) {
    auto* d = (VmColumnDescriptor*)n->item;
    d->buffer = d->value = nullptr;
  }
  vm_sql_close(t);
  vm_trans_disconnect(t);
  return out;
}

// Connection settings and the column types that differ between the databases, so the same round
// trip can run on each. The texts are owned here, because their c_str() pointers are passed on to
// connections.
struct Database {
  const char16_t* dbms;
  std::u16string server, user, pass, dbparm, database;
  const char16_t* id_type;                /* DDL of the identity column */
  const char16_t* datetime_type;          /* DDL of a date-and-time column */
  const char16_t* blob_type;              /* DDL of a binary column */
};

const char16_t* const round_trip_definition =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"emp.id\" key=yes identity=yes)\n"
    u" column=(type=char(10) name=code dbname=\"emp.code\" update=yes)\n"
    u" column=(type=char(20) name=name dbname=\"emp.name\" update=yes)\n"
    u" column=(type=number name=pay dbname=\"emp.pay\" update=yes)\n"
    u" column=(type=date name=hired dbname=\"emp.hired\" update=yes)\n"
    u" column=(type=datetime name=seen dbname=\"emp.seen\" update=yes)\n"
    u" retrieve=\"select id, code, name, pay, hired, seen from emp order by id\"\n"
    u" update=\"emp\" updatewhere=2)\n";

/* The rows hired on or after a date argument. */
const char16_t* const hired_since_definition =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"emp.id\" key=yes)\n"
    u" retrieve=\"select id from emp where hired >= :since order by id\"\n"
    u" arguments=((\"since\", date)))\n";

struct RoundTrip : UpdateFixture {
  /* Retrieve, edit, insert, delete and update in literal and in bind mode; a row changed
   * by someone else between retrieve and update fails the run and leaves the table as it
   * was. */
  void run_round_trip(const Database& db) {
    // Called both before and after an update; each call opens a new connection.
    auto rows = [&] {
      return read_rows(db.dbms, db.server, db.user, db.pass, db.dbparm, db.database,
                       u"select id, code, name, pay, hired, seen from emp order by id", 6);
    };
    auto script = [&](const std::vector<std::u16string>& statements) {
      run_script(db.dbms, db.server, db.user, db.pass, db.dbparm, db.database, statements);
    };
    // The table is dropped and filled again for each mode, so both start from the same rows with
    // ids 1 to 3. C has a null pay, and B has neither a hired date nor a seen time.
    for (int bind : {0, 1}) {
      SCOPED_TRACE(bind ? "bind" : "literal");
      script({u"drop table if exists emp",
              u"create table emp (id " + std::u16string(db.id_type) +
                  u", code varchar(10), name varchar(20), pay float8, hired date, seen " +
                  db.datetime_type + u")",
              u"insert into emp (code, name, pay, hired) values ('A', 'Ann', 1.5, '2024-02-28')",
              u"insert into emp (code, name, pay) values ('B', 'Bea', 2)",
              u"insert into emp (code, name, pay, hired, seen) values ('C', 'Cy', NULL, '2020-01-01', "
              u"'2020-01-01 08:00:00')"});
      compile(round_trip_definition);
      // Binding is what these databases do without being told; the literal pass turns it off with
      // DisableBind=1.
      connect_to(db.dbms, db.database.c_str(), db.server.c_str(), db.user.c_str(),
                 db.pass.c_str(), (db.dbparm + (bind ? u"" : u",DisableBind=1")).c_str());
      auto edit = [&] {
        // Retrieving starts again from the database, so pending edits and the inserted row from a
        // failed run are gone when this is called the second time. An ASSERT in here leaves only
        // the lambda.
        ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 3);
        change(0, 3, "O'Brien");
        change(0, 5, "2024-02-29");                         /* the old date in the WHERE */
        change(0, 6, "2024-02-29 23:59:58");
        // B is at index 1 and leaves by removal, so C moves from index 2 to 1, which is the row
        // the next change addresses.
        ASSERT_EQ(gfRemovePrimaryRow(control, 1, 0), 0);   /* B */
        change(1, 4, "9");                                  /* C */
      };
      edit();
      insert({nullptr, "N", "New", "7.25"});
      // Another session changes the pay of C after it was retrieved. With updatewhere=2 the UPDATE
      // of C compares the key and the old pay, still null in the control, and so finds no row.
      script({u"update emp set pay = 3 where code = 'C'"});
      std::vector<std::string> before = rows();
      events.clear();
      EXPECT_EQ(gfUpdateRows(control, 0, 0), -1);
      ASSERT_NE(find(GFN_DBERROR), nullptr);
      EXPECT_EQ(find(GFN_DBERROR)->text.rfind("Row changed between retrieve and update.", 0), 0u)
          << find(GFN_DBERROR)->text;
      // The DELETE of B and the UPDATE of A come before the failing statement, so an unchanged
      // table shows that they were rolled back.
      EXPECT_EQ(rows(), before);
      /* retrieved and edited again, the run succeeds */
      edit();
      int32_t n = insert({nullptr, "N", "New", "7.25"});
      events.clear();
      ASSERT_EQ(gfUpdateRows(control, 0, 0), 0)
          << (find(GFN_DBERROR) ? find(GFN_DBERROR)->text : "");
      // The id is read from the row instead of being assumed, since the database chooses it. It
      // must have arrived in the item, and it must be the one stored in the table.
      std::string id = item(GF_PRIMARY, n, 1);
      EXPECT_NE(id, "null");
      EXPECT_EQ(rows(), (std::vector<std::string>{"1|A|O'Brien|1.5|2024-02-29|2024-02-29 23:59:58",
                                                  "3|C|Cy|9|2020-01-01|2020-01-01 08:00:00",
                                                  id + "|N|New|7.25|null|null"}));
      EXPECT_EQ(status(0) & GF_ROW_MODIFIED, 0);
      EXPECT_EQ(table->buffers[GF_DELETE].count, 0);
      /* retrieved again, the dates and times come back whole */
      ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 3);
      EXPECT_EQ(item(GF_PRIMARY, 0, 5) + "|" + item(GF_PRIMARY, 0, 6), "2024-02-29|2024-02-29 23:59:58");
      EXPECT_EQ(item(GF_PRIMARY, 1, 5) + "|" + item(GF_PRIMARY, 1, 6), "2020-01-01|2020-01-01 08:00:00");
      /* a date retrieve argument, bound or written as the database's date literal */
      compile(hired_since_definition);
      connect_to(db.dbms, db.database.c_str(), db.server.c_str(), db.user.c_str(),
                 db.pass.c_str(), (db.dbparm + (bind ? u"" : u",DisableBind=1")).c_str());
      // After the update A was hired on 2024-02-29, C on 2020-01-01 and N has no date. The three
      // arguments therefore find 1, 2 and 0 rows: the comparison includes the day itself, and a
      // null date never matches.
      for (auto [since, count] : {std::pair{"2024-02-29", 1}, std::pair{"2020-01-01", 2},
                                  std::pair{"2024-03-01", 0}}) {
        SCOPED_TRACE(since);
        // Built in the heap of the control that is compiled now, and freed against the same
        // control after the retrieve.
        GFArgValueList* args = date_argument(since);
        EXPECT_EQ(gfRetrieveRows(control, 0, args), count);
        gfFreeArgValues(control, args);
      }
    }
  }

  /* One date retrieve argument in the control's heap. */
  GFArgValueList* date_argument(const char* iso) {
    // One item fits into the list structure itself, so no extra room is added here; a list of
    // several items needs a larger allocation. The caller frees the result with `gfFreeArgValues`.
    auto* list = (GFArgValueList*)vm_mem_alloc(control->heap, sizeof(GFArgValueList), 0);
    list->count = 1;
    list->items[0].type = GF_ARG_DATE;
    // -1 marks a single value, held in `single`, as opposed to an array of elements.
    list->items[0].elements = -1;
    auto* d = (VmDateTime*)vm_mem_alloc(control->heap, sizeof(VmDateTime), 0);
    std::u16string text = widen(iso);
    EXPECT_EQ(vm_datetime_parse(d, text.c_str(), VM_DT_DATE), 0);
    list->items[0].single = d;
    return list;
  }
};

TEST_F(RoundTrip, SQLite) {
  SqliteFile sqlite("emp.db");
  Database db{u"SQLite", u"", u"", u"", u"Create=yes", sqlite.file, u"integer primary key", u"datetime", u"blob"};
  run_round_trip(db);
  // Freed here and not left to TearDown, because TearDown runs after the local `sqlite` object has
  // already been destroyed.
  free_attached(control);
}

/* A name whose quoting no longer fits a short buffer must still be quoted whole: written
 * bare it would make an edit of employee 1 rename employee 3. */
TEST_F(UpdateFixture, LongNamesAreQuotedWholeWhateverTheirLength) {
  // A name that reads as SQL: written without quotes it would complete the statement for id 3 and
  // turn the rest into a comment.
  const std::string attack = "name = 'x' WHERE id = 3 --";
  struct Case {
    const char* what;
    std::string column_dbname, update_table;
  };
  std::vector<Case> cases = {
      {"column of 120 characters", "emp." + attack + std::string(120 - attack.size(), 'p'), "emp"},
      {"update table of 300 characters", "emp.name",
       "emp SET " + attack + std::string(300 - 8 - attack.size(), 'p')},
  };
  SqliteFile sqlite("emp.db");
  const std::u16string& file = sqlite.file;
  for (const Case& c : cases)
    for (int bind : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + (bind ? ", bind" : ", literal"));
      // Rows 1 and 3 only: the edit is made on 1, and a change to 3 would show that the name had
      // been read as SQL.
      sqlite.execute({u"drop table if exists emp", u"create table emp (id integer, name varchar(20))",
                      u"insert into emp values (1, 'Ann')", u"insert into emp values (3, 'Cy')"});
      compile(widen("release 9;\ndetail(height=20)\n"
                    "table(column=(type=long name=id dbname=\"emp.id\" key=yes)\n"
                    " column=(type=char(20) name=name dbname=\"" + c.column_dbname +
                    "\" update=yes)\n"
                    " retrieve=\"select id, name from emp order by id\"\n"
                    " update=\"" + c.update_table + "\" updatewhere=0)\n"));
      connect_to(u"SQLite", file.c_str(), u"", u"", u"", bind ? u"" : u"DisableBind=1");
      ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 2);
      change(0, 2, "Zed");
      events.clear();
      // Neither the column nor the table of that name exists, so a statement with the name quoted
      // as a whole must be rejected by the database.
      EXPECT_EQ(gfUpdateRows(control, 0, 0), -1);
      std::vector<std::string> p = previews();
      ASSERT_EQ(p.size(), 1u);
      // `substr(4)` takes off the "emp." prefix, because the SET clause names the column without
      // its table.
      std::string quoted = "\"" + (c.update_table == "emp" ? c.column_dbname.substr(4)
                                                           : c.update_table) + "\"";
      EXPECT_NE(p[0].find(quoted), std::string::npos) << p[0];
      EXPECT_EQ(read_rows(u"SQLite", u"", u"", u"", u"", file,
                          u"select id, name from emp order by id", 2),
                (std::vector<std::string>{"1|Ann", "3|Cy"}));
    }
  free_attached(control);
}

/* SQLite keeps a DECIMAL column's number as a REAL; one that 15 digits do not hold (1.1
 * times 123.45) is read whole, so that an update naming the old value in its WHERE clause
 * finds the row, bound or written as a literal. */
TEST_F(UpdateFixture, ADecimalStoredAsALongRealIsFoundByItsOldValue) {
  SqliteFile sqlite("orders.db");
  const std::u16string& file = sqlite.file;
  for (int bind : {0, 1}) {
    SCOPED_TRACE(bind ? "bind" : "literal");
    // 123.45 times 1.1 is about 135.795 and does not fit the two decimals declared; SQLite stores
    // the result as it is. Had the retrieve cut it to two places, the old value in the WHERE
    // clause would not match.
    sqlite.execute({u"drop table if exists orders",
                    u"create table orders (id integer, amount decimal(10,2), note varchar(10))",
                    u"insert into orders values (1, 123.45, 'a')", u"insert into orders values (2, 0.1, 'b')",
                    u"update orders set amount = amount * 1.1"});
    compile(u"release 9;\ndetail(height=20)\n"
            u"table(column=(type=long name=id dbname=\"orders.id\" key=yes)\n"
            u" column=(type=decimal(2) name=amount dbname=\"orders.amount\" update=yes)\n"
            u" column=(type=char(10) name=note dbname=\"orders.note\" update=yes)\n"
            u" retrieve=\"select id, amount, note from orders order by id\"\n"
            u" update=\"orders\" updatewhere=1)\n");
    connect_to(u"SQLite", file.c_str(), u"", u"", u"", bind ? u"" : u"DisableBind=1");
    ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 2);
    // Only the note changes, but updatewhere=1 also compares amount, an updatable column. A value
    // that lost digits on the way would find no row, and the run would fail its row-count check.
    change(0, 3, "x");
    change(1, 3, "y");
    events.clear();
    ASSERT_EQ(gfUpdateRows(control, 0, 0), 0) << (find(GFN_DBERROR) ? find(GFN_DBERROR)->text : "");
    EXPECT_EQ(read_rows(u"SQLite", u"", u"", u"", u"", file, u"select id, note from orders order by id", 2),
              (std::vector<std::string>{"1|x", "2|y"}));
  }
  free_attached(control);
}

/* A column made on a retrieved table: every row, in every buffer, grows a null item beside
 * what it held (fetched values, a change and its old value, a deleted row), the written
 * definition names the column, and the update writes it. */
TEST_F(UpdateFixture, CreatedTableColumnGrowsEveryRowAndIsWritten) {
  SqliteFile sqlite("emp.db");
  sqlite.execute({u"drop table if exists emp",
                  u"create table emp (id integer, name varchar(20), note varchar(10))",
                  u"insert into emp values (1, 'Ann', 'a')", u"insert into emp values (2, 'Bea', 'b')",
                  u"insert into emp values (3, 'Cy', 'c')"});
  // The database table has a note column that this definition does not mention; it is added to the
  // live control further down.
  compile(u"release 9;\ndetail(height=20)\n"
          u"table(column=(type=long name=id dbname=\"emp.id\" key=yes)\n"
          u" column=(type=char(20) name=name dbname=\"emp.name\" update=yes)\n"
          u" retrieve=\"select id, name from emp order by id\" update=\"emp\" updatewhere=0)\n");
  connect_to(u"SQLite", sqlite.file.c_str());
  ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 3);
  change(0, 2, "Anne");                                  /* old value "Ann" kept */
  ASSERT_EQ(gfRemovePrimaryRow(control, 2, 0), 0);       /* Cy to the delete buffer */
  ASSERT_EQ(table->buffers[GF_DELETE].count, 1);
  // Taken before the column is created and compared afterwards: growing a row must not change its
  // state.
  uint16_t statuses[] = {status(0), status(1), status(0, GF_DELETE)};
  // A null result means success; otherwise the returned text describes the error.
  WCHAR* error = gfModifyRun(control, u"create tablecolumn((type=char(10) name=note "
                                      u"dbname=\"emp.note\" update=yes))");
  ASSERT_EQ(error, nullptr) << narrow(error);
  // The fixture's shortcut still points at the record from before the change and must be refreshed
  // before `item` or `status` use it.
  table = control->table;                                /* the table record grew */
  // With three columns the count is 4, in keeping with column numbers that start at 1.
  ASSERT_EQ(table->column_count, 4);
  struct Row {
    int buffer;
    int32_t row;
    std::string id, name;
  } rows[] = {{GF_PRIMARY, 0, "1", "Anne"}, {GF_PRIMARY, 1, "2", "Bea"}, {GF_DELETE, 0, "3", "Cy"}};
  for (size_t i = 0; i < 3; i++) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.id);
    EXPECT_EQ(item(r.buffer, r.row, 1) + "|" + item(r.buffer, r.row, 2) + "|" + item(r.buffer, r.row, 3),
              r.id + "|" + r.name + "|null");
    EXPECT_EQ(status(r.row, r.buffer), statuses[i]);
  }
  EXPECT_NE(status(0) & GF_ROW_MODIFIED, 0);
  // The old values were kept from before the column existed, so they had to grow too. Slot 2 still
  // holds "Ann", and the new slot 3 must say that there is no old value.
  GFItemSlot* old = table->buffers[GF_PRIMARY].rows[0]->header.old_values;
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(narrow((const WCHAR*)gfItemGet(control->heap, table, 2, &old[2])), "Ann");
  EXPECT_EQ(old[3].kind(), GF_SLOT_UNCHANGED);

  WCHAR* syntax = gfDescribeRun(control, u"gridform.syntax");
  ASSERT_NE(syntax, nullptr);
  std::string written = narrow(syntax);
  // The description is allocated in the control's heap and is freed here, once its text has been
  // copied.
  vm_mem_free(control->heap, syntax);
  EXPECT_NE(written.find("name=note dbname=\"emp.note\""), std::string::npos) << written;

  // Row 2 gets a note through the new column. Row 1 keeps 'a' in the database although its item
  // shows null: an item that was never changed is left out of the UPDATE.
  change(1, 3, "noted");
  ASSERT_EQ(gfUpdateRows(control, 0, 0), 0) << (find(GFN_DBERROR) ? find(GFN_DBERROR)->text : "");
  EXPECT_EQ(read_rows(u"SQLite", u"", u"", u"", u"", sqlite.file, u"select id, name, note from emp order by id", 3),
            (std::vector<std::string>{"1|Anne|a", "2|Bea|noted"}));
  free_attached(control);
}

/* The throwaway server's settings with a fresh schema of the name to work in. */
Database pg_database(const char16_t* schema) {
  // The fields follow the order of `Database`; the port has no field of its own and travels in the
  // dbparm text.
  Database db{u"PostgreSQL", pg_env16("QX_PG_HOST"), pg_env16("QX_PG_USER"),
              pg_env16("QX_PG_PASSWORD"), u"Port=" + pg_env16("QX_PG_PORT"),
              pg_env16("QX_PG_DATABASE"), u"serial primary key", u"timestamp", u"bytea"};
  // Dropping with cascade removes what an earlier run left behind, so the callers can create their
  // tables and functions without dropping them first. Each caller passes a schema name of its own
  // to stay apart from the others.
  run_script(db.dbms, db.server, db.user, db.pass, db.dbparm, db.database,
             {u"drop schema if exists " + std::u16string(schema) + u" cascade",
              u"create schema " + std::u16string(schema)});
  // Added only after the schema exists, so that later connections work inside it while the script
  // above connects without it.
  db.dbparm += u",Schema=" + std::u16string(schema);
  return db;
}

TEST_F(RoundTrip, PostgreSQL) {
  QX_NEED_PG();
  run_round_trip(pg_database(u"qx_update_rt"));
}

TEST_F(RoundTrip, PostgreSQLStoredProcedureDelete) {
  QX_NEED_PG();
  Database db = pg_database(u"qx_update_sp");
  // The function returns the number of rows it deleted: 1 when the id was found and 0 when not.
  // The run checks this number as it would the row count of a plain DELETE.
  run_script(db.dbms, db.server, db.user, db.pass, db.dbparm, db.database,
             {u"create table emp (id serial primary key, code varchar(10), name varchar(20), "
              u"pay float8, hired date, seen timestamp)",
              u"insert into emp (code, name) values ('A', 'Ann'), ('B', 'Bea')",
              u"create function del_emp(c integer) returns integer language sql as "
              u"'with d as (delete from emp where id = c returning 1) select count(*)::int from d'"});
  std::u16string definition = round_trip_definition;
  // The last closing parenthesis ends the table definition, so inserting before it makes the
  // procedure an attribute of the table.
  definition.insert(definition.rfind(u")"),
                    u" delete.method=\"del_emp\" delete.method.type=sp "
                    u"delete.method.arguments=((\"c\", column=(\"emp.id\", orig, in)))");
  compile(definition);
  connect_to(db.dbms, db.database.c_str(), db.server.c_str(), db.user.c_str(), db.pass.c_str(),
             db.dbparm.c_str());
  ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 2);
  ASSERT_EQ(gfRemovePrimaryRow(control, 0, 0), 0);
  ASSERT_EQ(gfUpdateRows(control, 0, 0), 0) << (find(GFN_DBERROR) ? find(GFN_DBERROR)->text : "");
  EXPECT_EQ(read_rows(db.dbms, db.server, db.user, db.pass, db.dbparm, db.database,
                      u"select code from emp order by id", 1),
            std::vector<std::string>{"B"});
  /* the row went meanwhile: the procedure deletes nothing and the run fails with 14088 */
  ASSERT_EQ(gfRemovePrimaryRow(control, 0, 0), 0);
  // A was deleted by the first run, so index 0 was B when it was removed. Another session now
  // deletes B as well, the function returns 0, and the run must report the lost row.
  run_script(db.dbms, db.server, db.user, db.pass, db.dbparm, db.database,
             {u"delete from emp where code = 'B'"});
  events.clear();
  EXPECT_EQ(gfUpdateRows(control, 0, 0), -1);
  ASSERT_NE(find(GFN_DBERROR), nullptr);
  EXPECT_EQ(find(GFN_DBERROR)->text.rfind("Row changed between retrieve and update.", 0), 0u)
      << find(GFN_DBERROR)->text;
}

/* Literal mode on a server whose sessions read backslashes as escapes, by the role's setting
 * or by a SET of the session: a value ending in a backslash stays inside its literal, in an
 * edited item and in a string retrieve argument. */
TEST_F(RoundTrip, PostgreSQLLiteralsWithoutStandardStrings) {
  QX_NEED_PG();
  Database db = pg_database(u"qx_update_nostd");
  const std::u16string role = u"qx_nostd_update";
  // Roles belong to the whole server and outlive the dropped schema, so one that already exists is
  // accepted and only gets its password and setting again. The grant lets it create its table in
  // the schema.
  run_script(db.dbms, db.server, db.user, db.pass, db.dbparm, db.database,
             {u"do $$begin create role " + role + u" login; exception when duplicate_object or "
              u"unique_violation then null; end$$",
              u"alter role " + role + u" password '" + db.pass + u"'",
              u"alter role " + role + u" set standard_conforming_strings = off",
              u"grant all on schema qx_update_nostd to " + role});
  const char16_t* definition =
      u"release 9;\ndetail(height=20)\n"
      u"table(column=(type=long name=id dbname=\"emp.id\" key=yes)\n"
      u" column=(type=char(20) name=name dbname=\"emp.name\" update=yes)\n"
      u" column=(type=char(40) name=note dbname=\"emp.note\" update=yes)\n"
      u" column=(type=number name=pay dbname=\"emp.pay\" update=yes)\n"
      u" retrieve=\"select id, name, note, pay from emp where name = :a or note = :b order by id\"\n"
      u" update=\"emp\" updatewhere=0 arguments=((\"a\", string), (\"b\", string)))\n";
  auto strings = [&](const char16_t* a, const char16_t* b) {
    // The two argument items are added to the size of the list; the date helper, with a single
    // item, gets by without this.
    auto* list = (GFArgValueList*)vm_mem_alloc(control->heap, sizeof(GFArgValueList) + 2 * sizeof(GFArgValue), 0);
    list->count = 2;
    const char16_t* values[] = {a, b};
    for (int i = 0; i < 2; i++) {
      list->items[i].type = GF_ARG_STRING;
      list->items[i].elements = -1;
      list->items[i].single = vm_mem_strdup(control->heap, values[i], 0);
    }
    return list;
  };
  // The setting is switched off in two ways: as the role's default, in force when a session
  // starts, or by a SET in a session already open. Literals have to be right in both.
  for (bool by_role : {true, false}) {
    SCOPED_TRACE(by_role ? "role setting" : "session SET");
    Database as = db;
    as.user = by_role ? role : db.user;
    run_script(as.dbms, as.server, as.user, as.pass, as.dbparm, as.database,
               {u"drop table if exists emp",
                u"create table emp (id integer, name varchar(20), note varchar(40), pay float8)",
                u"insert into emp values (1, 'Ann', 'n', 1), (2, 'Bea', 'n', 2)"});
    compile(definition);
    connect_to(as.dbms, as.database.c_str(), as.server.c_str(), as.user.c_str(), as.pass.c_str(),
               (as.dbparm + u",DisableBind=1").c_str());
    // A SET applies only to the session that made it. The test therefore opens the session itself
    // and lends it to the control, which would otherwise connect anew with the server's default.
    if (!by_role) {
      ASSERT_EQ(vm_trans_create(nullptr, as.dbms, as.server.c_str(), as.user.c_str(), as.pass.c_str(),
                                (as.dbparm + u",DisableBind=1").c_str(), 0, &attached), 0);
      ASSERT_EQ(vm_trans_connect(attached, as.database.c_str(), u"", u"", 0), 0);
      const char16_t* set = u"set standard_conforming_strings = off";
      ASSERT_EQ(vm_sql_prepare(attached, set, 1), 0) << narrow(attached->error_text);
      ASSERT_EQ(vm_sql_execute(attached, 0, set), 0) << narrow(attached->error_text);
      vm_sql_close(attached);
      table->connection.transaction = attached;
    }
    /* a first argument that got out of its literal would let the second match every row */
    GFArgValueList* args = strings(u"\\", u" or 1=1 --");
    // If the backslash escaped its closing quote, the first literal would run on to the opening
    // quote of the second, and `or 1=1` would be read as a condition. No name or note has these
    // values, so the right answer is 0 rows.
    EXPECT_EQ(gfRetrieveRows(control, 0, args), 0);
    gfFreeArgValues(control, args);
    // Name 'Ann' or note 'n' matches both rows, which gives the update below something to edit.
    args = strings(u"Ann", u"n");
    ASSERT_EQ(gfRetrieveRows(control, 0, args), 2);
    gfFreeArgValues(control, args);
    // The same trap in a SET clause: if the name's literal did not end after the backslash, the
    // note would be read as SQL, set the pay to 0 and comment out the WHERE clause. The final
    // check therefore looks at both pays.
    change(0, 2, "x\\");
    change(0, 3, ", pay = 0 --");
    events.clear();
    ASSERT_EQ(gfUpdateRows(control, 0, 0), 0) << (find(GFN_DBERROR) ? find(GFN_DBERROR)->text : "");
    // The run does not commit a lent transaction, so the test has to, or the separate connection
    // of `read_rows` would not see the change. The control's pointer is cleared before the
    // transaction goes away.
    if (attached) {
      ASSERT_EQ(vm_trans_commit(attached), 0);
      table->connection.transaction = nullptr;
      vm_trans_disconnect(attached);
      attached = nullptr;
    }
    EXPECT_EQ(read_rows(db.dbms, db.server, db.user, db.pass, db.dbparm, db.database,
                        u"select id, name, note, pay from emp order by id", 4),
              (std::vector<std::string>{"1|x\\|, pay = 0 --|1", "2|Bea|n|2"}));
  }
}

/* ---- One typed table on every database and in both modes ------------------------------------ */

struct TypedCase {
  // One database in one mode; the name also becomes the suffix of the test's name.
  const char* name;
  const char16_t* dbms;
  bool bind;
};

// GoogleTest finds this function by its name and prints the parameter with it, instead of dumping
// the bytes of the structure.
void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

/* long, number, decimal, char, date, time and date-and-time columns, every one updatable and
 * compared in the WHERE of updates and deletes (updatewhere=1); deletes go through a stored
 * procedure whose arguments are a long, a number, a decimal and a date. */
const char16_t* const typed_definition =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"typed.id\" key=yes update=yes)\n"
    u" column=(type=long name=l dbname=\"typed.l\" update=yes)\n"
    u" column=(type=number name=n dbname=\"typed.n\" update=yes)\n"
    u" column=(type=decimal(2) name=d dbname=\"typed.d\" update=yes)\n"
    u" column=(type=char(10) name=c dbname=\"typed.c\" update=yes)\n"
    u" column=(type=date name=dt dbname=\"typed.dt\" update=yes)\n"
    u" column=(type=time name=tm dbname=\"typed.tm\" update=yes)\n"
    u" column=(type=datetime name=ts dbname=\"typed.ts\" update=yes)\n"
    u" retrieve=\"select id, l, n, d, c, dt, tm, ts from typed order by id\"\n"
    u" update=\"typed\" updatewhere=1\n"
    u" delete.method=\"del_typed\" delete.method.type=sp delete.method.arguments=("
    u"(\"i\", column=(\"typed.id\", orig, in)), (\"nn\", column=(\"typed.n\", orig, in)), "
    u"(\"dd\", column=(\"typed.d\", orig, in)), (\"dday\", column=(\"typed.dt\", orig, in))))\n";

struct TypedTable : UpdateFixture, testing::WithParamInterface<TypedCase> {
  Database db;
  // Stays empty for PostgreSQL, which is how TearDown knows that there is no directory to remove.
  std::filesystem::path dir;

  void TearDown() override {
    // The base class goes first, because it frees the control that worked on the file in the
    // directory removed next.
    UpdateFixture::TearDown();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  /* The rows as "id|l|n|d|c|dt|tm|ts", read through the engine's typed items. */
  std::vector<std::string> typed_rows() {
    // Only the primary buffer is read. Right after an update it shows what the control believes,
    // so the test retrieves again before it compares.
    std::vector<std::string> out;
    for (int32_t row = 0; row < table->buffers[GF_PRIMARY].count; row++) {
      std::string line = item(GF_PRIMARY, row, 1);
      for (int c = 2; c <= 8; c++) line += "|" + item(GF_PRIMARY, row, c);
      out.push_back(line);
    }
    return out;
  }
  void set_row(int32_t row, const std::vector<const char*>& values) {
    // The values start at column 2; the id in column 1 is left alone, so the rows keep their key.
    for (size_t c = 0; c < values.size(); c++) change(row, (int)c + 2, values[c]);
  }
  // The first reported error, or an empty text; it explains a failed assertion.
  std::string error() const { return find(GFN_DBERROR) ? find(GFN_DBERROR)->text : ""; }
};

TEST_P(TypedTable, RetrievedUpdatedAndReadBack) {
  const TypedCase& k = GetParam();
  bool pg = std::u16string(k.dbms) == u"PostgreSQL";
  if (pg) {
    QX_NEED_PG();
    // Bind and literal mode get a schema each, so the two cases do not share a table.
    db = pg_database(k.bind ? u"qx_typed_bind" : u"qx_typed_literal");
  } else {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a string constant.
    char tmpl[] = "/tmp/qx_typed_XXXXXX";
    dir = mkdtemp(tmpl);
    db = Database{u"SQLite", u"", u"", u"", u"Create=yes", widen((dir / "typed.db").string()),
                  u"integer primary key", u"datetime", u"blob"};
  }
  auto script = [&](const std::vector<std::u16string>& statements) {
    run_script(db.dbms, db.server, db.user, db.pass, db.dbparm, db.database, statements);
  };
  // The same three bytes, 00, FF and 41, in the notation of each database.
  std::u16string blob = pg ? u"'\\x00ff41'::bytea" : u"X'00FF41'";
  // Row 1 has all columns filled and row 2 only its id and the blob, so the retrieve and the later
  // WHERE clauses meet both values and nulls of each type.
  script({u"drop table if exists typed",
          u"create table typed (id integer primary key, l integer, n float8, d numeric(12,2), "
          u"c varchar(10), dt date, tm time, ts " + std::u16string(db.datetime_type) + u", b " +
              db.blob_type + u")",
          u"insert into typed values (1, -7, 1.5, 1234.50, 'O''Brien', '2024-02-29', '23:59:58', "
          u"'2024-02-29 23:59:58', " + blob + u")",
          u"insert into typed (id, b) values (2, " + blob + u")"});
  // The row goes only if all four arguments equal what is stored, so an argument that was altered
  // on its way leads to a count of 0 and a failed run.
  if (pg)
    script({u"create function del_typed(i integer, nn float8, dd numeric, dday date) returns integer "
            u"language sql as 'with x as (delete from typed where id = i and n = nn and d = dd and "
            u"dt = dday returning 1) select count(*)::int from x'"});
  compile(typed_definition);
  connect_to(db.dbms, db.database.c_str(), db.server.c_str(), db.user.c_str(), db.pass.c_str(),
             (db.dbparm + (k.bind ? u"" : u",DisableBind=1")).c_str());
  ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 2);
  EXPECT_EQ(typed_rows(), (std::vector<std::string>{
                              "1|-7|1.500000|1234.5|O'Brien|2024-02-29|23:59:58|2024-02-29 23:59:58",
                              "2|null|null|null|null|null|null|null"}));

  /* every column of each row changed, the nulls filled in, a row inserted */
  set_row(0, {"2147483647", "-0.25", "-0.01", "Zo\u00eb", "1999-12-31", "00:00:01", "2000-01-01 00:00:00"});
  // All seven old values of row 2 are null, and updatewhere=1 compares them in the WHERE clause,
  // so each has to be tested as a null for the row to be found.
  set_row(1, {"0", "3", "99999999.99", "x", "2000-02-29", "12:00:00", "1970-01-01 00:00:01"});
  // The id is given here, because this definition has no identity column. The decimal 0.10 comes
  // back as "0.1", since `item` drops trailing zeros.
  insert({"3", "1", "0.5", "0.10", "new", "2024-03-01", "06:30:00", "2024-03-01 06:30:00"});
  events.clear();
  ASSERT_EQ(gfUpdateRows(control, 0, 0), 0) << error();
  const std::vector<std::string> written = {
      "1|2147483647|-0.250000|-0.01|Zo\u00eb|1999-12-31|00:00:01|2000-01-01 00:00:00",
      "2|0|3.000000|99999999.99|x|2000-02-29|12:00:00|1970-01-01 00:00:01",
      "3|1|0.500000|0.1|new|2024-03-01|06:30:00|2024-03-01 06:30:00"};
  // Retrieved anew, so the comparison is with what the database stored and not with the items just
  // edited.
  ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 3);
  EXPECT_EQ(typed_rows(), written);
  /* the blob, which no column of the definition reads, is left as it was */
  const char16_t* blobs = pg ? u"select id, upper(encode(b, 'hex')) from typed order by id"
                             : u"select id, hex(b) from typed order by id";
  // Row 3 was inserted without a blob. PostgreSQL's encode returns null for it, while SQLite's hex
  // returns an empty text, hence the two expected endings.
  EXPECT_EQ(read_rows(db.dbms, db.server, db.user, db.pass, db.dbparm, db.database, blobs, 2),
            (std::vector<std::string>{"1|00FF41", "2|00FF41", pg ? "3|null" : "3|"}));

  /* a delete through the procedure: its long, number, decimal and date arguments must all
   * arrive as they were retrieved, or it deletes nothing and the run fails */
  ASSERT_EQ(gfRemovePrimaryRow(control, 2, 0), 0);
  events.clear();
  if (pg) {
    ASSERT_EQ(gfUpdateRows(control, 0, 0), 0) << error();
    ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 2);
    EXPECT_EQ(typed_rows(), std::vector<std::string>(written.begin(), written.begin() + 2));
  } else {                                /* SQLite has none: the run says so */
    // The definition still asks for a procedure, so on SQLite the delete fails with a message of
    // its own; the run does not fall back to a DELETE statement.
    EXPECT_EQ(gfUpdateRows(control, 0, 0), -1);
    EXPECT_EQ(error().rfind("The database cannot call stored procedures.", 0), 0u) << error();
  }
}

// The last argument names each instance after its case. GoogleTest requires these names to be
// unique and made of letters, digits and underscores, so a new case needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(Drivers, TypedTable,
                         testing::Values(TypedCase{"SQLiteBind", u"SQLite", true},
                                         TypedCase{"SQLiteLiteral", u"SQLite", false},
                                         TypedCase{"PostgreSQLBind", u"PostgreSQL", true},
                                         TypedCase{"PostgreSQLLiteral", u"PostgreSQL", false}),
                         [](const testing::TestParamInfo<TypedCase>& param_info) { return param_info.param.name; });

}  // namespace
