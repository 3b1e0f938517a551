/* test_operation_callbacks.cpp - calls made from inside the events of a running retrieve,
 * update, print or import that would free or move the rows it holds or replace its table
 * (Reset, RowsDiscard, DeleteRow, InsertRow, ResetUpdate, Retrieve, Modify TABLE): where
 * the operation holds them each is refused with its failure answer and the operation ends
 * as it does without the call; around a retrieve's start and end events, which it holds
 * nothing across, the call is made; over SQLite and through the recording driver. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../data/sql_script.h"
#include "../print/print_fixture.h"
#include "store/store.h"

namespace {

const char16_t* const definition =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\" key=yes update=yes)\n"
    u" column=(type=char(20) name=nm dbname=\"nm\" update=yes)\n"
    u" retrieve=\"select id, nm from t\" update=\"t\")\n"
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"50\" height=\"16\" tabsequence=10)\n"
    u"column(band=detail id=2 name=nm x=\"60\" y=\"1\" width=\"90\" height=\"16\" tabsequence=20)\n";

enum Operation { RETRIEVE, UPDATE, PRINT, IMPORT };

/* What a run ended with: the operation's answer, the call's answer, how often the event
 * fired, the rows left. */
struct Outcome {
  intptr_t answer = 0;
  intptr_t call_answer = 0;
  int fired = 0;
  std::string rows;
};

struct OperationCallbacks : PdfPrintTest, SqliteFile {
  OperationCallbacks() : PdfPrintTest("callbacks.pdf"), SqliteFile("callbacks.db") {}

  /* SQLite: three rows, nm never null (so that the update's NULL fails). The recording
   * driver: the same rows, its third execute failing. */
  void connect(bool sqlite) {
    if (sqlite) {
      std::filesystem::remove(std::filesystem::path(narrow(file.c_str())));
      execute({u"create table t (id INTEGER PRIMARY KEY, nm VARCHAR(20) NOT NULL)",
               u"insert into t values (1, 'one')", u"insert into t values (2, 'two')",
               u"insert into t values (3, 'three')"});
      set_connection(control, {u"SQLite", file.c_str()});
      return;
    }
    vm_record_reset();
    vm_record_set_info(VM_INFO_OWN_DESCRIPTORS, 0);
    vm_record_add_column(u"id", VM_DBT_LONG, 44);
    vm_record_add_column(u"nm", VM_DBT_CHAR, 21);
    const WCHAR* rows[][2] = {{u"1", u"one"}, {u"2", u"two"}, {u"3", u"three"}};
    for (auto& row : rows) vm_record_add_row(row, 2);
    vm_record_set_rows_affected(1);
    set_connection(control, {u"Record", u"db"});
  }

  std::string rows_text() {
    std::string out;
    GFTable* table = control->table;
    for (int b : {GF_PRIMARY, GF_DELETE, GF_FILTER}) {
      out += "|";
      for (int32_t r = 0; r < table->buffers[b].count; r++) {
        GFRow* row = table->buffers[b].rows[r];
        for (int j = 1; j < table->column_count; j++) {
          void* v = gfItemGet(control->heap, table, j, &row->slots[j]);
          out += !v ? "~" : j == 1 ? std::to_string(*(int32_t*)v) : narrow((const WCHAR*)v);
          gfItemRelease(control->heap, table, j, &row->slots[j], v);
          out += j + 1 < table->column_count ? "," : " ";
        }
      }
    }
    return out;
  }

