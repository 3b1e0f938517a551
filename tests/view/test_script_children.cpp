/* test_script_children.cpp - a script reaching the children of a Gridform: dot-notation chains
 * through the Object of a report (at each nesting level, for a parent row chosen by index)
 * and of a drop-down Gridform column, whose reads answer the child's rows and whose writes
 * leave the parent repainted as a fresh retrieve of the same data; and GetChild, which hands
 * a child's window to a script object through the VM's table of handles. */
#include <functional>

#include "api/binding_call.h"
#include "nested_tree.h"

namespace {

/* The departments with a drop-down Gridform column under each department number (the same
 * number again): its cell shows the department's label from the labels Gridform. */
const char16_t* const picked =
    u"release 9;\n"
    u"detail(height=24 height.autosize=yes)\n"
    u"table(column=(type=long name=dept dbname=\"dept\") column=(type=long name=pick dbname=\"pick\")\n"
    u" retrieve=\"select dept, dept as pick from dept order by dept\")\n"
    u"column(band=detail id=1 name=dept x=\"2\" y=\"2\" width=\"30\" height=\"18\"" LOOK u")\n"
    u"column(band=detail id=2 name=pick x=\"2\" y=\"22\" width=\"34\" height=\"18\" ddgf.name=labels "
    u"ddgf.displaycolumn=label ddgf.datacolumn=dept" LOOK u")\n"
    u"report(band=detail name=staff dataobject=\"employees\" x=\"40\" y=\"2\" width=\"196\" "
    u"height=\"20\" height.autosize=yes nest_arguments=((\"dept\")))\n";

const char16_t* const labels =
    u"release 9;\n"
    u"detail(height=18)\n"
    u"table(column=(type=long name=dept dbname=\"dept\") column=(type=char(10) name=label dbname=\"label\")\n"
    u" retrieve=\"select dept, label from deptlabel order by dept\")\n"
    u"column(band=detail id=2 name=label x=\"1\" y=\"1\" width=\"60\" height=\"16\")\n";

/* A composite: one department with its employees as a report and the drop-down column. */
const char16_t* const binder =
    u"release 9;\n"
    u"gridform(processing=5)\n"
    u"detail(height=200)\n"
    u"table(column=(type=long name=k dbname=\"k\") retrieve=\"select dept from dept where dept = 10\")\n"
    u"column(band=detail id=1 name=k x=\"2\" y=\"2\" width=\"30\" height=\"18\")\n"
    u"column(band=detail id=1 name=pick x=\"40\" y=\"2\" width=\"60\" height=\"18\" "
    u"ddgf.name=labels ddgf.displaycolumn=label ddgf.datacolumn=dept)\n"
    u"report(band=detail name=staff dataobject=\"employees\" x=\"2\" y=\"30\" width=\"200\" "
    u"height=\"100\" nest_arguments=((\"k\")))\n";

struct ScriptChildrenTest : NestedTreeTest {
  void SetUp() override {
    NestedTreeTest::SetUp();
    test_definitions::definitions[u"labels"] = labels;
    top_definition = picked;
    fill_labels();
  }
  void fill_labels() {
    execute({u"drop table if exists deptlabel", u"create table deptlabel (dept INTEGER, label VARCHAR(10))",
             u"insert into deptlabel values (10, 'Ten')", u"insert into deptlabel values (20, 'Twenty')"});
  }
};

/* A dot-notation chain run as the virtual machine runs it on the script object of a control:
 * "staff[2].Object.name[1]" is one step per word, each applied to the object the step before
 * answered, the last one final (a read), or the assignment of a value. */
struct Chain {
  VM_HEAP heap = vm_heap_create(0);
  VmObject* gridform;

  explicit Chain(GFControl* control) : gridform(gfNewControlObject(heap, control)) {}
  ~Chain() {
    vm_object_release(gridform);
    EXPECT_EQ(vm_heap_live_blocks(heap), 0u) << "a step kept blocks of the call heap";
    vm_heap_destroy(heap);
  }

