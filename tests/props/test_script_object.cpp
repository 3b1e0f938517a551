/* test_script_object.cpp - the dot notation of the script-side object: chains that read
 * attributes through Describe, assignments that become Modify statements (values always
 * escaped), the data access by buffer, row, column and block, assignments that grow a
 * buffer or replace it, and the error number of each failure. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data.h"
#include "props/props.h"
#include "support/text.h"
#include "syntax/syntax.h"

namespace {

/* Four columns and six rows; the table can be updated, so deleted rows are kept. */
const char16_t kDefinition[] =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"t.id\" key=yes)\n"
    u" column=(type=char(10) name=nm dbname=\"t.nm\" initial=\"new\")\n"
    u" column=(type=number name=amt dbname=\"t.amt\")\n"
    u" column=(type=char(4) name=code dbname=\"t.code\")\n"
    u" update=\"t\")\n"
    u"column(band=detail id=2 name=nm x=\"5\" y=\"1\" width=\"100\" height=\"10\")\n"
    u"text(band=detail name=t1 text=\"hello\" x=\"1\" y=\"1\" width=\"10\" height=\"10\")\n"
    u"data(1, \"a\", 1.5, \"A\", 2, \"b\", 2.5, \"B\", 3, \"c\", 3.5, \"C\",\n"
    u"     4, \"d\", 4.5, \"D\", 5, \"e\", 5.5, \"E\", 6, \"f\", 6.5, \"F\")\n";

/* A value to pass: a long, a string, a double or an array of values. */
VmValue long_value(int32_t n) {
  VmValue v;
  vm_long_value(n, &v);
  return v;
}

struct Script {
  VM_HEAP heap = vm_heap_create(0);
  GFControl* c = nullptr;
  VmObject* gridform = nullptr;           /* control.Object, kept by the test */
  const VmScriptSite* site = nullptr;     /* where the steps are made from */

  Script() {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    c = gfCompile(kDefinition, error, nullptr);
    EXPECT_NE(c, nullptr) << narrow(error);
    GFTable* t = c->table;
    t->buffers[GF_PRIMARY] = GFRowBuffer{t->syntax_row_count, t->syntax_row_count, t->syntax_rows};
    t->syntax_rows = nullptr;
    t->syntax_row_count = 0;
    gfAttachControl(c, nullptr);
    gridform = gfNewControlObject(heap, c);
  }
  ~Script() {
    vm_object_release(gridform);
    gfDetachControl(c);
    gfFreeControl(c);
    vm_heap_destroy(heap);
  }

  VmValue text(const char16_t* s) {
    VmValue v;
    vm_string_value(heap, s, &v);
    return v;
  }
  VmValue array(std::vector<VmValue> items) {
    VmArray* a = vm_array_create(heap, (int32_t)items.size());
    for (size_t i = 0; i < items.size(); i++) *vm_array_item(a, (int32_t)i + 1) = items[i];
    VmValue v;
    vm_array_value(a, &v);
    return v;
  }
  VmValue indices(std::vector<int32_t> n) {
    std::vector<VmValue> items;
    for (int32_t k : n) items.push_back(long_value(k));
    return array(items);
  }

