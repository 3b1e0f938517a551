/* test_bind_data.cpp - the database side through the C interface and the script bindings:
 * connection texts, Retrieve packing its arguments (seen by the recording driver), the
 * restriction word, Update's two flags, the transaction object, the SQL-preview slot (a
 * replaced statement is the one run; the row and buffer of a DELETE) and DBCancel. */
#include "api/api_fixture.h"
#include "api/binding_call.h"
#include "data/query.h"

namespace {

/* Rows id, name from emp, the ids as a list argument; updates write emp by id. */
const char16_t* const list_definition =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\" key=yes)\n"
    u" column=(type=char(20) name=name dbname=\"name\" update=yes)\n"
    u" retrieve=\"select id, name from emp where id in (:ids)\"\n"
    u" update=\"emp\" arguments=((\"ids\", numberlist)))\n"
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"40\" height=\"16\" tabsequence=10)\n"
    u"column(band=detail id=2 name=name x=\"50\" y=\"1\" width=\"80\" height=\"16\" tabsequence=20)\n";

struct BindData : ApiTest {
  BindingCaller vm;
  VmObject* gf = nullptr;
  std::vector<std::string> previews;      /* "row buffer text" seen in each SQL preview */
  std::function<void()> during_preview;

  void SetUp() override {
    ApiTest::SetUp();
    compile(list_definition, 0);
    ASSERT_NE(create(), nullptr);
    gf = vm.gridform(window);
    vm_record_reset();
    vm_record_set_info(VM_INFO_BIND_ARGUMENTS, 1);
    vm_record_set_info(VM_INFO_BIND_UPDATES, 1);
    vm_record_set_info(VM_INFO_OWN_DESCRIPTORS, 0);
    vm_record_add_column(u"id", VM_DBT_LONG, 44);
    vm_record_add_column(u"name", VM_DBT_CHAR, 21);
    for (const char16_t* const* row : {rows[0], rows[1], rows[2]}) vm_record_add_row(row, 2);
    for (auto set : {gfSetDBlogid, gfSetDBlogpass, gfSetDBserver, gfSetDBuserid, gfSetDBdatabasepass})
      ASSERT_EQ(set(window, u""), 0);
    ASSERT_EQ(gfSetDBvendor(window, u"Record"), 0);
    ASSERT_EQ(gfSetDBdatabase(window, u"db"), 0);
    gfSetNotifyHook(control, hook, this);
  }
  void TearDown() override {
    vm_record_reset();
    ApiTest::TearDown();
  }
  static constexpr const char16_t* rows[3][2] = {{u"1", u"Ann"}, {u"2", u"Bob"}, {u"3", u"Cy"}};
  static intptr_t hook(GFControl*, int code, const GFEventArgs*, void* data) {
    auto* self = (BindData*)data;
    if (code != GFN_SQLPREVIEW) return 0;
    HWND w = self->window;
    self->previews.push_back(std::to_string(gfUpdateSQLGetRow(w)) + " " + std::to_string(gfUpdateSQLGetQ(w)) +
                             " " + narrow(gfSQLGetSyntax(w)));
    if (self->during_preview) self->during_preview();
    return 0;
  }
  /* The statements and binds the driver saw since the last call, one a line. */
  std::string log() {
    std::string all = narrow(vm_record_log());
    vm_record_clear_log();
    std::string out;
    size_t at = 0;
    while (at < all.size()) {
      size_t end = all.find('\n', at);
      std::string line = all.substr(at, end - at);
      if (line.rfind("prepare", 0) == 0 || line.rfind("bind", 0) == 0) out += line + "\n";
      at = end + 1;
    }
    return out;
  }
};

TEST_F(BindData, ConnectionTextsAndTheirSources) {
  ASSERT_EQ(gfSetDBlogpass(window, u"s3cret"), 0);
  EXPECT_EQ(gfGetDBlogpassLength(window), 6);
  WCHAR buf[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
  EXPECT_EQ(gfGetDBlogpass(window, buf, 8), 0);
  EXPECT_EQ(narrow(buf), "s3cret");
  EXPECT_EQ(gfGetDBparm(window, buf, 8), 0);               /* unset: empty */
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(gfGetDBvendor(window, buf, 0), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfSetDBvendor(window, nullptr), GF_BAD_ARGUMENT);
  /* a Gridform whose data come from nowhere has no connection */
  HWND plain = window;
  window = nullptr;
  GFControl* first = control;
  compile(u"release 9;\ndetail(height=20)\ntable(column=(type=long name=id dbname=\"id\"))\n", 0);
  ASSERT_NE(create(), nullptr);
  EXPECT_EQ(gfSetDBvendor(window, u"x"), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfGetDBvendorLength(window), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfGetDBvendor(window, buf, 8), GF_BAD_ARGUMENT);
  DestroyWindow(plain);
  (void)first;
}

/* Retrieve packs scalars and arrays into the record it sends; a leading data store retrieves
 * into it; a mixed array of any sends nothing; the restriction bit refuses before anything is
 * read or sent. */
TEST_F(BindData, RetrieveArguments) {
  auto o = vm.call(GF_Retrieve, gf, {vm.Array({vm.L(1), vm.D(3)})});
  EXPECT_EQ(o.result, "long 3");
  EXPECT_EQ(o.sent, "RETRIEVE 0 {number[2]}");
  EXPECT_EQ(log(), "prepare select id, name from emp where id in (1,3)\n");  /* checked numbers */
  struct Case {
    const char* what;
    std::vector<VmValue> args;
    const char* result;
    const char* sent;
    const char* statements;
  } cases[] = {
      {"number array", {vm.Array({vm.D(2)}, VM_T_DOUBLE)}, "long 3", "RETRIEVE 0 {number[1]}",
       "prepare select id, name from emp where id in (2)\n"},
      {"mixed any", {vm.Array({vm.S("1"), vm.D(2)})}, "long -1", "", ""},
      {"data store first", {vm.Obj(vm.gridform(window, 0x407E)), vm.Array({vm.L(7)})}, "long 3",
       "RETRIEVE 0 {number[1]}", "prepare select id, name from emp where id in (7)\n"},
      /* a null object is no Gridform: it stays an argument, one too many of the wrong kind */
      {"null data store", {vm.Obj(nullptr), vm.Array({vm.L(7)})}, "long -1", "RETRIEVE 0 {other, number[1]}", ""},
      /* a single value where a list is declared: sent, refused by the argument check */
      {"scalar for a list", {vm.L(10)}, "long -1", "RETRIEVE 0 {number 10}", ""},
  };
  for (Case& c : cases) {
    o = vm.call(GF_Retrieve, gf, c.args);
    EXPECT_EQ(o.result, c.result) << c.what;
    EXPECT_EQ(o.error, 0) << c.what;
    EXPECT_EQ(o.sent, c.sent) << c.what;
    EXPECT_EQ(log(), c.statements) << c.what;
  }
  vm.app.restrictions = VM_RESTRICT_DATABASE;
  o = vm.call(GF_Retrieve, gf, {vm.Array({vm.L(1)})});
  EXPECT_EQ(o.answer, 0);
  EXPECT_EQ(o.result, "none");
  EXPECT_EQ(o.error, 20569);
  EXPECT_EQ(o.error_text, "Retrieve");
  EXPECT_EQ(o.sent, "");
  EXPECT_EQ(log(), "");
  EXPECT_EQ(gfSendMessage(window, GFM_ROWCOUNT, 0, 0), 3);  /* the data untouched */
}

/* Retrieve without arguments hands the window no argument record: for a definition that
 * declares arguments that is the argument prompt, which here supplies none: the retrieve
 * starts (the old rows go), runs no statement and answers -1. A record of no entries would
 * have failed the argument count before the start and kept the rows. */
TEST_F(BindData, RetrieveWithoutArguments) {
  ASSERT_EQ(vm.call(GF_Retrieve, gf, {vm.Array({vm.L(2), vm.L(3)})}).result, "long 3");
  log();
  auto o = vm.call(GF_Retrieve, gf, {});
  EXPECT_EQ(o.result, "long -1");
  EXPECT_EQ(o.error, 0);
  EXPECT_EQ(o.sent, "RETRIEVE 0 null");
  EXPECT_EQ(log(), "");
  EXPECT_EQ(gfSendMessage(window, GFM_ROWCOUNT, 0, 0), 0);
}

/* An empty unbounded array is sent as a list of no elements. Of element type any it has no
 * element to give its kind, so it fits no declared argument: the retrieve answers -1 and runs
 * nothing. Of a number type it is a number list and the retrieve runs with it. */
TEST_F(BindData, RetrieveEmptyArray) {
  auto o = vm.call(GF_Retrieve, gf, {vm.Array({})});
  EXPECT_EQ(o.error, 0);
  EXPECT_EQ(o.sent, "RETRIEVE 0 {other[0]}");
  EXPECT_EQ(o.result, "long -1");
  EXPECT_EQ(log(), "");
  o = vm.call(GF_Retrieve, gf, {vm.Array({}, VM_T_DOUBLE)});
  EXPECT_EQ(o.sent, "RETRIEVE 0 {number[0]}");
  EXPECT_EQ(o.result, "long 3");
}

/* A statement replaced in the preview is the one run (a longer text in a block of its own);
 * during the preview of a DELETE the row and buffer are those of the deleted row. */
TEST_F(BindData, SqlPreviewSlot) {
  EXPECT_EQ(gfSQLGetSyntax(window), nullptr);              /* nothing previewed */
  EXPECT_EQ(gfSQLSetSyntax(window, u"x"), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfUpdateSQLGetRow(window), GF_BAD_ARGUMENT);
  during_preview = [this] {
    ASSERT_EQ(gfSQLSetSyntax(window, u"select id, name from emp where id in (1) and 1 = 1"), 0);
  };
  auto o = vm.call(GF_Retrieve, gf, {vm.Array({vm.L(1)})});
  EXPECT_EQ(o.result, "long 3");
  EXPECT_EQ(log(), "prepare select id, name from emp where id in (1) and 1 = 1\n");
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_EQ(previews[0], "-5 -5 select id, name from emp where id in (1)");
  during_preview = nullptr;
  previews.clear();
  for (int i = 0; i < 3; i++) EXPECT_EQ(vm.call(GF_DeleteRow, gf, {vm.L(1)}).result, "int 1");
  EXPECT_EQ(vm.call(GF_Update, gf, {}).result, "int 1");
  ASSERT_EQ(previews.size(), 3u);
  EXPECT_EQ(previews[2].substr(0, 4), "3 1 ");
  EXPECT_NE(previews[2].find("DELETE FROM \"emp\""), std::string::npos) << previews[2];
}

/* Update() accepts and resets (UPDATE 0 0); Update(false, false) sends 1 1 and leaves the
 * rows' flags as they were; the SQL texts and ReselectRow travel by their messages. */
TEST_F(BindData, UpdateFlags) {
  ASSERT_EQ(vm.call(GF_Retrieve, gf, {vm.Array({vm.L(1)})}).result, "long 3");
  ASSERT_EQ(vm.call(GF_SetItem, gf, {vm.L(2), vm.S("name"), vm.S("Bo")}).result, "int 1");
  auto o = vm.call(GF_Update, gf, {vm.B(false), vm.B(false)});
  EXPECT_EQ(o.result, "int 1");
  EXPECT_EQ(o.sent, "UPDATE 1 1");
  EXPECT_EQ(gfGetNextModifiedRow(window, 0, 0), 2);       /* not reset */
  o = vm.call(GF_Update, gf, {});
  EXPECT_EQ(o.result, "int 1");
  EXPECT_EQ(o.sent, "UPDATE 0 0");
  EXPECT_EQ(gfGetNextModifiedRow(window, 0, 0), 0);
  vm.play({
      {"accept, no reset", GF_Update, gf, {vm.B(true), vm.B(false)}, "int 1", 0, "UPDATE 0 1"},
      {"select", GF_GetSQLSelect, gf, {}, "string \"select id, name from emp where id in (:ids)\"", 0, "GETSQLSELECT 0 out"},
      /* a statement with arguments keeps its text */
      {"set select", GF_SetSQLSelect, gf, {vm.S("select id, name from emp where id in (:ids) and id > 1")}, "int -1", 0,
       "SETSQLSELECT 0 \"select id, name from emp where id in (:ids) and id > 1\""},
      {"error code", GF_DBErrorCode, gf, {}, "long 0", 0, ""},
      {"reselect past the rows", GF_ReselectRow, gf, {vm.L(9)}, "int -1", 0, "RESELECTROW 0 9"},
      {"null reselect", GF_ReselectRow, gf, {vm.Null(VM_T_LONG)}, "int null", 0, ""},
  });
  vm.app.restrictions = VM_RESTRICT_DATABASE;
  o = vm.call(GF_Update, gf, {});
  EXPECT_EQ(o.error, 20569);
  EXPECT_EQ(o.sent, "");
}

/* SetTrans and GetTrans copy the connection texts; SetTransObject takes the handle of a
 * transaction object only; DBCancel with nothing running. */
TEST_F(BindData, TransactionObjects) {
  VmObject* trans = vm.gridform(nullptr, VM_CLASS_TRANSACTION);
  VmValue v = vm.S("Record");
  vm_obj_set_value(trans, 1, &v);
  v = vm.S("pw");
  vm_obj_set_value(trans, 6, &v);
  EXPECT_EQ(vm.call(GF_SetTrans, gf, {vm.Obj(trans)}).result, "int 1");
  WCHAR buf[8];
  EXPECT_EQ(gfGetDBlogpass(window, buf, 8), 0);
  EXPECT_EQ(narrow(buf), "pw");
  EXPECT_EQ(gfGetDBdatabaseLength(window), 0);            /* an unset variable: empty */
  ASSERT_EQ(gfSetDBserver(window, u"srv"), 0);
  VmObject* back = vm.gridform(nullptr, VM_CLASS_TRANSACTION);
  EXPECT_EQ(vm.call(GF_GetTrans, gf, {vm.Obj(back)}).result, "int 1");
  EXPECT_EQ(narrow((const WCHAR*)vm_obj_get_ptr(back, 7)), "srv");
  EXPECT_EQ(narrow((const WCHAR*)vm_obj_get_ptr(back, 6)), "pw");
  auto o = vm.call(GF_SetTrans, gf, {vm.Obj(nullptr)});
  EXPECT_EQ(o.result, "int null");
  EXPECT_EQ(o.error, 20502);
  o = vm.call(GF_GetTrans, gf, {vm.Obj(nullptr)});
  EXPECT_EQ(o.error, 0);
  EXPECT_EQ(vm.call(GF_SetTransObject, gf, {vm.Obj(trans)}).result, "int -1");  /* no handle */
  EXPECT_EQ(vm.call(GF_SetTransObject, gf, {vm.Obj(gf)}).result, "int -1");     /* no transaction */
  EXPECT_EQ(gfDBCancel(window), GF_NOT_CURRENT);
  EXPECT_EQ(vm.call(GF_DBCancel, gf, {}).result, "int -1");
  EXPECT_EQ(vm.call(GF_ResetTransObject, gf, {}).result, "int 1");
}

/* The last database error's code and text last until the next database call: after a failed
 * retrieve and a failed update gfGetDBError answers both (DBErrorMessage reads the text
 * whatever the code's sign); a retrieve that works clears them. */
TEST_F(BindData, LastDatabaseErrorLastsUntilTheNextCall) {
  auto error = [&] {
    WCHAR text[200];
    int code = gfGetDBError(window, text, 200);
    return std::to_string(code) + " " + narrow(text);
  };
  vm_record_fail(VM_RECORD_PREPARE, 1, u"no table emp");
  EXPECT_EQ(vm.call(GF_Retrieve, gf, {vm.Array({vm.L(1)})}).result, "long -1");
  EXPECT_EQ(error(), "-1 Select error: no table emp");
  EXPECT_EQ(gfGetDBErrorLength(window), 26);
  vm.play({
      {"code", GF_DBErrorCode, gf, {}, "long -1", 0, ""},
      {"text", GF_DBErrorMessage, gf, {}, "string \"Select error: no table emp\"", 0, ""},
  });
  ASSERT_EQ(vm.call(GF_Retrieve, gf, {vm.Array({vm.L(1)})}).result, "long 3");
  EXPECT_EQ(error(), "0 ");
  ASSERT_EQ(gfSetItemString(window, 2, 2, u"Bo"), 0);
  vm_record_fail(VM_RECORD_EXECUTE, 1, u"row locked");
  EXPECT_EQ(vm.call(GF_Update, gf, {}).result, "int -1");
  std::string after_update = error();
  EXPECT_EQ(after_update.rfind("-1 ", 0), 0u) << after_update;
  EXPECT_NE(after_update.find("row locked"), std::string::npos) << after_update;
  EXPECT_NE(after_update.find("No changes made to database."), std::string::npos) << after_update;
}

/* A retrieve refused before any statement runs says why in the error text: no argument
 * record, too few arguments, one of the wrong type, a transaction never connected. The rows
 * and the database stay untouched by the refusals of the arguments. */
TEST_F(BindData, RefusedRetrievesSayWhy) {
  VmTransaction* unconnected = nullptr;
  ASSERT_EQ(vm_trans_create(nullptr, u"Record", u"", u"", u"", u"", 0, &unconnected), 0);
  GFArgValueList none{};
  GFArgValueList text{1, {}};
  text.items[0].type = GF_ARG_STRING;
  text.items[0].elements = -1;
  text.items[0].single = (void*)u"1";
  double one = 1;
  void* ids[] = {&one};
  GFArgValueList list{1, {}};
  list.items[0].type = GF_ARG_NUMBER;
  list.items[0].elements = 1;
  list.items[0].list = ids;
  struct Case {
    const char* what;
    GFArgValueList* args;
    VmTransaction* transaction;           /* attached for the retrieve; NULL own connection */
    const char* error;                    /* gfGetDBError's code and text */
  } cases[] = {
      {"no record", nullptr, nullptr, "-1 Expecting 1 retrieval arguments but got 0."},
      {"no entries", &none, nullptr, "-1 Expecting 1 retrieval arguments but got 0."},
      {"a text for a number list", &text, nullptr,
       "-1 Retrieve argument 1 does not match expected type."},
      {"never connected", &list, unconnected, "-1 Select error: Not connected to a database."},
      {"the same, connected", &list, nullptr, "0 "},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(gfSetTrans(window, c.transaction), 0);
    log();
    int retrieved = gfRetrieve(window, c.args, 0);
    EXPECT_EQ(retrieved, c.transaction || c.args != &list ? -1 : 3) << c.what;
    WCHAR buffer[100];
    int code = gfGetDBError(window, buffer, 100);
    EXPECT_EQ(std::to_string(code) + " " + narrow(buffer), c.error) << c.what;
    if (c.transaction) {
      EXPECT_EQ(log().find("prepare"), std::string::npos) << c.what;
    }
  }
  ASSERT_EQ(gfResetTrans(window), 0);
  vm_trans_free(unconnected);
}

/* A transaction disconnected or freed while a Gridform holds it: the window lets it go
 * (GFM_TRANSACTIONGONE) and its next retrieve opens its own connection instead of writing
 * into the freed record; a control without a window is cleared; a disconnect from an event
 * of a retrieve running on it is refused (-1) and the retrieve ends normally. */
TEST_F(BindData, ATransactionGoingAwayIsLetGoByItsHolders) {
  auto attached = [] {
    VmTransaction* t = nullptr;
    EXPECT_EQ(vm_trans_create(nullptr, u"Record", u"", u"", u"", u"", 0, &t), 0);
    EXPECT_EQ(vm_trans_connect(t, u"db", u"", u"", 0), 0);
    return t;
  };
  VmTransaction* t = attached();
  ASSERT_EQ(gfSetTrans(window, t), 0);
  ASSERT_EQ(vm_trans_disconnect(t), 0);
  EXPECT_EQ(control->table->connection.transaction, nullptr);
  log();
  EXPECT_EQ(vm.call(GF_Retrieve, gf, {vm.Array({vm.L(1)})}).result, "long 3");
  EXPECT_NE(log().find("prepare select"), std::string::npos);

  /* a control without a window */
  GFControl* bare = gfCompile(list_definition, nullptr, nullptr);
  ASSERT_NE(bare, nullptr);
  gfAttachControl(bare, nullptr);
  t = attached();
  bare->table->connection.transaction = t;
  ASSERT_EQ(gfSetTrans(window, t), 0);
  vm_trans_free(t);
  EXPECT_EQ(bare->table->connection.transaction, nullptr);
  EXPECT_EQ(control->table->connection.transaction, nullptr);
  gfDetachControl(bare);
  EXPECT_EQ(gfFreeControl(bare), 1);

  /* from the SQL preview of a retrieve running on it: kept until the retrieve ends */
  t = attached();
  ASSERT_EQ(gfSetTrans(window, t), 0);
  int during = 1;
  during_preview = [&] { during = vm_trans_disconnect(t); };
  EXPECT_EQ(vm.call(GF_Retrieve, gf, {vm.Array({vm.L(1)})}).result, "long 3");
  during_preview = nullptr;
  EXPECT_EQ(during, -1);
  EXPECT_EQ(control->table->connection.transaction, t);
  EXPECT_EQ(vm_trans_disconnect(t), 0);
  EXPECT_EQ(control->table->connection.transaction, nullptr);
}

/* The criteria the criteria dialog kept reach the virtual machine's slot as a copy in its
 * heap, the slot's old text freed; a control that kept none empties the slot. */
TEST_F(BindData, CriteriaUpdateCopiesTheKeptCriteria) {
  VM_HEAP heap = vm_heap_create(0);
  WCHAR* slot = vm_mem_strdup(heap, u"old", 0);
  struct Case {
    const char16_t* kept;                 /* the control's criteria text; nullptr none */
    const char* slot;
  } cases[] = {{u"> 5\tAnn\r\n", "> 5\tAnn\r\n"}, {nullptr, "null"}};
  for (const Case& c : cases) {
    vm_mem_free(control->heap, control->criteria_text);
    control->criteria_text = c.kept ? vm_mem_strdup(control->heap, c.kept, 0) : nullptr;
    GFCriteriaUpdate record{window, heap, 0, &slot, 0};
    gfInvokeCriteriaUpdate(&record);
    EXPECT_EQ(slot ? narrow(slot) : "null", c.slot);
    EXPECT_EQ(record.flags, GF_CRITERIA_UPDATED);
  }
  GFCriteriaUpdate no_control{owner, heap, 0, &slot, 0};
  gfInvokeCriteriaUpdate(&no_control);
  EXPECT_EQ(no_control.flags, 0u);
  vm_mem_free(heap, slot);
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
  vm_heap_destroy(heap);
}

}  // namespace