  /* One step on self (taken over): name with its index list ("" none); the value for the
   * final assignment, else the final flag. */
  VmCall step(VmObject* self, const std::u16string& word, bool final, const VmValue* value) {
    std::u16string name = word.substr(0, word.find(u'['));
    std::vector<VmValue> args(1);
    vm_string_value(heap, name.c_str(), &args[0]);
    if (name.size() < word.size()) {      /* "[2]" or "[1,2]" */
      std::vector<int32_t> numbers;
      for (size_t at = name.size() + 1; at < word.size(); at = word.find_first_of(u",]", at) + 1)
        numbers.push_back(std::stoi(narrow(word.substr(at, word.find_first_of(u",]", at) - at).c_str())));
      VmArray* index = vm_array_create(heap, (int32_t)numbers.size());
      for (size_t k = 0; k < numbers.size(); k++) vm_long_value(numbers[k], vm_array_item(index, (int32_t)k + 1));
      args.emplace_back();
      vm_array_value(index, &args.back());
    }
    if (value) args.push_back(*value);
    else vm_long_value(final ? 1 : 0, &args.emplace_back());
    VmCall call{};
    call.heap = heap;
    call.self = self;
    call.argc = (int32_t)args.size();
    call.args = args.data();
    vm_null_value(VM_T_ANY, &call.result);
    bool indexed = name.size() < word.size();
    if (value) indexed ? gfSetPropertyItem(&call) : gfSetProperty(&call);
    else indexed ? gfGetPropertyItem(&call) : gfGetProperty(&call);
    for (size_t k = 0; k + (value ? 1 : 0) < args.size(); k++) vm_value_release(heap, &args[k]);
    return call;
  }
  /* Runs the chain: a read's value as text (numbers %g, "null", arrays "[a, b]"), "0" after
   * an assignment, or "error n" for the step that failed. */
  std::string run(const char* text, const VmValue* value = nullptr) {
    std::u16string chain = widen(text);
    vm_object_addref(gridform);
    VmObject* self = gridform;
    for (size_t at = 0;;) {
      size_t dot = chain.find(u'.', at);
      bool last = dot == std::u16string::npos;
      VmCall call = step(self, chain.substr(at, last ? std::u16string::npos : dot - at), last, last ? value : nullptr);
      std::string shown = call.error ? "error " + std::to_string(call.error) : value && last ? "0" : show(&call.result);
      self = last || call.error ? nullptr : vm_value_object(&call.result);
      if (!self) vm_value_release(heap, &call.result);
      if (last || call.error) return shown;
      if (!self) return "no object";
      at = dot + 1;
    }
  }
  std::string assign(const char* text, const char16_t* s) {
    VmValue v;
    vm_string_value(heap, s, &v);
    std::string r = run(text, &v);
    vm_value_release(heap, &v);
    return r;
  }
  std::string assign(const char* text, double x) {
    VmValue v;
    vm_double_value(x, &v);
    return run(text, &v);
  }
  std::string assign_long(const char* text, int32_t n) {
    VmValue v;
    vm_long_value(n, &v);
    return run(text, &v);
  }
  static std::string show(const VmValue* v) {
    if (VmArray* a = vm_value_array(v)) {
      std::string s = "[";
      for (int32_t i = 1; i <= a->count; i++) s += (i > 1 ? ", " : "") + show(vm_array_item(a, i));
      return s + "]";
    }
    if (vm_value_is_null(v)) return "null";
    if (v->type == VM_T_STRING) return narrow(vm_value_text(v));
    char buf[32];
    snprintf(buf, sizeof buf, "%g", vm_value_as_double(v));
    return buf;
  }
};

/* Every nested child of the tree is bound to no parent row. */
void expect_no_bind_left(NestedTreeTest& test, Tree& t) {
  for (int32_t r = 0; r < gfRowCount(t.top); r++) {
    GFNestedInstance* inst = gfNestedInstanceAt(t.top, 0, r, GF_NB_DETAIL);
    if (!inst || !inst->child) continue;
    EXPECT_EQ(inst->child->nested->bind_count, 0) << "the employees of department row " << r;
    GFControl* work = test.child_at(t, 3, r, 0);
    if (work) {
      EXPECT_EQ(work->nested->bind_count, 0) << "the tasks under department row " << r;
    }
  }
}

/* Chains through a child's Object read its rows, its computes and its attributes: a report
 * for the parent row its index names (the first without one), two levels down, and a drop-
 * down Gridform column; a name that has no child reaches nothing. */
TEST_F(ScriptChildrenTest, ReadsThroughAChildsObject) {
  Tree t;
  ASSERT_NO_FATAL_FAILURE(open(t));
  struct Case {
    const char* chain;
    const char* answer;
  } cases[] = {
      {"staff[2].Object.name[1]", "Cid"},
      {"staff.Object.name[2]", "Bob"},    /* no index: the first department */
      {"staff[1].Object.Data[2]", "[2, Bob]"},
      {"staff[1].Object.work[2].Object.hours[1]", "4"},
      {"staff[2].Object.work.Object.hours.Primary", "[6, 1]"},
      {"staff[2].Object.work.Object.total[1]", "7"},
      {"staff[1].Object.name.Width", "40"},
      {"pick.Object.label[2]", "Twenty"},
      {"pick.Object.Data[1]", "[10, Ten]"},
      /* no child */
      {"dept.Object.name[1]", "error 20539"},   /* a plain column: an attribute path */
      {"dept.Object", "error 20539"},
      {"nosuch.Object.name[1]", "error 20536"},
      {"staff[0].Object.name[1]", "error 20538"},
      {"staff[1,1].Object.name[1]", "error 20538"},
      {"staff[3].Object.name[1]", "error 20539"},   /* no such parent row */
      {"staff[1].Object.nosuch[1]", "error 20536"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chain);
    Chain chain(t.top);
    EXPECT_EQ(chain.run(c.chain), c.answer);
    expect_no_bind_left(*this, t);
  }
}

/* The pixels where the window's picture changed lie inside its update region. */
void expect_repainted(HWND window, const std::vector<COLORREF>& before, const std::vector<COLORREF>& after,
                      HRGN region) {
  int changed = 0;
  for (int y = 0; y < HEIGHT; y++)
    for (int x = 0; x < WIDTH; x++) {
      size_t i = (size_t)y * WIDTH + x;
      if (before[i] == after[i]) continue;
      changed++;
      if (!PtInRegion(region, x, y)) {
        ADD_FAILURE() << "(" << x << ", " << y << ") changed but was not invalidated";
        return;
      }
    }
  EXPECT_GT(changed, 0) << "the change shows";
  (void)window;
}

/* An assignment through a child's Object changes the child's rows, and the parent repaints:
 * what changed in its picture was invalidated, and the tree is laid out, totalled, painted
 * and printed as a fresh retrieve of the data changed the same way, on the screen and in the
 * preview. */
TEST_F(ScriptChildrenTest, WritesThroughAChildsObjectRepaintTheParent) {
  struct Case {
    const char* chain;
    const char16_t* text;                 /* the value: a string, else number */
    double number;
    std::vector<std::u16string> sql;
  } cases[] = {
      {"staff[2].Object.name[1]", u"Zed", 0, {u"update emp set name = 'Zed' where id = 3"}},
      {"staff[1].Object.work[2].Object.hours[1]", nullptr, 9, {u"update task set hours = 9 where id = 3"}},
      /* the second department: the first's cell is the current one, its editor shows it */
      {"pick.Object.label[2]", u"Sales", 0, {u"update deptlabel set label = 'Sales' where dept = 20"}},
  };
  for (bool preview : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.chain);
      SCOPED_TRACE(preview ? "in the preview" : "on the screen");
      fill_labels();
      Tree t;
      ASSERT_NO_FATAL_FAILURE(open(t, preview));
      std::vector<COLORREF> before = t.pixels;
      ValidateRect(t.window, nullptr);
      {
        Chain chain(t.top);
        EXPECT_EQ(c.text ? chain.assign(c.chain, c.text) : chain.assign(c.chain, c.number), "0");
      }
      HRGN invalid = CreateRectRgn(0, 0, 0, 0);
      GetUpdateRgn(t.window, invalid, FALSE);
      expect_no_bind_left(*this, t);
      ASSERT_NO_FATAL_FAILURE(expect_as_fresh(t, c.sql, preview));
      expect_repainted(t.window, before, t.pixels, invalid);
      DeleteObject(invalid);
    }
}