  /* One step: self (a reference the step takes), name, optional indices, final flag or
   * value. Answers the call; the caller releases its result. */
  VmCall step(int (*fn)(VmCall*), VmObject* self, const char16_t* name, std::vector<VmValue> more) {
    std::vector<VmValue> args{text(name)};
    for (const VmValue& v : more) args.push_back(v);
    VmCall call{};
    call.heap = heap;
    call.self = self;
    call.site = site;
    call.argc = (int32_t)args.size();
    call.args = args.data();
    vm_null_value(VM_T_ANY, &call.result);
    int ok = fn(&call);
    EXPECT_EQ(ok != 0, call.error == 0) << narrow(name);
    for (VmValue& v : args) vm_value_release(heap, &v);
    return call;
  }
  VmObject* keep(VmObject* o) {
    vm_object_addref(o);
    return o;
  }
  /* control.Object.<name> as an object (NULL when the step failed). */
  VmObject* object(VmObject* self, const char16_t* name) {
    VmCall call = step(gfGetProperty, self, name, {long_value(0)});
    return vm_value_object(&call.result);
  }
  /* The error number of a final read. */
  int read_error(VmObject* self, const char16_t* name, std::vector<int32_t> index = {}) {
    VmCall call = index.empty() ? step(gfGetProperty, self, name, {long_value(1)})
                                : step(gfGetPropertyItem, self, name, {indices(index), long_value(1)});
    vm_value_release(heap, &call.result);
    return call.error;
  }
  /* A final read as text: strings as they are, numbers as %g, arrays as [a, b], null as
   * "null"; the error number as "error n". */
  std::string read(VmObject* self, const char16_t* name, std::vector<int32_t> index = {}) {
    VmCall call = index.empty() ? step(gfGetProperty, self, name, {long_value(1)})
                                : step(gfGetPropertyItem, self, name, {indices(index), long_value(1)});
    std::string s = call.error ? "error " + std::to_string(call.error) : show(&call.result);
    vm_value_release(heap, &call.result);
    return s;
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
  int assign(VmObject* self, const char16_t* name, VmValue value, std::vector<int32_t> index = {}) {
    VmCall call = index.empty() ? step(gfSetProperty, self, name, {value})
                                : step(gfSetPropertyItem, self, name, {indices(index), value});
    return call.error;
  }
  uint16_t status(int buffer, int32_t row) {
    return gfRowHeader(c->table->buffers[buffer].rows[row])->status;
  }
};

std::vector<std::u16string> statements;
int capture_modify(GFControl*, const WCHAR* statement, WCHAR**) {
  statements.push_back(statement);
  return 0;
}

TEST(ScriptObject, AttributeChainsReadThroughDescribe) {
  Script s;
  VmObject* nm = s.object(s.keep(s.gridform), u"nm");
  ASSERT_NE(nm, nullptr);
  EXPECT_EQ(s.read(nm, u"Width"), "100");
  VmObject* gf = s.object(s.keep(s.gridform), u"gridform");
  EXPECT_EQ(s.read(gf, u"units"), "0");
  VmObject* t1 = s.object(s.keep(s.gridform), u"t1");
  EXPECT_EQ(s.read(t1, u"nosuch"), "error 20539");
  EXPECT_EQ(s.read_error(s.keep(s.gridform), u"nosuchname"), 20536);
  VmCall call = s.step(gfGetProperty, s.keep(s.gridform), u"nosuchname", {long_value(0)});
  EXPECT_EQ(call.error, 20536);
  EXPECT_EQ(vm_live_objects(), 1u);       /* every step released what it was applied to */
}

TEST(ScriptObject, DataReads) {
  Script s;
  EXPECT_EQ(s.read(s.keep(s.gridform), u"Data", {2}), "[2, b, 2.5, B]");
  EXPECT_EQ(s.read(s.keep(s.gridform), u"Data", {2, 3}), "2.5");
  EXPECT_EQ(s.read(s.keep(s.gridform), u"Data", {2, 1, 2, 2}), "[[2, b]]");
  EXPECT_EQ(s.read(s.keep(s.gridform), u"Data", {5, 4, 9, 3}), "[[5.5, E], [6.5, F]]");
  EXPECT_EQ(s.read(s.keep(s.gridform), u"nm", {3}), "c");
  EXPECT_EQ(s.read(s.keep(s.gridform), u"nm", {4, 2}), "[b, c, d]");
  VmObject* nm = s.object(s.keep(s.gridform), u"nm");
  EXPECT_EQ(s.read(nm, u"Primary"), "[a, b, c, d, e, f]");
  struct {
    std::vector<int32_t> index;
    const char16_t* name;
    int error;
  } errors[] = {
      {{1, 2, 3}, u"Data", 20538}, {{1, 2, 3, 4, 5}, u"Data", 20538}, {{1, 9}, u"Data", 20559},
      {{0, 1}, u"Data", 20560},    {{7, 1}, u"Data", 20560},          {{0}, u"nm", 20560},
      {{1, 2, 3}, u"nm", 20538},   {{9}, u"nm", 20560},
  };
  for (const auto& e : errors)
    EXPECT_EQ(s.read_error(s.keep(s.gridform), e.name, e.index), e.error) << narrow(e.name);
}

/* An empty buffer: a column reads as an empty array, an item as a row outside. */
TEST(ScriptObject, EmptyBufferReads) {
  Script s;
  GFTable* t = s.c->table;
  gfFreeRowRange(s.c, t->buffers[GF_PRIMARY].rows, 0, t->buffers[GF_PRIMARY].count - 1);
  t->buffers[GF_PRIMARY].count = 0;
  VmObject* nm = s.object(s.keep(s.gridform), u"nm");
  EXPECT_EQ(s.read(nm, u"Primary"), "[]");
  EXPECT_EQ(s.read(s.keep(s.gridform), u"nm", {1}), "error 20560");
  EXPECT_EQ(s.read(s.keep(s.gridform), u"Data", {1}), "error 20560");
}

/* Original values of deleted rows: Data.Delete.Original[1,2,5,4]. */
TEST(ScriptObject, DeleteBufferOriginalValues) {
  Script s;
  for (int32_t r = 0; r < 5; r++) {
    double x = 100 + r;
    ASSERT_EQ(gfRowChangeValue(s.c, 0, 3, gfItemCopyValue(s.c->heap, GF_TYPE_NUMBER, &x)), 0);
    ASSERT_EQ(gfRemovePrimaryRow(s.c, 0, 0), 0);
  }
  ASSERT_EQ(s.c->table->buffers[GF_DELETE].count, 5);
  VmObject* data = s.object(s.keep(s.gridform), u"Data");
  ASSERT_NE(data, nullptr);
  VmObject* deleted = s.object(data, u"Delete");
  ASSERT_NE(deleted, nullptr);
  vm_object_addref(deleted);
  EXPECT_EQ(s.read(deleted, u"Original", {1, 2, 5, 4}),
            "[[a, 1.5, A], [b, 2.5, B], [c, 3.5, C], [d, 4.5, D], [e, 5.5, E]]");
  EXPECT_EQ(s.read(deleted, u"Current", {1, 3}), "100");
  /* original.delete is out of order */
  VmObject* data2 = s.object(s.keep(s.gridform), u"Data");
  VmObject* original = s.object(data2, u"Original");
  EXPECT_EQ(s.read(original, u"Delete", {1, 3}), "error 20539");
}

TEST(ScriptObject, ColumnAssignmentGrowsTheBuffer) {
  Script s;
  GFTable* t = s.c->table;
  t->buffers[GF_PRIMARY].count = 2;       /* keep two rows */
  gfFreeRowRange(s.c, t->buffers[GF_PRIMARY].rows, 2, 5);
  VmObject* nm = s.object(s.keep(s.gridform), u"nm");
  EXPECT_EQ(s.assign(nm, u"Primary",
                     s.array({s.text(u"p"), s.text(u"q"), s.text(u"r"), s.text(u"s"), s.text(u"t")})),
            0);
  EXPECT_EQ(t->buffers[GF_PRIMARY].count, 5);
  EXPECT_EQ(s.read(s.keep(s.gridform), u"Data", {4}), "[null, s, null, null]");
  EXPECT_EQ(s.status(GF_PRIMARY, 3) & GF_ROW_NEW, GF_ROW_NEW);
  EXPECT_EQ(s.status(GF_PRIMARY, 0) & GF_ROW_NEW, 0);
  EXPECT_EQ(s.status(GF_PRIMARY, 0) & GF_ROW_MODIFIED, GF_ROW_MODIFIED);
  /* one item beyond the end grows with the columns' initial values */
  EXPECT_EQ(s.assign(s.keep(s.gridform), u"amt", long_value(9), {7}), 0);
  EXPECT_EQ(s.read(s.keep(s.gridform), u"Data", {6}), "[null, new, null, null]");
  EXPECT_EQ(s.read(s.keep(s.gridform), u"Data", {7, 3}), "9");
  /* a string into a number column converts nothing */
  EXPECT_EQ(s.assign(s.keep(s.gridform), u"amt", s.text(u"12"), {1}), 20537);
  EXPECT_EQ(s.assign(s.keep(s.gridform), u"Data", s.text(u"x"), {1, 9}), 20559);
  EXPECT_EQ(s.assign(s.keep(s.gridform), u"Data", s.text(u"x"), {0, 2}), 20560);
  EXPECT_EQ(s.assign(s.keep(s.gridform), u"nm", s.text(u"x"), {2000000000}), 20560);
  /* a null string makes the item null */
  VmValue null_text;
  vm_null_value(VM_T_STRING, &null_text);
  EXPECT_EQ(s.assign(s.keep(s.gridform), u"nm", null_text, {1}), 0);
  EXPECT_EQ(s.read(s.keep(s.gridform), u"nm", {1}), "null");
}

TEST(ScriptObject, DataAssignmentReplacesTheBuffer) {
  Script s;
  VmValue rows = s.array({s.array({long_value(7), s.text(u"x"), long_value(1), s.text(u"X")}),
                          s.array({long_value(8), s.text(u"y"), long_value(2), s.text(u"Y")}),
                          s.array({long_value(9), s.text(u"z"), long_value(3), s.text(u"Z")})});
  EXPECT_EQ(s.assign(s.keep(s.gridform), u"Data", rows), 0);
  EXPECT_EQ(s.c->table->buffers[GF_PRIMARY].count, 3);
  EXPECT_EQ(s.read(s.keep(s.gridform), u"Data"), "[[7, x, 1, X], [8, y, 2, Y], [9, z, 3, Z]]");
  EXPECT_EQ(s.status(GF_PRIMARY, 2) & GF_ROW_NEW, GF_ROW_NEW);
  VmValue short_row = s.array({s.array({long_value(1)})});
  EXPECT_EQ(s.assign(s.keep(s.gridform), u"Data", short_row), 20539);
}

/* The selected word acts on the rows the Gridform has selected, and on no other: with none
 * selected a read answers nothing and an assignment stores nothing. Each case starts from
 * the six rows with its selection, runs one read or assignment and checks its answer and
 * the whole buffer afterwards. */
TEST(ScriptObject, SelectedActsOnTheSelectedRowsOnly) {
  const std::string kRows =
      "[[1, a, 1.5, A], [2, b, 2.5, B], [3, c, 3.5, C], [4, d, 4.5, D], [5, e, 5.5, E], [6, f, 6.5, F]]";
  enum Form { kDataRead, kColumnRead, kDataWrite, kColumnWrite };
  struct Case {
    std::vector<int32_t> selected;        /* 1-based rows */
    Form form;
    std::vector<int32_t> index;
    const char* value;                    /* rows "r1|r2" of "a,b" items; plain "x"; none for reads */
    std::string answer;                   /* the read's text, or the error number of an assignment */
    std::string rows;                     /* Data afterwards */
  } cases[] = {
      {{}, kDataRead, {}, nullptr, "[]", kRows},
      {{}, kColumnRead, {}, nullptr, "[]", kRows},
      {{2, 5}, kDataRead, {}, nullptr, "[[2, b, 2.5, B], [5, e, 5.5, E]]", kRows},
      {{2, 5}, kColumnRead, {}, nullptr, "[b, e]", kRows},
      {{2, 5}, kColumnRead, {3, 6}, nullptr, "[e]", kRows},
      {{2, 5}, kDataRead, {1, 1, 4, 2}, nullptr, "[[2, b]]", kRows},
      {{2, 5}, kDataRead, {2, 2}, nullptr, "b", kRows},
      {{2, 5}, kDataRead, {3, 2}, nullptr, "error 20560", kRows},
      {{}, kDataWrite, {}, "7,x,1,X|8,y,2,Y", "0", kRows},
      {{}, kColumnWrite, {}, "z", "0", kRows},
      {{}, kColumnWrite, {}, "p|q", "0", kRows},
      {{2, 5}, kColumnWrite, {}, "p|q|r", "0",
       "[[1, a, 1.5, A], [2, p, 2.5, B], [3, c, 3.5, C], [4, d, 4.5, D], [5, q, 5.5, E], [6, f, 6.5, F]]"},
      {{2, 5}, kColumnWrite, {}, "z", "0",
       "[[1, a, 1.5, A], [2, z, 2.5, B], [3, c, 3.5, C], [4, d, 4.5, D], [5, e, 5.5, E], [6, f, 6.5, F]]"},
      {{2, 5}, kDataWrite, {}, "7,x,1,X", "0",
       "[[1, a, 1.5, A], [7, x, 1, X], [3, c, 3.5, C], [4, d, 4.5, D], [5, e, 5.5, E], [6, f, 6.5, F]]"},
      {{2, 5}, kDataWrite, {}, "7,x,1,X|8,y,2,Y|9,z,3,Z", "0",
       "[[1, a, 1.5, A], [7, x, 1, X], [3, c, 3.5, C], [4, d, 4.5, D], [8, y, 2, Y], [6, f, 6.5, F]]"},
      {{2, 5}, kDataWrite, {3}, "7,x,1,X|8,y,2,Y", "0",
       "[[1, a, 1.5, A], [2, b, 2.5, B], [3, c, 3.5, C], [4, d, 4.5, D], [7, x, 1, X], [6, f, 6.5, F]]"},
      {{2, 5}, kDataWrite, {5, 2}, "w", "0",
       "[[1, a, 1.5, A], [2, b, 2.5, B], [3, c, 3.5, C], [4, d, 4.5, D], [5, w, 5.5, E], [6, f, 6.5, F]]"},
      {{2, 5}, kDataWrite, {3, 2}, "w", "20560", kRows},
      {{2, 5}, kDataWrite, {}, "7,x,1,X|8,y", "20539", kRows},  /* a short row stores nothing */
  };
  for (const Case& k : cases) {
    Script s;
    GFTable* t = s.c->table;
    for (int32_t row : k.selected) {
      GFRowExt*& ext = gfRowHeader(t->buffers[GF_PRIMARY].rows[row - 1])->extensions[t->sharer_index];
      if (!ext) ext = gfNewRowExt(s.c->heap, t, s.c->group_count, 0);
      ext->flags |= GF_ROWEXT_SELECTED;
    }
    bool column = k.form == kColumnRead || k.form == kColumnWrite;
    VmObject* self = s.object(s.keep(s.gridform), column ? u"nm" : u"Data");
    std::string answer;
    if (k.form == kDataRead || k.form == kColumnRead) {
      answer = s.read(self, u"Selected", k.index);
    } else {
      std::vector<VmValue> rows;
      std::string text = k.value;
      for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('|', at);
        if (end == std::string::npos) end = text.size();
        std::vector<VmValue> items;
        std::string row = text.substr(at, end - at);
        for (size_t i = 0; i <= row.size();) {
          size_t comma = row.find(',', i);
          if (comma == std::string::npos) comma = row.size();
          std::string item = row.substr(i, comma - i);
          items.push_back(isdigit((unsigned char)item[0]) ? long_value(std::stoi(item))
                                                          : s.text(widen(item).c_str()));
          i = comma + 1;
        }
        rows.push_back(row.find(',') != std::string::npos ? s.array(items) : items[0]);
        at = end + 1;
      }
      VmValue value = text.find('|') == std::string::npos ? rows[0] : s.array(rows);
      answer = std::to_string(s.assign(self, u"Selected", value, k.index));
    }
    std::string where = std::to_string(k.form) + " " + std::to_string(k.selected.size()) + " " +
                        (k.value ? k.value : "");
    EXPECT_EQ(answer, k.answer) << where;
    EXPECT_EQ(s.read(s.keep(s.gridform), u"Data"), k.rows) << where;
  }
}

