/* test_retrieve.cpp - retrieve from a SQLite file built here (types, nulls, arguments as
 * literals and bound, the events in order with their answers, cancel, Reset, as-needed
 * blocks, ReselectRow, a window destroyed from inside the fetch, a column destroyed before
 * it), and the database error paths through the recording driver (connect, prepare,
 * execute, fetch). */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "api/api.h"
#include "syntax/syntax.h"
#include "data/data.h"
#include "expr/expr.h"
#include "model/objects.h"
#include "props/modify.h"
#include "props/props.h"
#include "sql_script.h"
#include "support/controls.h"
#include "support/text.h"
#include "support/windows.h"
#include "view/layout.h"
#include "qxvm25_window.h"

namespace {

#define WM_TEST_CANCEL (WM_USER + 1)   /* the user's cancel, as a posted message */
int cancel_answer = 0;

/* A window whose cancel message cancels the retrieve of its Gridform. */
LRESULT test_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TEST_CANCEL) {
    cancel_answer = gfDBCancel(w);
    return 0;
  }
  return DefWindowProcW(w, msg, wp, lp);
}

HWND make_window(int height) {
  EXPECT_TRUE(test_window_class(u"QxRetrieveTest", test_proc));
  return CreateWindowW(u"QxRetrieveTest", u"", WS_VISIBLE, 0, 0, 200, height, nullptr, nullptr,
                       nullptr, nullptr);
}

/* One delivered event: its code and the words as the receiver saw them (texts copied). */
struct Event {
  int code;
  intptr_t w0;
  std::string text;                       /* word 1 of DBERROR, word 2 of SQLPREVIEW */
  std::string sql;                        /* word 2 of DBERROR */
};

const char16_t* const emp_definition =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\" key=yes)\n"
    u" column=(type=char(20) name=name dbname=\"name\" update=yes)\n"
    u" column=(type=date name=hired dbname=\"hired\")\n"
    u" column=(type=decimal(2) name=salary dbname=\"salary\")\n"
    u" retrieve=\"select id, name, hired, salary from emp where dept = :d order by id\"\n"
    u" update=\"emp\" arguments=((\"d\", number)))\n";

/* A compiled control registered as live, with its events recorded and answered from a
 * table (or by a custom action), and a SQLite file of employees. */
struct RetrieveFixture : testing::Test, SqliteFile {
  GFControl* control = nullptr;
  GFTable* table = nullptr;
  std::vector<Event> events;
  std::map<int, intptr_t> answers;
  std::function<intptr_t(int code, const GFEventArgs*)> action;
  HWND window = nullptr;

  RetrieveFixture() : SqliteFile("emp.db") {}
  void SetUp() override {
    std::vector<std::u16string> script = {
        u"create table emp (id INTEGER, name VARCHAR(20), hired DATE, salary DECIMAL(10,2), "
        u"dept INTEGER)",
        u"insert into emp values (1, 'Ann', '2020-01-15', 1234.50, 10)",
        u"insert into emp values (2, 'O''Brien', NULL, 99.99, 10)",
        u"insert into emp values (3, NULL, '2019-12-31', NULL, 10)",
        u"insert into emp values (4, 'Dan', '2021-06-01', 10, 20)"};
    for (int i = 5; i <= 24; i++)
      script.push_back(u"insert into emp values (" + widen(std::to_string(i)) + u", 'E" +
                       widen(std::to_string(i)) + u"', NULL, NULL, 30)");
    execute(script);
    vm_record_reset();
    qx_message_box_reset();
    compile(emp_definition);
  }
  void TearDown() override {
    free_attached(control);
    if (window) DestroyWindow(window);
  }


  void compile(const char16_t* text) {
    free_attached(control);
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(text, error, nullptr);
    ASSERT_NE(control, nullptr) << narrow(error);
    table = control->table;
    control->units = GF_UNITS_PIXELS;
    gfAttachControl(control, window);
    gfSetNotifyHook(control, &RetrieveFixture::receive, this);
    connect_to(u"SQLite", file.c_str());
  }

  void set_text(WCHAR** field, const char16_t* value) {
    vm_mem_free(control->heap, *field);
    *field = value ? vm_mem_strdup(control->heap, value, 0) : nullptr;
  }
  /* The connection texts: DBMS, Database and DBParm as given, the others empty. */
  void connect_to(const char16_t* dbms, const char16_t* database, const char16_t* dbparm = nullptr) {
    set_connection(control, {dbms, database, dbparm});
  }

  static intptr_t receive(GFControl*, int code, const GFEventArgs* args, void* data) {
    auto* self = (RetrieveFixture*)data;
    Event e{code, args->words[0], "", ""};
    if (code == GFN_DBERROR) {
      e.text = narrow((const WCHAR*)args->words[1]);
      if (args->words[2]) e.sql = narrow((const WCHAR*)args->words[2]);
    }
    if (code == GFN_SQLPREVIEW) e.text = narrow((const WCHAR*)args->words[2]);
    self->events.push_back(e);
    if (self->action) return self->action(code, args);
    auto found = self->answers.find(code);
    return found == self->answers.end() ? 0 : found->second;
  }

  /* The codes of the recorded events, RETRIEVEROW runs written as "row*n". */
  std::string codes() const {
    std::string out;
    for (size_t i = 0; i < events.size(); i++) {
      int code = events[i].code;
      if (code == GFN_RETRIEVEROW) {
        size_t n = 0;
        while (i < events.size() && events[i].code == GFN_RETRIEVEROW) i++, n++;
        i--;
        out += "row*" + std::to_string(n) + " ";
        continue;
      }
      out += code == GFN_RETRIEVESTART ? "start "
             : code == GFN_RETRIEVEEND ? "end(" + std::to_string(events[i].w0) + ") "
             : code == GFN_SQLPREVIEW  ? "preview "
             : code == GFN_DBERROR     ? "dberror "
             : code == GFN_NEEDTRANSACTION ? "needtrans "
                                           : "? ";
    }
    return out;
  }
  const Event* find(int code) const {
    for (const Event& e : events)
      if (e.code == code) return &e;
    return nullptr;
  }