/* An attribute assigned through a nested child's Object is a Modify of the child's
 * definition, for every parent row: the child answers it, and the parent repaints. */
TEST_F(ScriptChildrenTest, AnAttributeAssignedThroughAReportsObjectModifiesTheChild) {
  Tree t;
  ASSERT_NO_FATAL_FAILURE(open(t));
  std::vector<COLORREF> before = t.pixels;
  ValidateRect(t.window, nullptr);
  Chain chain(t.top);
  EXPECT_EQ(chain.assign_long("staff[2].Object.name.Color", 255), "0");
  EXPECT_EQ(chain.run("staff[1].Object.name.Color"), "255");
  RECT invalid;
  EXPECT_TRUE(GetUpdateRect(t.window, &invalid, FALSE)) << "the parent repaints";
  expect_no_bind_left(*this, t);
  t.paint();
  EXPECT_NE(t.pixels, before) << "the names are red";
}

/* GetChild hands a script the child a name gives, as the 32-bit value of its window in the
 * VM's table: bindings called on that object reach the child, the same child answers the
 * same value, and once the child's window died the value answers nothing and the bindings
 * their failure values. A name that gives no child, or a reference that holds no object,
 * answers -1 and leaves the object as it was. */
TEST_F(ScriptChildrenTest, GetChildHandsTheChildThroughTheHandleTable) {
  struct Case {
    const char* what;
    const char16_t* definition;
    const char* name;
    bool object;                          /* the reference holds an object */
    const char* answer;
    const char* rows;                     /* RowCount called on the child */
  } cases[] = {
      {"a drop-down Gridform column", picked, "pick", true, "int 1", "long 2"},
      {"a report of a composite", binder, "STAFF", true, "int 1", "long 2"},
      {"a plain column", picked, "dept", true, "int -1", nullptr},
      {"a report of a Gridform that is no composite", picked, "staff", true, "int -1", nullptr},
      {"no such name", picked, "nothing", true, "int -1", nullptr},
      {"a reference without an object", picked, "pick", false, "int null", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree t;
    ASSERT_NO_FATAL_FAILURE(open_window(t, c.definition));
    ASSERT_GT(gfRetrieve(t.window, nullptr, 0), 0);
    gfLayoutRows(t.top, nullptr);
    gfNestedLayoutRows(t.top, nullptr);
    BindingCaller vm;
    VmObject* gridform = vm.gridform(t.window);
    VmObject* child = c.object ? vm.gridform(nullptr) : nullptr;
    EXPECT_EQ(vm.call(GF_GetChild, gridform, {vm.S(c.name), vm.Ref(vm.Obj(child))}).result, c.answer);
    if (!c.rows) {
      if (child) {
        EXPECT_EQ(vm_obj_get_long(child, 0), 0) << "nothing was handed";
      }
      continue;
    }
    auto found = (HWND)gfSendMessage(t.window, GFM_GETCHILD, 0, (LPARAM)widen(c.name).c_str());
    ASSERT_NE(found, nullptr);
    auto value = (uint32_t)vm_obj_get_long(child, 0);
    EXPECT_NE(value, 0u);
    EXPECT_EQ(vm_hwnd_from_script(value), found);
    EXPECT_EQ(vm.call(GF_RowCount, child, {}).result, c.rows);
    VmObject* again = vm.gridform(nullptr);
    EXPECT_EQ(vm.call(GF_GetChild, gridform, {vm.S(c.name), vm.Ref(vm.Obj(again))}).result, "int 1");
    EXPECT_EQ((uint32_t)vm_obj_get_long(again, 0), value) << "the same window, the same value";
    EXPECT_NE(vm_hwnd_to_script(t.window), value);
    vm_trans_commit(t.transaction);
    DestroyWindow(t.window);              /* the child's window goes with its parent's */
    EXPECT_EQ(vm_hwnd_from_script(value), nullptr);
    EXPECT_EQ(vm.call(GF_RowCount, child, {}).result, "long 0");
    EXPECT_EQ(vm.call(GF_GetChild, gridform, {vm.S(c.name), vm.Ref(vm.Obj(again))}).result, "int -1");
  }
}

}  // namespace