/* Attribute assignments become Modify statements; a string value is always escaped, so
 * that it cannot close its quotes and set other attributes. */
TEST(ScriptObject, AssignmentsBecomeEscapedModifyStatements) {
  Script s;
  GFScriptModifyFn installed = gfScriptModify;
  gfScriptModify = nullptr;               /* without a Modify run every assignment fails */
  EXPECT_EQ(s.assign(s.object(s.keep(s.gridform), u"t1"), u"Text", s.text(u"a")), 20539);
  gfScriptModify = capture_modify;
  statements.clear();
  EXPECT_EQ(s.assign(s.object(s.keep(s.gridform), u"t1"), u"Text",
                     s.text(u"\" gridform.table.select=\"x")),
            0);
  EXPECT_EQ(s.assign(s.object(s.keep(s.gridform), u"t1"), u"Text", s.text(u"\"quoted\"")), 0);
  EXPECT_EQ(s.assign(s.object(s.keep(s.gridform), u"nm"), u"Width", long_value(200)), 0);
  EXPECT_EQ(s.assign(s.object(s.keep(s.gridform), u"nm"), u"Width", s.text(u"200")), 0);
  EXPECT_EQ(s.assign(s.object(s.keep(s.gridform), u"nm"), u"Visible", s.text(u"yes")), 0);
  VmValue yes{1, VM_VF_PLAIN, VM_T_BOOLEAN};
  EXPECT_EQ(s.assign(s.object(s.keep(s.gridform), u"nm"), u"Visible", yes), 0);
  VmValue real{0, VM_VF_REAL, VM_T_REAL};
  EXPECT_EQ(s.assign(s.object(s.keep(s.gridform), u"nm"), u"Width", real), 20537);
  gfScriptModify = installed;
  std::vector<std::string> got;
  for (const auto& st : statements) got.push_back(narrow(st));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "t1.Text = \"~\" gridform.table.select=~\"x\"",
                     "t1.Text = \"~\"quoted~\"\"",
                     "nm.Width = 200",
                     "nm.Width = \"200\"",
                     "nm.Visible = yes",
                     "nm.Visible = TRUE",
                 }));
}