  /* Runs the operation on a new Gridform; the call is made the first time the event fires. */
  Outcome run(bool sqlite, Operation operation, int event, std::function<intptr_t()> call) {
    Outcome outcome;
    control = compile_checked(definition);
    gfAttachControl(control, nullptr);
    gfSetNotifyHook(control, &WindowTest::receive, this);
    control->flags_b |= GF_FB_QUIET;
    create();
    connect(sqlite);
    if (operation != RETRIEVE) {
      EXPECT_EQ(gfRetrieve(window, nullptr, 0), 3);
    }
    action = [&](int code, const GFEventArgs*) -> intptr_t {
      if (code == event && outcome.fired++ == 0 && call) outcome.call_answer = call();
      return 0;
    };
    switch (operation) {
      case RETRIEVE: outcome.answer = gfRetrieve(window, nullptr, 1); break;
      case UPDATE: {
        /* a delete, an update setting NULL, an insert: the third statement fails */
        EXPECT_EQ(gfRowChangeValue(control, 0, 2, nullptr), 0);
        EXPECT_EQ(send(GFM_DELETEROW, 0, 2), 1);
        int32_t row = gfInsertRowAt(control, 0) - 1;
        auto* id = (int32_t*)vm_mem_alloc(control->heap, sizeof(int32_t), 0);
        *id = 9;
        EXPECT_EQ(gfRowChangeValue(control, row, 1, id), 0);
        if (!sqlite) vm_record_fail(VM_RECORD_EXECUTE, 2, u"refused");
        outcome.answer = send(GFM_UPDATE, 0, 0);
        break;
      }
      case PRINT: outcome.answer = send(GFM_PRINT, 1, 0); break;
      case IMPORT: {
        /* the second row's id does not read: the item error ends the import */
        GFImportRequest request{u"7\tseven\nx\teks\n", GF_IMPORT_STRING, 1, 0, 1, 0, 1};
        outcome.answer = gfImportRows(control, &request);
        break;
      }
    }
    action = nullptr;
    outcome.rows = rows_text();
    DestroyWindow(window);                /* the window frees its control */
    window = nullptr;
    control = nullptr;
    events.clear();
    return outcome;
  }
};

TEST_F(OperationCallbacks, CallsThatWouldFreeHeldRowsAreRefused) {
  struct Call {
    const char* name;
    std::function<intptr_t()> make;
    intptr_t refused;
  };
  const std::vector<Call> calls = {
      {"Reset", [&] { return send(GFM_RESET); }, -1},
      {"RowsDiscard", [&] { return (intptr_t)gfRowsDiscard(window, 1, 1, GF_PRIMARY); }, -5},
      {"DeleteRow", [&] { return send(GFM_DELETEROW, 0, 1); }, -1},
      {"InsertRow", [&] { return send(GFM_INSERTROW, 0, 0); }, GF_ERR_ROWS_IN_USE},
      {"ResetUpdate", [&] { return (intptr_t)gfClearOriginalValues(window); }, -5},
      {"Retrieve", [&] { return (intptr_t)gfRetrieve(window, nullptr, 0); }, -1},
      {"Modify table", [&] {
         WCHAR* error = gfModify(window, u"table(column=(type=long name=id dbname=\"id\") "
                                         u"retrieve=\"select id from t\")");
         gfStgFree(window, error);
         return (intptr_t)(error ? -1 : 0);
       }, -1},
  };
  /* held: the call is refused; else the operation takes the table again after the event
     and the call is made (under the sanitizer, nothing freed is read) */
  struct Case {
    Operation operation;
    int event;
    const char* name;
    bool held;
  } cases[] = {
      {RETRIEVE, GFN_RETRIEVESTART, "retrieve start", false},
      {RETRIEVE, GFN_SQLPREVIEW, "retrieve preview", true},
      {RETRIEVE, GFN_RETRIEVEROW, "retrieve row", true},
      {RETRIEVE, GFN_RETRIEVEEND, "retrieve end", false},
      {UPDATE, GFN_SQLPREVIEW, "update preview", true},
      {UPDATE, GFN_DBERROR, "update error", true},
      {PRINT, GFN_PRINTSTART, "print start", true},
      {PRINT, GFN_PRINTPAGE, "print page", true},
      {PRINT, GFN_PRINTEND, "print end", true},
      {IMPORT, GFN_ITEMERROR, "import item error", true},
  };
  for (bool sqlite : {true, false}) {
    for (const Case& c : cases) {
      Outcome plain = run(sqlite, c.operation, c.event, nullptr);
      for (const Call& call : calls) {
        SCOPED_TRACE(std::string(sqlite ? "SQLite, " : "recording, ") + c.name + ", " + call.name);
        Outcome made = run(sqlite, c.operation, c.event, call.make);
        EXPECT_GE(made.fired, 1);
        if (!c.held) continue;
        EXPECT_EQ(made.call_answer, call.refused);
        EXPECT_EQ(made.answer, plain.answer);
        EXPECT_EQ(made.rows, plain.rows);
      }
    }
  }
}

}  // namespace