namespace {

/* A drop-down Gridform child changed through the C interface's item setters and row entries
 * or through row messages sent to its window: the owner's cells that show the child's labels are repainted
 * (what changed in the owner's picture was invalidated), and the owner shows what a fresh
 * retrieve with the labels changed the same way shows. */
TEST_F(ScriptChildrenTest, ChangesOnADropDownChildRepaintItsOwnersCells) {
  struct Case {
    const char* what;
    std::vector<std::u16string> sql;      /* the same change made to the file */
    bool sql_first;                       /* the file changes before the step (a retrieve) */
    std::function<void(HWND, VmTransaction*)> step;
  } cases[] = {
      {"an item set", {u"update deptlabel set label = 'Sales' where dept = 20"}, false,
       [](HWND w, VmTransaction*) { EXPECT_EQ(gfSetItemString(w, 2, 2, u"Sales"), 0); }},
      {"a row deleted", {u"delete from deptlabel where dept = 20"}, false,
       [](HWND w, VmTransaction*) { EXPECT_EQ(gfSendMessage(w, GFM_DELETEROW, 0, 2), 1); }},
      {"a retrieve", {u"update deptlabel set label = 'Sales' where dept = 10"}, true,
       [](HWND w, VmTransaction* transaction) {   /* through the owner's transaction */
         ASSERT_EQ(gfSetTrans(w, transaction), 0);
         EXPECT_EQ(gfSendMessage(w, GFM_RETRIEVE, 0, 0), 2);
       }},
      {"a reset", {u"delete from deptlabel"}, false,
       [](HWND w, VmTransaction*) { EXPECT_GE(gfSendMessage(w, GFM_RESET, 0, 0), 0); }},
      {"a filter", {u"delete from deptlabel where dept = 10"}, false,
       [](HWND w, VmTransaction*) {
         EXPECT_EQ(gfSendMessage(w, GFM_SETFILTER, 0, (LPARAM)u"dept <> 10"), 0);
         EXPECT_EQ(gfSendMessage(w, GFM_FILTER, 0, 0), 1);
       }},
      {"a row discarded", {u"delete from deptlabel where dept = 20"}, false,
       [](HWND w, VmTransaction*) { EXPECT_EQ(gfRowsDiscard(w, 2, 2, GF_PRIMARY), 0); }},
      {"a row moved to the filter buffer", {u"delete from deptlabel where dept = 10"}, false,
       [](HWND w, VmTransaction*) { EXPECT_EQ(gfRowsMove(w, 1, 1, GF_PRIMARY, w, 1, GF_FILTER, 1), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fill_labels();
    Tree t;
    ASSERT_NO_FATAL_FAILURE(open(t));
    auto pick = (HWND)gfSendMessage(t.window, GFM_GETCHILD, 0, (LPARAM)u"pick");
    ASSERT_NE(pick, nullptr);
    std::vector<COLORREF> before = t.pixels;
    ValidateRect(t.window, nullptr);
    if (c.sql_first) execute(c.sql);
    c.step(pick, t.transaction);
    vm_trans_commit(t.transaction);
    HRGN invalid = CreateRectRgn(0, 0, 0, 0);
    EXPECT_NE(GetUpdateRgn(t.window, invalid, FALSE), NULLREGION) << "the owner repaints";
    if (c.sql_first) fill_labels();
    ASSERT_NO_FATAL_FAILURE(expect_as_fresh(t, c.sql));
    EXPECT_NE(t.pixels, before) << "the change shows in the owner";
    expect_repainted(t.window, before, t.pixels, invalid);
    DeleteObject(invalid);
  }
}

}  // namespace
