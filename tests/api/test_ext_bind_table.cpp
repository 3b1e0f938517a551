/* test_ext_bind_table.cpp - every binding row of the extension libraries (Pocket Outlook and
 * phone), found as a host finds it, in the table the library answers, and called as the
 * virtual machine calls it: with a null `this`, with a null in each argument on a live object
 * of the row's class (made by the class's own CreateObject, a session logged on, an item
 * stored), and with one argument too few. Every call answers, reads nothing past the count,
 * raises no error, leaves nothing in the call heap and gives a failure: a result marked null
 * or negative, no result, or an empty text or blob; never a success. The Today item's one
 * entry, ordinal 240, is called with a null item and with an item and no screen. */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "qxdevice.h"
#include "qxext.h"
#include "qxphn25.h"
#include "qxpoom25.h"
#include "qxtoday.h"
#include "qxvm25_bind.h"
#include "support/temp.h"
#include "support/text.h"

namespace {

/* An export as a host finds it: its name, signature and function. */
struct Listed {
  std::string name;
  const char* args;
  int (*fn)(VmCall*, int32_t);
};

/* Loads the library by name and reads its export table; each method is exported by its
 * name as the function the table gives. */
std::vector<Listed> exports_of(const WCHAR* library, const WCHAR* list_name, HMODULE* module) {
  *module = LoadLibraryW(library);
  EXPECT_NE(*module, nullptr) << narrow(library);
  auto list = reinterpret_cast<QxExtExportList>(reinterpret_cast<void*>(GetProcAddressW(*module, list_name)));
  EXPECT_NE(list, nullptr) << narrow(list_name);
  std::vector<Listed> out;
  size_t count = 0;
  const QxExtExport* e = list ? list(&count) : nullptr;
  for (size_t i = 0; i < count; i++) {
    out.push_back({e[i].name, e[i].args, e[i].fn});
    void* by_name = reinterpret_cast<void*>(GetProcAddressW(*module, widen(e[i].name).c_str()));
    EXPECT_EQ(by_name, reinterpret_cast<void*>(e[i].fn)) << e[i].name << " is not exported by its name";
  }
  return out;
}

/* The result as a failure shows it, or why it is no failure. */
std::string failure_or_why(const VmCall& c) {
  if (!c.returned) return "";                                    /* no result */
  const VmValue& v = c.result;
  if (v.flags & VM_VF_NULL) return "";
  switch (v.type) {
    case VM_T_INT: return (int16_t)v.value < 0 ? "" : "answered " + std::to_string((int16_t)v.value);
    case VM_T_LONG: return (int32_t)v.value < 0 ? "" : "answered " + std::to_string((int32_t)v.value);
    case VM_T_STRING: return *vm_value_text(&v) ? "answered a text" : "";
    case VM_T_BLOB: return *(const uint32_t*)v.value ? "answered a blob" : "";
  }
  if (v.type >= VM_T_OBJECT && vm_value_object(&v)) return "answered an object";
  return "";
}

class ExtensionRows : public testing::Test {
 protected:
  VM_HEAP heap = vm_heap_create(0);
  HMODULE poom = nullptr, phone = nullptr;   /* kept loaded until the process ends */
  std::map<std::string, int (*)(VmCall*, int32_t)> by_name;
  std::vector<Listed> rows;
  VmObject* phone_call = nullptr;   /* one per process has a line (see PhoneCall) */
  std::map<VmObject*, VmObject*> session_of;   /* a live item's session, alive while it is */

