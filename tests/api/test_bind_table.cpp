/* test_bind_table.cpp - every row of the binding table, called through its export as the VM
 * calls it: a null `this` and a null in each argument, a destroyed window and an object
 * that is no Gridform, one argument too few, and the restriction word. Each call answers
 * its row's failure value with the null flag the case gives, raises no error the case does
 * not, reads nothing past the count and sends no message. */
#include <algorithm>

#include "api/api_fixture.h"
#include "api/binding.h"
#include "api/binding_call.h"

namespace {

/* The result a skipped row shows (as BindingCaller shows values): its failure value, or a
 * null of its type. Enumerated and decimal failures are null whatever was read. */
std::string failure_shown(const VmBindRow& row, bool null) {
  const VmBindResult& r = row.result;
  std::string value = std::to_string(r.failure);
  switch (r.type) {
    case VM_T_INT: return null ? "int null" : "int " + value;
    case VM_T_LONG: return null ? "long null" : "long " + value;
    case VM_T_BOOLEAN: return null ? "bool null" : "bool " + value;
    case VM_T_DOUBLE: return std::string("double ") + (null ? "null " : "") + value;
    case VM_T_DECIMAL: return "decimal null";
    case VM_T_STRING: return null ? "string null" : "string \"\"";
    case VM_T_DATE: return null ? "date null" : "date 1900-01-00 00:00";
    case VM_T_TIME: return null ? "time null" : "time 1900-01-00 00:00";
    case VM_T_DATETIME: return null ? "datetime null" : "datetime 1900-01-00 00:00";
  }
  char buf[16];
  snprintf(buf, sizeof buf, "enum%04X", r.type);
  return std::string(buf) + " null";
}

struct BindTable : GridformBindingTest {
  /* A value that fits an argument of the kind: column 1, row 1, the Gridform itself as an
   * object, a long variable for a reference. */
  VmValue fitting(char kind) {
    switch (kind) {
      case 'l': return vm.L(1);
      case 'i': case 'c': return vm.I(1);
      case 'b': return vm.B(true);
      case 'e': return vm.E(0);
      case 's': return vm.S("name");
      case 'o': case 'O': return vm.Obj(gf);
      case 'R': return vm.Ref(vm.L(1));
      default: return vm.L(1);
    }
  }
  VmValue null_of(char kind) {
    switch (kind) {
      case 'l': return vm.Null(VM_T_LONG);
      case 'i': case 'c': return vm.Null(VM_T_INT);
      case 'b': return vm.Null(VM_T_BOOLEAN);
      case 'e': return VmValue{0, 0x0502 | VM_VF_NULL, 0x4002};
      case 's': return vm.Null(VM_T_STRING);
      case 'o': case 'O': return vm.Obj(nullptr);
      case 'R': return vm.Ref(vm.Null(VM_T_LONG));
      default: return vm.Null(VM_T_ANY);
    }
  }
  /* Fitting values for the row's first n arguments, the one at position null_at (0-based)
   * null. */
  std::vector<VmValue> args(const VmBindRow& row, int n, int null_at = -1) {
    std::vector<VmValue> out;
    for (int k = 0; k < n; k++) out.push_back(k == null_at ? null_of(row.kinds[k]) : fitting(row.kinds[k]));
    return out;
  }
};

TEST_F(BindTable, EveryRowFailsAsItsRowSays) {
  /* a Gridform whose window is gone, and a script object that is no Gridform */
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* gone_control = gfCompile(api_definition, error, nullptr);
  ASSERT_NE(gone_control, nullptr) << narrow(error);
  HWND gone = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD, 0, 0, 100, 100, owner, (HMENU)8, nullptr, gone_control);
  ASSERT_NE(gone, nullptr);
  VmObject* dead = vm.gridform(gone);
  DestroyWindow(gone);
  VmObject* other = vm.gridform(nullptr, 0x4001);

  size_t count = 0;
  const GFBindingExport* exports = gfBindingExports(&count);
  ASSERT_GT(count, 0u);
  for (size_t i = 0; i < count; i++) {
    const VmBindRow& row = *exports[i].row;
    auto fn = exports[i].fn;
    std::string name = std::string("GF_") + row.method;
    int all = row.total, required = row.required;
    bool has_column = std::find(row.kinds, row.kinds + all, 'c') != row.kinds + all;
    auto expect = [&](const char* what, BindingCaller::Outcome o, bool null, int vm_error = 0) {
      EXPECT_EQ(o.answer, 1) << name << ": " << what;
      EXPECT_EQ(o.result, failure_shown(row, null)) << name << ": " << what;
      EXPECT_EQ(o.error, vm_error) << name << ": " << what;
      EXPECT_EQ(o.sent, "") << name << ": " << what;
    };

    expect("null this", vm.call(fn, nullptr, args(row, all)), true);
    /* a null argument skips the work, unless the row runs on nulls, lets only `this` make
     * its result null, or the value is taken as it is; a null object that must be one
     * raises 20502 */
    for (int k = 0; k < all && !(row.flags & (VMB_RUNS_ON_NULL | VMB_THIS_NULL_ONLY)); k++) {
      if (row.kinds[k] == 'a') continue;
      std::string what = "null argument " + std::to_string(k + 1);
      expect(what.c_str(), vm.call(fn, gf, args(row, all, k)), true, row.kinds[k] == 'O' ? VM_ERR_NULL_OBJECT : 0);
    }
    /* no window: a column argument cannot be resolved and reads as null */
    expect("destroyed window", vm.call(fn, dead, args(row, all)), has_column);
    expect("no Gridform", vm.call(fn, other, args(row, all)), has_column);
    /* one argument too few: read as a null, never past the count (the caller checks) */
    if (required > 0)
      expect("too few", vm.call(fn, gf, args(row, required - 1)), true,
             row.kinds[required - 1] == 'O' ? VM_ERR_NULL_OBJECT : 0);

    if (row.restrictions) {
      vm.app.restrictions = row.restrictions;
      BindingCaller::Outcome o = vm.call(fn, gf, args(row, all));
      vm.app.restrictions = 0;
      EXPECT_EQ(o.answer, 0) << name;
      EXPECT_EQ(o.result, "none") << name;
      EXPECT_EQ(o.error, VM_ERR_NOT_ALLOWED) << name;
      EXPECT_EQ(o.error_text, row.method) << name;
      EXPECT_EQ(o.read, 0) << name << " read before its refusal";
      EXPECT_EQ(o.sent, "") << name;
    }
  }
}

}  // namespace