/* An indexed step on an attribute names the item with its indices: read, it is the object
 * that Describe asks the next name of; assigned, the Modify statement's target. */
TEST(ScriptObject, IndexedAttributeStepsNameTheirItem) {
  Script s;
  VmObject* gf = s.object(s.keep(s.gridform), u"gridform");
  ASSERT_NE(gf, nullptr);
  VmCall call = s.step(gfGetPropertyItem, s.keep(gf), u"header", {s.indices({1}), long_value(0)});
  VmObject* header = vm_value_object(&call.result);
  ASSERT_NE(header, nullptr);
  WCHAR* height = gfDescribeRun(s.c, u"gridform.header.height");
  ASSERT_NE(height, nullptr);
  EXPECT_EQ(s.read(header, u"height"), narrow(height));   /* header[1] is the header band */
  vm_mem_free(s.c->heap, height);
  GFScriptModifyFn installed = gfScriptModify;
  gfScriptModify = capture_modify;
  statements.clear();
  EXPECT_EQ(s.assign(s.keep(gf), u"crosstabdata", s.text(u"x"), {2, 3}), 0);
  gfScriptModify = installed;
  vm_object_release(gf);
  ASSERT_EQ(statements.size(), 1u);
  EXPECT_EQ(narrow(statements[0]), "gridform.crosstabdata[2,3] = \"x\"");
}