  void SetUp() override {
    ASSERT_EQ(qx_poom_store_open((test_own_dir() + "store.db").c_str()), 0);
    qx_sms_sim_install(QX_SMS_FN_ALL);
    qx_sim_install(QX_SIM_FN_ALL);
    qx_calllog_sim_install(QX_CALLLOG_FN_ALL);
    qx_line_sim_install(QX_LINE_FN_ALL);
    for (auto& l : exports_of(u"qxpoom25.dll", u"qxpoom_exports", &poom)) rows.push_back(l);
    for (auto& l : exports_of(u"qxphn25.dll", u"qxphn_exports", &phone)) rows.push_back(l);
    for (const Listed& l : rows) by_name[l.name] = l.fn;
  }
  void TearDown() override {
    if (phone_call) play("fnPhoneCall_DestroyObject", phone_call);
    if (phone_call) vm_object_release(phone_call);
    EXPECT_EQ(vm_heap_live_blocks(heap), 0u) << "the calls left blocks in the call heap";
    vm_heap_destroy(heap);
    qx_line_sim_install(0);
    qx_calllog_sim_install(0);
    qx_sim_install(0);
    qx_sms_sim_install(0);
    qx_poom_store_close();
    /* the libraries stay loaded, as in a host: their record tables live as long as the
     * process */
  }