  /* A list of single number arguments in the control's heap. */
  GFArgValueList* numbers(std::vector<double> values) {
    size_t n = values.size();
    auto* out = (GFArgValueList*)vm_mem_alloc(control->heap, sizeof(GFArgValueList) + n * sizeof(GFArgValue), 0);
    out->count = (int16_t)n;
    for (size_t i = 0; i < n; i++) {
      out->items[i].type = GF_ARG_NUMBER;
      out->items[i].elements = -1;
      double* v = (double*)vm_mem_alloc(control->heap, sizeof(double), 0);
      *v = values[i];
      out->items[i].single = v;
    }
    return out;
  }
  int32_t retrieve(std::vector<double> args, int dispatch = 1) {
    GFArgValueList* list = numbers(args);
    int32_t n = gfRetrieveRows(control, dispatch, list);
    if (control) gfFreeArgValues(control, list);
    return n;
  }

  int32_t rows() const { return table->buffers[GF_PRIMARY].count; }
  /* An item as text: numbers in digits, dates as y-m-d, decimals as the VM writes them. */
  std::string item(int32_t row, int column) {
    GFItemSlot* slot = &table->buffers[GF_PRIMARY].rows[row]->slots[column];
    void* v = gfItemGet(control->heap, table, column, slot);
    std::string out = "null";
    if (v) {
      switch (table->columns[column].type) {
        case GF_TYPE_LONG: out = std::to_string(*(int32_t*)v); break;
        case GF_TYPE_CHAR: out = narrow((const WCHAR*)v); break;
        case GF_TYPE_DATE: {
          auto* d = (VmDateTime*)v;
          out = std::to_string(d->year + 1900) + "-" + std::to_string(d->month + 1) + "-" +
                std::to_string(d->day) + (d->hour == VM_NO_TIME ? "" : " +time");
          break;
        }
        case GF_TYPE_DECIMAL: {
          WCHAR text[64];
          vm_decimal_to_string(text, 64, (const VmDecimal*)v);
          out = narrow(text);
          break;
        }
        default: out = "?";
      }
    }
    gfItemRelease(control->heap, table, column, slot, v);
    return out;
  }
  std::string row_text(int32_t row) {
    std::string out;
    for (int c = 1; c < table->column_count; c++) out += (c > 1 ? "|" : "") + item(row, c);
    return out;
  }
};

/* ---- A real retrieve ------------------------------------------------------------------------ */

TEST_F(RetrieveFixture, RowsArriveTypedWithNullsInLiteralAndBindMode) {
  struct Mode {
    const char16_t* dbparm;
    const char* where;                    /* how the argument appears in the previewed text */
  };
  for (const Mode& mode : {Mode{u"DisableBind=1", "dept = 10 "}, Mode{nullptr, "dept = :d "}}) {
    SCOPED_TRACE(mode.where);
    connect_to(u"SQLite", file.c_str(), mode.dbparm);
    events.clear();
    ASSERT_EQ(retrieve({10}), 3);
    EXPECT_EQ(row_text(0), "1|Ann|2020-1-15|1234.5");
    EXPECT_EQ(row_text(1), "2|O'Brien|null|99.99");
    EXPECT_EQ(row_text(2), "3|null|2019-12-31|null");
    EXPECT_EQ(table->buffers[GF_PRIMARY].rows[0]->header.status, 0);
    EXPECT_EQ(codes(), "start preview row*3 end(3) ");
    EXPECT_NE(find(GFN_SQLPREVIEW)->text.find(mode.where), std::string::npos)
        << find(GFN_SQLPREVIEW)->text;
    EXPECT_EQ(table->transaction_in_use, nullptr);
    EXPECT_EQ(table->flags & (GF_TF_DISPATCHING | GF_TF_FETCHING | GF_TF_CURSOR_OPEN), 0u);
  }
}

/* A column destroyed at run time keeps its result column in the SELECT: the fetch passes
 * over its value and the columns after it get theirs. */
TEST_F(RetrieveFixture, ADestroyedColumnsResultIsPassedOver) {
  WCHAR* error = gfModifyRun(control, u"destroy column #2");
  ASSERT_EQ(error, nullptr) << narrow(error);
  for (const char16_t* dbparm : {u"DisableBind=1", u""}) {
    SCOPED_TRACE(narrow(dbparm));
    connect_to(u"SQLite", file.c_str(), dbparm);
    ASSERT_EQ(retrieve({10}), 3);
    EXPECT_EQ(row_text(0), "1|null|2020-1-15|1234.5");
    EXPECT_EQ(row_text(2), "3|null|2019-12-31|null");
  }
}

/* The definition written after a destroyed column has no slot for it, so its SELECT leaves
 * the column's result out: read back, it retrieves what the control it was written from
 * shows. The first, a middle and the last column, and two at once. */