/* A Gridform that shows the rows of another reads and assigns the other's rows. */
TEST(ScriptObject, SharingGridformsSeeAssignedCells) {
  Script primary, secondary;
  HWND window = (HWND)(intptr_t)0x5151;   /* the primary's window, as the registry knows it */
  gfDetachControl(primary.c);
  gfAttachControl(primary.c, window);
  secondary.c->table->share_link = window;
  EXPECT_EQ(secondary.assign(secondary.keep(secondary.gridform), u"nm", secondary.text(u"shared"), {2}), 0);
  EXPECT_EQ(primary.read(primary.keep(primary.gridform), u"nm", {2}), "shared");
  EXPECT_EQ(secondary.read(secondary.keep(secondary.gridform), u"Data", {2}), "[2, shared, 2.5, B]");
  secondary.c->table->share_link = nullptr;
  EXPECT_EQ(secondary.read(secondary.keep(secondary.gridform), u"nm", {2}), "b");
}

/* The Error event of the Gridform's script object: what it was given, and what it answers. */
struct ErrorScript {
  int action = GF_ERROR_FAIL;
  const char16_t* returns = nullptr;      /* a string return value; NULL leaves it null */
  int runs = 0;
  std::vector<std::string> seen;          /* number, four texts, line, preset action, preset value */
};
int32_t error_event(VmObject* object, VmValue* args, int32_t count, void* data) {
  ErrorScript* e = (ErrorScript*)data;
  e->runs++;
  e->seen.clear();
  for (int32_t i = 0; i < 6; i++) e->seen.push_back(Script::show(&args[i]));
  VmValue* action = vm_event_ref(&args[6]);
  VmValue* value = vm_event_ref(&args[7]);
  e->seen.push_back(Script::show(action));
  e->seen.push_back(Script::show(value));
  *action = VmValue{e->action, VM_VF_PLAIN, VM_T_INT};
  if (e->returns) vm_string_value(vm_object_heap(object), e->returns, value);
  return count;
}
const int16_t kErrorEventTypes[] = {VM_T_UINT,   VM_T_STRING, VM_T_STRING,   VM_T_STRING,
                                    VM_T_STRING, VM_T_UINT,   VM_T_ENUM_REF, VM_T_ANY};