  /* Calls fn on self with args (released after); the call record is kept for the checks. */
  VmCall call(int (*fn)(VmCall*, int32_t), VmObject* self, std::vector<VmValue> args, int* answer) {
    VmCall c{};
    c.heap = heap;
    c.self = self;
    c.argc = (int32_t)args.size();
    c.args = args.data();
    vm_null_value(VM_T_ANY, &c.result);
    *answer = fn(&c, c.argc);
    for (VmValue& v : args) {
      if (vm_event_ref(&v)) vm_event_arg_free(heap, &v);
      else vm_value_release(heap, &v);
    }
    return c;
  }
  /* Plays a method to set an object up or take it down; its result is dropped. */
  void play(const std::string& name, VmObject* self, std::vector<VmValue> args = {}) {
    ASSERT_TRUE(by_name.count(name)) << name;
    int answer;
    VmCall c = call(by_name[name], self, std::move(args), &answer);
    vm_value_release(heap, &c.result);
  }
  VmValue object(VmObject* o) {
    VmValue v;
    vm_object_value(o, &v);
    if (o) vm_object_addref(o);
    else v.flags |= VM_VF_NULL;
    return v;
  }
  /* A live object of the class: made by its CreateObject; a session logged on; an item
   * stored through a session of its own, kept until the item goes. Released (and destroyed)
   * by drop. */
  VmObject* live(const std::string& cls) {
    if (cls == "PhoneCall") {
      if (!phone_call) {
        phone_call = vm_object_create(heap, PHN_CLASS_PHONE_CALL);
        play("fnPhoneCall_CreateObject", phone_call);
      }
      vm_object_addref(phone_call);
      return phone_call;
    }
    VmObject* o = vm_object_create(heap, vm_class_find(cls.c_str()));
    play("fn" + cls + "_CreateObject", o);
    if (cls == "POOM") {
      play("fnPOOM_Login", o);
    } else if (cls == "POOMContact" || cls == "POOMAppt" || cls == "POOMTask") {
      VmObject* session = live("POOM");
      play("fnPOOM_Add", session, {object(o)});
      EXPECT_NE(vm_obj_get_long(o, 3), 0) << cls << " stored";
      session_of[o] = session;
    }
    return o;
  }
  void drop(const std::string& cls, VmObject* o) {
    if (o != phone_call) play("fn" + cls + "_DestroyObject", o);
    vm_object_release(o);
    if (auto s = session_of.find(o); s != session_of.end()) {
      drop("POOM", s->second);
      session_of.erase(s);
    }
  }
};

TEST_F(ExtensionRows, EveryRowAnswersAFailureToNullsAndMissingArguments) {
  ASSERT_GT(rows.size(), 60u);
  for (const Listed& l : rows) {
    VmBindRow row(l.name.c_str(), l.args, vm_bind_run_work(nullptr), vm_bind_set_by_work(VM_T_INT));
    std::string cls = l.name.substr(2, l.name.find('_') - 2);
    ASSERT_NE(vm_class_find(cls.c_str()), 0) << l.name << ": no class " << cls;
    /* a fitting value of the kind: an object of the row's own class stands for any object */
    auto fitting = [&](char kind) -> VmValue {
      VmValue v;
      switch (kind) {
        case 'l': return VmValue{1, VM_VF_LONG, VM_T_LONG};
        case 'b': return VmValue{1, VM_VF_PLAIN, VM_T_BOOLEAN};
        case 's': vm_string_value(heap, u"name", &v); return v;
        case 'o': {
          VmObject* o = vm_object_create(heap, vm_class_find(cls.c_str()));
          v = object(o);
          vm_object_release(o);
          return v;
        }
        case 'R': {
          VmValue initial;
          vm_null_value(VM_T_ANY, &initial);
          vm_event_arg_ref(heap, &initial, &v);
          return v;
        }
        default: return VmValue{1, VM_VF_PLAIN, VM_T_INT};   /* i, a */
      }
    };
    auto null_of = [&](char kind) -> VmValue {
      VmValue v;
      if (kind == 'o') return object(nullptr);
      vm_null_value(kind == 'l' ? VM_T_LONG : kind == 'b' ? VM_T_BOOLEAN : kind == 's' ? VM_T_STRING : VM_T_INT, &v);
      return v;
    };
    auto args = [&](int n, int null_at) {
      std::vector<VmValue> out;
      for (int k = 0; k < n; k++) out.push_back(k == null_at ? null_of(row.kinds[k]) : fitting(row.kinds[k]));
      return out;
    };
    /* the constructors and destructors whose answer is the constant 0 whatever `this` */
    bool constant = l.name.ends_with("_CreateObject") || l.name.ends_with("_DestroyObject");
    auto expect_failure = [&](const std::string& what, VmObject* self, std::vector<VmValue> given) {
      int answer = 0;
      VmCall c = call(l.fn, self, std::move(given), &answer);
      EXPECT_EQ(answer, 1) << l.name << ", " << what;
      EXPECT_EQ(c.fault, 0) << l.name << ", " << what << ": read past the arguments given";
      EXPECT_EQ(c.error, 0) << l.name << ", " << what;
      std::string why = failure_or_why(c);
      if (why == "answered 0" && constant) why = "";
      EXPECT_EQ(why, "") << l.name << ", " << what;
      vm_value_release(heap, &c.result);
    };

    expect_failure("null this", nullptr, args(row.total, -1));
    /* a reference is never a null value: its variable may be null (an array not yet filled),
     * which is what the fitting reference holds */
    for (int k = 0; k < row.total; k++) {
      if (row.kinds[k] == 'R') continue;
      VmObject* self = live(cls);
      expect_failure("null argument " + std::to_string(k + 1), self, args(row.total, k));
      drop(cls, self);
    }
    if (row.required > 0) {
      VmObject* self = live(cls);
      expect_failure("too few", self, args(row.required - 1, -1));
      drop(cls, self);
    }
  }
}

/* The Today item's entry builds no item from a null record, and none without a screen. */
TEST(TodayItemEntry, NullItemOrScreenBuildsNoWindow) {
  HMODULE library = LoadLibraryW(u"qxtdy25.dll");
  ASSERT_NE(library, nullptr);
  auto entry = reinterpret_cast<QxInitializeCustomItem>(
      reinterpret_cast<void*>(GetProcAddressW(library, MAKEINTRESOURCEW(TODAY_ORDINAL_INITIALIZE))));
  ASSERT_NE(entry, nullptr);
  HWND screen = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
  TODAYLISTITEM item{};
  item.type = TODAY_TYPE_CUSTOM;
  item.fEnabled = TRUE;
  EXPECT_EQ(entry(nullptr, screen), nullptr);
  HWND orphan = entry(&item, nullptr);
  EXPECT_EQ(orphan, nullptr);
  if (orphan) DestroyWindow(orphan);
  DestroyWindow(screen);
  FreeLibrary(library);
}

}  // namespace