TEST_F(RetrieveFixture, ADefinitionWrittenAfterADestroyedColumnRetrieves) {
  struct Case {
    const char16_t* destroy;
    const char* select;                   /* the SELECT written */
  } cases[] = {
      {u"destroy column #2", "select id, hired, salary from emp where dept = :d order by id"},
      {u"destroy column #1", "select name, hired, salary from emp where dept = :d order by id"},
      {u"destroy column #4", "select id, name, hired from emp where dept = :d order by id"},
      {u"destroy column #2 destroy column #3", "select id, salary from emp where dept = :d order by id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.destroy));
    compile(emp_definition);
    WCHAR* error = gfModifyRun(control, c.destroy);
    ASSERT_EQ(error, nullptr) << narrow(error);
    ASSERT_EQ(retrieve({10}), 3);
    std::vector<std::string> shown;
    for (int32_t r = 0; r < 3; r++) {
      std::string row;
      for (int j = 1; j < table->column_count; j++)
        if (!(table->columns[j].flags & GF_COL_UNBOUND)) row += item(r, j) + "|";
      shown.push_back(row);
    }
    WCHAR* syntax = gfDescribeRun(control, u"gridform.syntax");
    ASSERT_NE(syntax, nullptr);
    std::u16string written = syntax;
    vm_mem_free(control->heap, syntax);
    EXPECT_NE(narrow(written.c_str()).find(std::string("retrieve=\"") + c.select + "\""), std::string::npos)
        << narrow(written.c_str());
    compile(written.c_str());
    ASSERT_EQ(retrieve({10}), 3) << narrow(written.c_str());
    for (int32_t r = 0; r < 3; r++) {
      std::string row;
      for (int j = 1; j < table->column_count; j++) row += item(r, j) + "|";
      EXPECT_EQ(row, shown[(size_t)r]);
    }
  }
}

/* A :name inside a comment or a quoted text is no argument: the retrieve binds only the
 * references of the statement itself, with its comments kept, and the definition written
 * back holds the text as it was given. */
TEST_F(RetrieveFixture, CommentsAndQuotedTextHoldNoArguments) {
  compile(u"release 9;\n"
          u"detail(height=20)\n"
          u"table(column=(type=long name=id dbname=\"id\" key=yes)\n"
          u" column=(type=char(20) name=name dbname=\"name\")\n"
          u" retrieve=\"select id, name -- the name, not :d or :nosuch\n"
          u" from emp /* don't: :d */ where dept = :d and name <> ':d' order by id\"\n"
          u" arguments=((\"d\", number)))\n");
  for (const char16_t* dbparm : {u"DisableBind=1", u""}) {
    SCOPED_TRACE(narrow(dbparm));
    connect_to(u"SQLite", file.c_str(), dbparm);
    ASSERT_EQ(retrieve({10}), 2);
    EXPECT_EQ(row_text(1), "2|O'Brien");
  }
  WCHAR* written = gfRetrieveTextReferences(control->heap, table);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(narrow(written), "select id, name -- the name, not :d or :nosuch\n"
                             " from emp /* don't: :d */ where dept = :d and name <> ':d' order by id");
  vm_mem_free(control->heap, written);
}

TEST_F(RetrieveFixture, WithoutDispatchRowsComeWithoutRowEvents) {
  ASSERT_EQ(retrieve({20}, 0), 1);
  EXPECT_EQ(row_text(0), "4|Dan|2021-6-1|10");
  EXPECT_EQ(codes(), "start preview end(1) ");
}

TEST_F(RetrieveFixture, ControlWithoutReceiverRetrievesQuietly) {
  gfDetachControl(control);
  EXPECT_EQ(retrieve({10}), 3);
  EXPECT_EQ(row_text(1), "2|O'Brien|null|99.99");
  EXPECT_TRUE(events.empty());
}

/* A control without a window keeps its fetched rows without a layout record; the first
 * layout, selection or group that asks for one gives every row its own, placed where the
 * fetch would have placed it, the deleted rows too. A control with a window lays its
 * rows out as it fetches. Either way a row's values lie aligned for their type. */
TEST_F(RetrieveFixture, RowsFetchedWithoutAWindowGetTheirLayoutWhenFirstAsked) {
  ASSERT_EQ(retrieve({10}), 3);
  EXPECT_NE(table->flags & GF_TF_ROWS_UNLAID, 0u);
  for (int32_t i = 0; i < 3; i++) {
    GFRow* row = table->buffers[GF_PRIMARY].rows[i];
    EXPECT_EQ(row->header.extensions, nullptr) << i;
    for (int c : {3, 4}) {
      if (row->slots[c].kind() == GF_SLOT_NULL) continue;
      size_t align = c == 3 ? alignof(VmDateTime) : alignof(VmDecimal);
      EXPECT_EQ((uintptr_t)row->slots[c].value() % align, 0u) << i << " " << c;
    }
  }
  EXPECT_EQ(row_text(0), "1|Ann|2020-1-15|1234.5");
  ASSERT_EQ(gfDeleteRowMsg(control, 2), 1);
  ASSERT_EQ(table->buffers[GF_DELETE].count, 1);

  GFRowExt* asked = gfRowExtOf(control, 1);   /* as a selection or a layout asks */
  ASSERT_NE(asked, nullptr);
  asked->flags |= GF_ROWEXT_SELECTED;
  EXPECT_EQ(gfIsRowSelected(control, 2), 1);
  EXPECT_EQ(gfIsRowSelected(control, 1), 0);
  EXPECT_EQ(table->flags & GF_TF_ROWS_UNLAID, 0u);
  for (int b : {GF_PRIMARY, GF_DELETE}) {
    const GFRowBuffer& buffer = table->buffers[b];
    for (int32_t i = 0; i < buffer.count; i++) {
      GFRowExt* ext = gfRowExtAt(table, buffer.rows[i], table->sharer_index);
      ASSERT_NE(ext, nullptr) << b << " " << i;
      EXPECT_EQ(ext->height, 20);
      EXPECT_EQ(ext->y, 20 * i);
    }
  }
  EXPECT_EQ(row_text(1), "3|null|2019-12-31|null");

  window = make_window(100);
  gfAttachControl(control, window);
  ASSERT_EQ(retrieve({10}), 3);           /* with a window: laid out as fetched */
  EXPECT_EQ(table->flags & GF_TF_ROWS_UNLAID, 0u);
  for (int32_t i = 0; i < 3; i++) {
    GFRowExt* ext = gfRowExtAt(table, table->buffers[GF_PRIMARY].rows[i], table->sharer_index);
    ASSERT_NE(ext, nullptr) << i;
    EXPECT_NE(ext->flags & GF_ROWEXT_IN_ROW, 0) << i;
    EXPECT_EQ(ext->y, 20 * i);
  }
  EXPECT_EQ(row_text(1), "2|O'Brien|null|99.99");
}

TEST_F(RetrieveFixture, StartAnswersCancelReplaceOrAppend) {
  ASSERT_EQ(retrieve({10}), 3);
  struct Case {
    intptr_t answer;
    int32_t result;
    int32_t rows;
    const char* codes;
  };
  const Case cases[] = {
      {1, -1, 3, "start "},                               /* cancel: rows untouched */
      {2, 4, 4, "start preview row*1 end(4) "},           /* append */
      {0, 1, 1, "start preview row*1 end(1) "},           /* replace */
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    events.clear();
    answers[GFN_RETRIEVESTART] = c.answer;
    EXPECT_EQ(retrieve({20}), c.result);
    EXPECT_EQ(rows(), c.rows);
    EXPECT_EQ(codes(), c.codes);
  }
}

TEST_F(RetrieveFixture, RowAnswerCancelAndQuitStopTheFetch) {
  struct Case {
    const char* name;
    std::function<intptr_t(intptr_t row)> on_row;
    const char* codes;
  };
  const Case cases[] = {
      {"row answer", [](intptr_t row) -> intptr_t { return row == 2; },
       "start preview row*2 end(2) "},
      {"cancel", [this](intptr_t row) -> intptr_t {
         if (row == 1) PostMessageW(window, WM_TEST_CANCEL, 0, 0);  /* dispatched after row 2 */
         return 0;
       }, "start preview row*1 end(2) "},
      {"quit", [](intptr_t row) -> intptr_t {
         if (row == 1) PostQuitMessage(7);  /* seen by the pump after row 2 */
         return 0;
       }, "start preview row*1 end(2) "},
  };
  window = make_window(100);
  gfAttachControl(control, window);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    cancel_answer = 0;
    action = [&](int code, const GFEventArgs* args) -> intptr_t {
      return code == GFN_RETRIEVEROW ? c.on_row(args->words[0]) : 0;
    };
    EXPECT_EQ(retrieve({10}), 2);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(codes(), c.codes);
    EXPECT_EQ(table->flags & GF_TF_CANCEL, 0u);
    EXPECT_EQ(cancel_answer, std::string(c.name) == "cancel" ? 1 : 0);
  }
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  /* WM_QUIT was posted again */
  EXPECT_EQ(msg.message, (UINT)WM_QUIT);
  EXPECT_EQ(msg.wParam, (WPARAM)7);
  EXPECT_EQ(gfDBCancel(window), -3);                          /* nothing runs now */
}