TEST(ScriptObject, ErrorEventActions) {
  Script s;
  ErrorScript e;
  ASSERT_NE(vm_event_register(s.gridform, u"Error", kErrorEventTypes, 8, error_event, &e), VM_EVENT_NONE);
  struct {
    int action;
    const char16_t* returns;
    const char16_t* name;
    std::vector<int32_t> index;
    const char* answer;
  } reads[] = {
      {GF_ERROR_FAIL, u"x", u"nosuchname", {}, "error 20536"},
      {GF_ERROR_IGNORE, u"x", u"nosuchname", {}, "null"},
      {GF_ERROR_RETURN, u"x", u"nosuchname", {}, "x"},
      {GF_ERROR_RETURN, nullptr, u"nosuchname", {}, "null"},
      {2, u"x", u"nosuchname", {}, "error 20536"},
      {GF_ERROR_RETURN, u"x", u"Data", {1, 9}, "x"},
      {GF_ERROR_IGNORE, nullptr, u"Data", {1, 2, 3}, "null"},
  };
  for (const auto& r : reads) {
    e.action = r.action;
    e.returns = r.returns;
    EXPECT_EQ(s.read(s.keep(s.gridform), r.name, r.index), r.answer) << r.action << " " << narrow(r.name);
  }
  /* an assignment is dropped on ignore; a return value cannot answer it */
  e.returns = u"x";
  e.action = GF_ERROR_IGNORE;
  EXPECT_EQ(s.assign(s.keep(s.gridform), u"amt", s.text(u"z"), {1}), 0);
  EXPECT_EQ(s.read(s.keep(s.gridform), u"amt", {1}), "1.5");
  e.action = GF_ERROR_RETURN;
  EXPECT_EQ(s.assign(s.keep(s.gridform), u"nm", s.text(u"z"), {0}), 20560);
  EXPECT_EQ(s.assign(s.keep(s.gridform), u"nosuchname", s.text(u"z"), {1}), 20536);
  EXPECT_EQ(e.runs, 10);
  EXPECT_EQ(vm_live_objects(), 1u);       /* no argument or answer kept a reference */
}