TEST_F(RetrieveFixture, PreviewAnswerSkipsTheStatement) {
  answers[GFN_SQLPREVIEW] = 5;
  EXPECT_EQ(retrieve({10}), 0);
  EXPECT_EQ(codes(), "start preview end(0) ");
}

TEST_F(RetrieveFixture, PreviewMayReplaceTheStatement) {
  connect_to(u"SQLite", file.c_str(), u"DisableBind=1");   /* bound values would stay bound */
  action = [&](int code, const GFEventArgs* args) -> intptr_t {
    if (code != GFN_SQLPREVIEW) return 0;
    GFControlState* state = gfControlState(control);
    EXPECT_EQ((intptr_t)state->sql_loan, args->words[2]);   /* lent while the event runs */
    state->sql_loan = vm_mem_strdup(control->heap, u"select id, name, hired, salary from emp where id = 4", 0);
    return 0;
  };
  ASSERT_EQ(retrieve({10}), 1);
  EXPECT_EQ(row_text(0), "4|Dan|2021-6-1|10");
  EXPECT_EQ(gfControlState(control)->sql_loan, nullptr);
}

TEST_F(RetrieveFixture, ProcedureTextChoosesItsResultSet) {
  struct Case {
    const char16_t* procedure;
    const char* expected;                 /* prepared text, or the error */
  };
  const Case cases[] = {
      {u"1   getemps 10", "prepare getemps 10"},
      {u"getemps", "prepare getemps"},
      {u"2 getemps", "Select error: Only the first result set of a procedure can be retrieved."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    compile((u"release 9;\ntable(column=(type=long name=id dbname=\"id\")\n procedure=\"" +
             std::u16string(c.procedure) + u"\")\n").c_str());
    connect_to(u"Record", u"db");
    vm_record_reset();
    vm_record_add_column(u"id", VM_DBT_LONG, 44);
    events.clear();
    int32_t n = gfRetrieveRows(control, 0, nullptr);
    if (find(GFN_DBERROR)) {
      EXPECT_EQ(n, -1);
      EXPECT_EQ(find(GFN_DBERROR)->text, c.expected) << narrow(vm_record_log());
    } else {
      EXPECT_EQ(n, 0);
      EXPECT_NE(narrow(vm_record_log()).find(std::string(c.expected) + "\n"), std::string::npos)
          << narrow(vm_record_log());
    }
  }
}

TEST_F(RetrieveFixture, ResetFreesEveryRowAndItsValues) {
  size_t before = vm_heap_live_blocks(control->heap);
  ASSERT_EQ(retrieve({10}), 3);
  EXPECT_GT(vm_heap_live_blocks(control->heap), before);
  EXPECT_EQ(gfResetRows(control), 1);
  EXPECT_EQ(rows(), 0);
  /* what remains beyond the start is the table's copy of the arguments */
  EXPECT_EQ(vm_heap_live_blocks(control->heap), before + 2);
  gfFreeArgValues(control, table->arg_values);
  table->arg_values = nullptr;
  EXPECT_EQ(vm_heap_live_blocks(control->heap), before);
}

/* ---- Arguments ------------------------------------------------------------------------------- */

TEST_F(RetrieveFixture, ArgumentChecks) {
  compile(u"release 9;\ntable(column=(type=long name=id dbname=\"id\")\n"
          u" retrieve=\"select id from emp where dept = :a and id > :b order by id\"\n"
          u" arguments=((\"a\", number), (\"b\", number)))\n");
  struct Case {
    std::vector<double> args;
    int32_t result;
    const char* box;                      /* "" none */
  };
  const Case cases[] = {
      {{10}, -1, "Expecting 2 retrieval arguments but got 1."},
      {{10, 1, 99}, 2, ""},               /* the third is ignored */
  };
  for (const Case& c : cases) {
    qx_message_box_reset();
    events.clear();
    GFArgValueList* list = numbers(c.args);
    EXPECT_EQ(gfRetrieveRows(control, 1, list), c.result);
    EXPECT_EQ(list->count, (int16_t)c.args.size());   /* restored */
    gfFreeArgValues(control, list);
    EXPECT_EQ(qx_message_box_count(), *c.box ? 1 : 0);
    if (*c.box) {
      EXPECT_EQ(narrow(qx_message_box_last_text()), c.box);
      EXPECT_EQ(narrow(qx_message_box_last_title()), "Gridform Error");
      EXPECT_EQ(codes(), "");
    }
  }
  ASSERT_NE(table->arg_values, nullptr);
  EXPECT_EQ(table->arg_values->count, 2);
  EXPECT_EQ(*(double*)table->arg_values->items[1].single, 1);

  /* a text where a number is declared, quietly */
  control->flags_b |= GF_FB_QUIET;
  qx_message_box_reset();
  GFArgValueList* list = numbers({10, 1});
  list->items[1].type = GF_ARG_STRING;
  EXPECT_EQ(gfCheckRetrieveArgs(control, list), 0);
  EXPECT_EQ(qx_message_box_count(), 0);
  list->items[1].type = GF_ARG_NUMBER;
  gfFreeArgValues(control, list);

  /* none given while declared: the prompt gives none */
  events.clear();
  EXPECT_EQ(gfRetrieveRows(control, 1, nullptr), -1);
  EXPECT_EQ(codes(), "start end(0) ");
}

TEST_F(RetrieveFixture, TypeMismatchNamesThePosition) {
  GFArgValueList* list = numbers({10});
  list->items[0].elements = 0;            /* a list where a single value is declared */
  list->items[0].list = nullptr;
  vm_mem_free(control->heap, list->items[0].single);
  EXPECT_EQ(gfRetrieveRows(control, 1, list), -1);
  EXPECT_EQ(narrow(qx_message_box_last_text()), "Retrieve argument 1 does not match expected type.");
  gfFreeArgValues(control, list);
}

/* ---- Transactions ----------------------------------------------------------------------------- */

TEST_F(RetrieveFixture, MissingConnectionTextsAskForATransaction) {
  set_text(&table->connection.log_pass, nullptr);
  VmTransaction* attached = nullptr;
  ASSERT_EQ(vm_trans_create(nullptr, u"SQLite", u"", u"", u"", nullptr, 0, &attached), 0);
  ASSERT_EQ(vm_trans_connect(attached, file.c_str(), u"", u"", 0), 0);

  /* nobody attaches one: 14081 through the event and a box */
  answers.clear();
  EXPECT_EQ(retrieve({10}), -1);
  EXPECT_EQ(codes(), "start needtrans dberror end(0) ");
  EXPECT_EQ(find(GFN_DBERROR)->w0, -1);
  EXPECT_EQ(find(GFN_DBERROR)->text,
            "Database transaction information not available.\r\n\r\nCall SetTrans or "
            "SetTransObject function.");
  EXPECT_EQ(qx_message_box_count(), 1);
  /* the error stays the table's last one until the next database call */
  ASSERT_NE(table->connection.error_text, nullptr);
  EXPECT_EQ(narrow(table->connection.error_text), find(GFN_DBERROR)->text);
  EXPECT_EQ(table->connection.error_code, -1);

  /* the handler attaches one: the retrieve goes on with it and leaves it connected */
  events.clear();
  action = [&](int code, const GFEventArgs*) -> intptr_t {
    if (code == GFN_NEEDTRANSACTION) table->connection.transaction = attached;
    return 0;
  };
  EXPECT_EQ(retrieve({10}), 3);
  EXPECT_EQ(codes(), "start needtrans preview row*3 end(3) ");
  EXPECT_NE(attached->connected, 0);
  table->connection.transaction = nullptr;
  vm_trans_disconnect(attached);
}

TEST_F(RetrieveFixture, NoDatabaseSourceGivesNoTransactionSilently) {
  table->data_source = GF_SOURCE_NONE;
  GFTransHandle h;
  EXPECT_EQ(gfTransConnect(control, &h), nullptr);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(qx_message_box_count(), 0);
}

/* The recording driver fails at one point; the retrieve reports it and answers -1. */
TEST_F(RetrieveFixture, DatabaseFailuresAreReportedWithTheirText) {
  struct Case {
    int point;
    int nth;
    const char* codes;
    const char* text;
    int32_t rows;
  };
  const Case cases[] = {
      {VM_RECORD_CONNECT, 1, "start dberror end(0) ", "Cannot connect!\r\n\r\nno server", 0},
      {VM_RECORD_PREPARE, 1, "start preview dberror end(0) ", "Select error: no server", 0},
      {VM_RECORD_EXECUTE, 1, "start preview dberror end(0) ", "Select error: no server", 0},
      {VM_RECORD_FETCH, 2, "start preview row*1 dberror end(1) ", "Select error: no server", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    vm_record_reset();
    vm_record_add_column(u"id", VM_DBT_LONG, 44);
    vm_record_add_column(u"name", VM_DBT_CHAR, 21);
    vm_record_add_column(u"hired", VM_DBT_DATE, 44);
    vm_record_add_column(u"salary", VM_DBT_DECIMAL, 44);
    const WCHAR* row1[] = {u"1", u"Ann", nullptr, u"5"};
    const WCHAR* row2[] = {u"2", u"Bo", nullptr, nullptr};
    vm_record_add_row(row1, 4);
    vm_record_add_row(row2, 4);
    vm_record_fail(c.point, c.nth, u"no server");
    connect_to(u"Record", u"db");
    events.clear();
    qx_message_box_reset();
    EXPECT_EQ(retrieve({10}), -1);
    EXPECT_EQ(codes(), c.codes);
    ASSERT_NE(find(GFN_DBERROR), nullptr);
    EXPECT_EQ(find(GFN_DBERROR)->text, c.text);
    EXPECT_EQ(find(GFN_DBERROR)->w0, -1);
    EXPECT_EQ(rows(), c.rows);
    EXPECT_EQ(qx_message_box_count(), 1);   /* unhandled: the box shows it */
    EXPECT_EQ(narrow(qx_message_box_last_text()), c.text);
    ASSERT_NE(table->connection.error_text, nullptr);
    EXPECT_EQ(narrow(table->connection.error_text), c.text);   /* kept after the event */
    EXPECT_EQ(table->transaction_in_use, nullptr);
    std::string log = narrow(vm_record_log());
    if (c.point != VM_RECORD_CONNECT) {
      EXPECT_NE(log.find("disconnect"), std::string::npos) << log;
      EXPECT_EQ(find(GFN_DBERROR)->sql.rfind("select id, name, hired, salary from emp", 0), 0u);
    }
  }
  /* a handled error, and an unhandled one of a quiet control, show no box; the table's
     error text is set while the event runs and stays after it */
  for (intptr_t handled : {1, 0}) {
    vm_record_reset();
    vm_record_fail(VM_RECORD_PREPARE, 1, nullptr);
    if (!handled) control->flags_b |= GF_FB_QUIET;
    std::string during;
    action = [&](int code, const GFEventArgs*) -> intptr_t {
      if (code == GFN_DBERROR) during = narrow(table->connection.error_text);
      return code == GFN_DBERROR ? handled : 0;
    };
    qx_message_box_reset();
    EXPECT_EQ(retrieve({10}), -1);
    EXPECT_EQ(during, "Select error: Recorded failure");
    EXPECT_EQ(narrow(table->connection.error_text), during);
    EXPECT_EQ(qx_message_box_count(), 0);
  }
}

TEST_F(RetrieveFixture, RecordingDriverSeesTheStatementAndBinds) {
  compile(u"release 9;\ntable(column=(type=long name=id dbname=\"id\")\n"
          u" retrieve=\"select id from emp where name = :n\" arguments=((\"n\", string)))\n");
  connect_to(u"Record", u"db");
  struct Case {
    intptr_t bind_style;
    const char* expected;
  };
  const Case cases[] = {
      {0, "prepare select id from emp where name = 'O''Brien'\ndescribe\nexecute\nfetch\n"},
      {1, "prepare select id from emp where name = :n\nbind 1 :n type 2 'O''Brien'\ndescribe\nexecute\nfetch\n"},
  };
  for (const Case& c : cases) {
    vm_record_reset();
    vm_record_set_info(VM_INFO_BIND_ARGUMENTS, c.bind_style);
    vm_record_set_info(VM_INFO_OWN_DESCRIPTORS, 0);
    vm_record_add_column(u"id", VM_DBT_LONG, 44);
    auto* list = (GFArgValueList*)vm_mem_alloc(control->heap, sizeof(GFArgValueList), 0);
    list->count = 1;
    list->items[0].type = GF_ARG_STRING;
    list->items[0].elements = -1;
    list->items[0].single = vm_mem_strdup(control->heap, u"O'Brien", 0);
    EXPECT_EQ(gfRetrieveRows(control, 0, list), 0);
    gfFreeArgValues(control, list);
    std::string log = narrow(vm_record_log());
    size_t from = log.find("prepare");
    ASSERT_NE(from, std::string::npos) << log;
    size_t to = log.find("fetch\n", from);
    EXPECT_EQ(log.substr(from, to + 6 - from), c.expected);
  }
}

TEST_F(RetrieveFixture, ReportedTypeThatDoesNotFitTheColumnIs14049) {
  connect_to(u"Record", u"db");
  vm_record_set_info(VM_INFO_OWN_DESCRIPTORS, 0);
  vm_record_add_column(u"id", VM_DBT_DATE, 44);      /* a date for a long column */
  vm_record_add_column(u"name", VM_DBT_CHAR_NOWHERE, 21);
  vm_record_add_column(u"hired", VM_DBT_DATE, 44);
  vm_record_add_column(u"salary", VM_DBT_DECIMAL, 44);
  EXPECT_EQ(retrieve({10}), -1);
  EXPECT_EQ(find(GFN_DBERROR)->text, "Select error: Column lists do not match.");

  /* type 14 for a text column marks it as left out of update WHERE clauses */
  vm_record_reset();
  vm_record_set_info(VM_INFO_OWN_DESCRIPTORS, 0);
  vm_record_add_column(u"id", VM_DBT_LONG, 44);
  vm_record_add_column(u"name", VM_DBT_CHAR_NOWHERE, 21);
  vm_record_add_column(u"hired", VM_DBT_DATETIME, 44);
  vm_record_add_column(u"salary", 5, 44);
  const WCHAR* row[] = {u"7", u"Zed", u"2001-02-03 04:05:06", u"12.5"};
  vm_record_add_row(row, 4);
  EXPECT_EQ(table->columns[2].flags & GF_COL_NO_WHERE, 0);
  EXPECT_EQ(retrieve({10}), 1);
  EXPECT_EQ(row_text(0), "7|Zed|2001-2-3|12.5");
  EXPECT_NE(table->columns[2].flags & GF_COL_NO_WHERE, 0);
}

/* ---- Retrieve as needed ------------------------------------------------------------------------ */

TEST_F(RetrieveFixture, AsNeededFetchesAWindowfulThenMoreOnDemand) {
  window = make_window(100);
  compile(u"release 9;\ndetail(height=20)\n"
          u"table(column=(type=long name=id dbname=\"id\")\n"
          u" retrieve=\"select id from emp where dept = :d order by id\" retrieve.asneeded=yes\n"
          u" arguments=((\"d\", number)))\n");
  RECT client;
  GetClientRect(window, &client);
  int32_t block = (client.bottom - client.top) / 20 + 1;
  ASSERT_LT(block, 20);
  VmTransaction* attached = nullptr;
  ASSERT_EQ(vm_trans_create(nullptr, u"SQLite", u"", u"", u"", nullptr, 0, &attached), 0);
  ASSERT_EQ(vm_trans_connect(attached, file.c_str(), u"", u"", 0), 0);
  table->connection.transaction = attached;

  EXPECT_EQ(retrieve({30}), block);
  EXPECT_NE(table->flags & GF_TF_CURSOR_OPEN, 0u);
  EXPECT_EQ(codes(), "start preview row*" + std::to_string(block) + " ");
  EXPECT_EQ(gfRetrieveMore(control, 0), 1);
  EXPECT_EQ(rows(), 2 * block);
  EXPECT_EQ(gfRetrieveMore(control, 1), 1);
  EXPECT_EQ(rows(), 20);
  EXPECT_EQ(table->flags & GF_TF_CURSOR_OPEN, 0u);
  EXPECT_EQ(events.back().code, GFN_RETRIEVEEND);
  EXPECT_EQ(events.back().w0, 20);
  EXPECT_EQ(gfRetrieveMore(control, 0), 0);          /* nothing open any more */
  EXPECT_EQ(item(19, 1), "24");

  /* closing an open cursor ends the retrieve */
  events.clear();
  EXPECT_EQ(retrieve({30}), block);
  gfRetrieveClose(control);
  EXPECT_EQ(codes(), "start preview row*" + std::to_string(block) + " end(" + std::to_string(block) + ") ");
  EXPECT_EQ(table->transaction_in_use, nullptr);
  EXPECT_NE(attached->connected, 0);                 /* the script's transaction stays */
  table->connection.transaction = nullptr;
  vm_trans_disconnect(attached);
}

/* Rows fetched on demand after Filter() ran are filtered as the rows before them were: the
 * rows the filter refuses go to the filter buffer, whichever fetch brought them. */
TEST_F(RetrieveFixture, AsNeededBlocksAreFilteredAsTheyCome) {
  window = make_window(100);
  compile(u"release 9;\ndetail(height=20)\n"
          u"table(column=(type=long name=id dbname=\"id\")\n"
          u" retrieve=\"select id from emp where dept = :d order by id\" retrieve.asneeded=yes\n"
          u" arguments=((\"d\", number)))\n");
  auto all_even = [&] {
    for (int32_t r = 0; r < rows(); r++)
      if (std::stoi(item(r, 1)) % 2) return false;
    return true;
  };
  int32_t block = retrieve({30});
  ASSERT_GT(block, 1);
  ASSERT_NE(table->flags & GF_TF_CURSOR_OPEN, 0u);
  ASSERT_EQ(gfSetFilterExpression(control, u"mod(id, 2) = 0"), 0);
  ASSERT_GE(gfFilterApply(control, 0, 0), 0);
  EXPECT_TRUE(all_even());
  EXPECT_EQ(rows() + table->buffers[GF_FILTER].count, block);
  EXPECT_EQ(gfRetrieveMore(control, 0), 1);          /* with a filter: the rest at once */
  EXPECT_EQ(table->flags & GF_TF_CURSOR_OPEN, 0u);
  EXPECT_EQ(rows(), 10);                              /* ids 6, 8 ... 24 */
  EXPECT_EQ(table->buffers[GF_FILTER].count, 10);
  EXPECT_TRUE(all_even());
}

/* A Gridform that holds ole objects tells the virtual machine each time its row set
 * changes; one without says nothing. */
TEST_F(RetrieveFixture, RowSetChangesAreToldWhenOleObjectsFollowTheRows) {
  window = make_window(100);
  for (bool ole : {true, false}) {
    SCOPED_TRACE(ole ? "ole" : "no ole");
    compile(emp_definition);
    if (ole) control->flags_b |= GF_FB_HAS_OLE;
    vm_op6106_reset();
    struct Step {
      const char* what;
      std::function<void()> run;
      int32_t notices;                    /* with ole objects */
    } steps[] = {
        {"retrieve (the rows freed, then fetched)", [&] { EXPECT_EQ(retrieve({10}), 3); }, 2},
        {"filter", [&] { EXPECT_GE(gfFilterApply(control, 0, 0), 0); }, 1},
        {"reset", [&] { EXPECT_EQ(gfResetRows(control), 1); }, 1},
    };
    for (const Step& step : steps) {
      int32_t before = vm_op6106_count(window);
      step.run();
      EXPECT_EQ(vm_op6106_count(window) - before, ole ? step.notices : 0) << step.what;
    }
  }
  vm_op6106_reset();
}

/* A report, page or group aggregate needs every row: retrieve-as-needed then fetches them
 * all at once, since a sum over the first windowful would be wrong. */
TEST_F(RetrieveFixture, AsNeededFetchesEveryRowForAggregates) {
  window = make_window(100);
  struct Case {
    const char* what;
    const char16_t* extra;                /* bands and objects after the table */
    int32_t rows;                         /* rows the first retrieve brings; -1 a windowful */
  };
  const Case cases[] = {
      {"no aggregate: a windowful", u"", -1},
      {"report aggregate", u"compute(band=summary name=total expression=\"sum(id for all)\" x=\"0\" y=\"0\" height=\"10\" width=\"10\")\n", 20},
      {"page aggregate", u"compute(band=footer name=total expression=\"sum(id for page)\" x=\"0\" y=\"0\" height=\"10\" width=\"10\")\n", 20},
      {"group aggregate",
       u"group(level=1 header.height=10 trailer.height=10 by=(\"id\"))\n"
       u"compute(band=trailer.1 name=total expression=\"sum(id for group 1)\" x=\"0\" y=\"0\" height=\"10\" width=\"10\")\n", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    compile((std::u16string(u"release 9;\ndetail(height=20)\nsummary(height=20)\nfooter(height=20)\n"
                            u"table(column=(type=long name=id dbname=\"id\")\n"
                            u" retrieve=\"select id from emp where dept = :d order by id\" "
                            u"retrieve.asneeded=yes\n arguments=((\"d\", number)))\n") + c.extra)
                .c_str());
    gfAttachControl(control, window);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(retrieve({30}), c.rows < 0 ? (client.bottom - client.top) / 20 + 1 : c.rows);
    gfRetrieveClose(control);
  }
}

/* ---- Destroyed meanwhile ----------------------------------------------------------------------- */

TEST_F(RetrieveFixture, WindowDestroyedInsideTheFetchUnwindsWithoutLeaks) {
  window = make_window(100);
  gfAttachControl(control, window);
  action = [&](int code, const GFEventArgs* args) -> intptr_t {
    if (code == GFN_RETRIEVEROW && args->words[0] == 2) {
      /* what the Gridform window does when it dies: the control goes with it */
      DestroyWindow(window);
      window = nullptr;
      free_attached(control);
    }
    return 0;
  };
  GFArgValueList* list = numbers({10});
  GFControl* running = control;
  EXPECT_EQ(gfRetrieveRows(running, 1, list), -1);
  EXPECT_EQ(control, nullptr);
  EXPECT_EQ(codes(), "start preview row*2 ");
  /* the own connection was closed: a writer is not locked out */
  execute({u"update emp set name = 'X' where id = 1"});
}

/* ---- Repaints ------------------------------------------------------------------------------------ */

/* The data layer asks for repaints only through the view seam: a retrieve and a reselect
 * each reach the seam's window invalidation for their control. */
TEST_F(RetrieveFixture, RetrieveAndReselectRepaintThroughTheViewSeam) {
  static GFControl* watched;
  static int repaints;
  watched = control;
  repaints = 0;
  const GFViewSeam saved = *gfGetViewSeam();
  GFViewSeam counting = saved;
  counting.invalidate = [](GFControl* c) { repaints += c == watched; };
  gfSetViewSeam(&counting);
  int32_t rows = retrieve({10});
  int after_retrieve = repaints;
  int reselected = gfReselectRow(control, 1);
  gfSetViewSeam(&saved);
  ASSERT_EQ(rows, 3);
  EXPECT_GE(after_retrieve, 1) << "the retrieve asks for a repaint";
  EXPECT_EQ(reselected, 1);
  EXPECT_EQ(repaints, after_retrieve + 1) << "the reselected row is repainted";
}

/* ---- ReselectRow -------------------------------------------------------------------------------- */

TEST_F(RetrieveFixture, ReselectRowRefreshesARowChangedBehindTheEnginesBack) {
  ASSERT_EQ(retrieve({10}), 3);
  WCHAR* changed = vm_mem_strdup(control->heap, u"Local", 0);
  ASSERT_EQ(gfRowChangeValue(control, 0, 2, changed), 0);
  EXPECT_NE(table->buffers[GF_PRIMARY].rows[0]->header.status & GF_ROW_MODIFIED, 0);
  execute({u"update emp set name = 'Annie' where id = 1"});
  events.clear();
  EXPECT_EQ(gfReselectRow(control, 1), 1);
  EXPECT_EQ(item(0, 2), "Annie");
  EXPECT_EQ(table->buffers[GF_PRIMARY].rows[0]->header.status, 0);
  EXPECT_EQ(codes(), "preview ");
  EXPECT_EQ(find(GFN_SQLPREVIEW)->text, "SELECT \"name\" FROM \"emp\" WHERE \"id\" = 1");

  /* the row is gone: 14099 inside 14048 */
  execute({u"delete from emp where id = 2"});
  events.clear();
  EXPECT_EQ(gfReselectRow(control, 2), -1);
  EXPECT_EQ(find(GFN_DBERROR)->text, "Select error: Row changed between retrieve and reselect.");
  EXPECT_EQ(find(GFN_DBERROR)->w0, -3);
  EXPECT_EQ(narrow(qx_message_box_last_title()), "Database Error");
  EXPECT_EQ(gfReselectRow(control, 4), -1);          /* no such row */
}

static int named_total(GFControl*, GFObject* o, void*) {
  return o->name && lstrcmpiW(o->name, u"total") == 0;
}

TEST_F(RetrieveFixture, ReselectRowKeepsTheTotalsOfTheRowCurrent) {
  compile(u"release 9;\ndetail(height=20)\nsummary(height=20)\n"
          u"table(column=(type=long name=id dbname=\"id\" key=yes)\n"
          u" column=(type=number name=salary dbname=\"salary\" update=yes)\n"
          u" retrieve=\"select id, salary from emp where dept = :d order by id\"\n"
          u" update=\"emp\" arguments=((\"d\", number)))\n"
          u"compute(band=summary name=total expression=\"sum(salary for all)\" "
          u"x=\"0\" y=\"0\" height=\"10\" width=\"10\")\n");
  auto* total = static_cast<GFComputeObject*>(gfForEachObject(control, nullptr, named_total, GF_OBJ_COMPUTE));
  ASSERT_NE(total, nullptr);
  GFEvalContext ctx{control, 0, table};
  execute({u"update emp set salary = 200 where dept = 10"});
  ASSERT_EQ(retrieve({10}), 3);
  EXPECT_EQ(gfEvalNumber(total->expression->expression, &ctx), 600);
  execute({u"update emp set salary = 1000 where id = 2"});
  ASSERT_EQ(gfReselectRow(control, 2), 1);
  EXPECT_EQ(gfEvalNumber(total->expression->expression, &ctx), 1400);
}

}  // namespace