TEST(ScriptObject, ErrorEventArguments) {
  Script s;
  const VmScriptSite site{u"w_main", u"cb_go", u"clicked", 12};
  s.site = &site;
  ErrorScript e;
  /* an event of another name or signature is not the Error event */
  vm_event_register(s.gridform, u"error", kErrorEventTypes, 7, error_event, &e);
  vm_event_register(s.gridform, u"itemerror", kErrorEventTypes, 8, error_event, &e);
  EXPECT_EQ(s.read(s.keep(s.gridform), u"nosuchname"), "error 20536");
  EXPECT_EQ(e.runs, 0);
  vm_event_register(s.gridform, u"error", kErrorEventTypes, 8, error_event, &e);
  EXPECT_EQ(s.read(s.keep(s.gridform), u"nosuchname"), "error 20536");
  EXPECT_EQ(e.seen, (std::vector<std::string>{"20536", "nosuchname", "w_main", "cb_go", "clicked",
                                              "12", "0", "null"}));
  /* a step from an unknown place, on an attribute of an object */
  s.site = nullptr;
  VmObject* t1 = s.object(s.keep(s.gridform), u"t1");
  EXPECT_EQ(s.read(t1, u"nosuch"), "error 20539");
  EXPECT_EQ(e.seen, (std::vector<std::string>{"20539", "nosuch", "", "", "", "0", "0", "null"}));
  /* a Gridform without an Error event raises as before */
  Script other;
  EXPECT_EQ(other.read(other.keep(other.gridform), u"nosuchname"), "error 20536");
  EXPECT_EQ(e.runs, 2);
  /* an assignment without its value fails and still releases the object it was applied to */
  EXPECT_EQ(other.step(gfSetProperty, other.keep(other.gridform), u"Width", {}).error, 20539);
  EXPECT_EQ(vm_object_release(other.keep(other.gridform)), 1);  /* only the test's reference */
}

/* A method call on a chain is not supported: a box says so and the call answers 0. */
TEST(ScriptObject, MethodCallsAreNotSupported) {
  Script sc;
  VmObject* column = sc.object(sc.keep(sc.gridform), u"nm");
  ASSERT_NE(column, nullptr);
  static std::vector<std::string> shown;
  shown.clear();
  qx_set_message_box_handler(
      [](HWND, LPCWSTR text, LPCWSTR title, UINT, void*) {
        shown.push_back(narrow(title) + ": " + narrow(text));
        return IDOK;
      },
      nullptr);
  VmCall call{};
  call.heap = sc.heap;
  call.self = column;
  vm_null_value(VM_T_ANY, &call.result);
  int answer = gfInvokeMethod(&call);
  qx_set_message_box_handler(nullptr, nullptr);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(shown, std::vector<std::string>{"Not Supported: OLE Functions"});
  vm_object_release(column);
}

}  // namespace
