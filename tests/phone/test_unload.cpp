/* test_unload.cpp - the phone library loaded by name and freed again and again, as a device
 * host loads and frees the libraries its scripts call: each unload leaves nothing behind (the
 * leak sanitizer's check, the modules it loaded, the device's handles), also when objects of
 * every class are still open at the unload and a call is ringing: the call's threads end, its
 * line closes and its window goes with the library, and a reload works as the first load.
 * Also run under ThreadSanitizer (tests/tsan). */
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "qxdevice.h"
#include "qxphn25.h"
#include "support/temp.h"
#include "support/text.h"

namespace {

using Export = int (*)(VmCall*, int32_t);

int32_t count_event(VmObject*, VmValue*, int32_t, void* data) {
  ++*static_cast<int*>(data);
  return 0;
}

/* Blocks no longer reachable, by the leak sanitizer where the build has one (the
 * ThreadSanitizer build runs these tests for the threads alone). */
int unreachable_blocks() {
#if defined(__SANITIZE_ADDRESS__)
  return __lsan_do_recoverable_leak_check();
#else
  return 0;
#endif
}

/* Loads of a module the device library registers, other than this test's own. */
int loads_of(const WCHAR* name) {
  HMODULE m = LoadLibraryW(name);
  int n = qx_module_load_count(m) - 1;
  FreeLibrary(m);
  return n;
}

/* The phone library loaded by name, its objects made in one heap and its methods found by
 * name as a host finds them. */
struct Loaded {
  HMODULE module = LoadLibraryW(u"qxphn25.dll");
  VM_HEAP heap = vm_heap_create(0);
  std::vector<VmObject*> objects;
  int offered = 0;   /* event 23 of the PhoneCall */

  ~Loaded() {
    if (module) FreeLibrary(module);
    for (VmObject* o : objects) vm_object_release(o);
    vm_heap_destroy(heap);
  }
  void unload() {
    FreeLibrary(module);
    module = nullptr;
  }
  intptr_t play(const char* name, VmObject* self, std::vector<VmValue> args = {}) {
    auto fn = reinterpret_cast<Export>(reinterpret_cast<void (*)()>(GetProcAddressW(module, widen(name).c_str())));
    EXPECT_NE(fn, nullptr) << name;
    if (!fn) return 0;
    VmCall c{};
    c.heap = heap;
    c.self = self;
    c.argc = (int32_t)args.size();
    c.args = args.data();
    EXPECT_EQ(fn(&c, c.argc), 1) << name;
    for (VmValue& a : args) vm_value_release(heap, &a);
    intptr_t v = c.result.type == VM_T_INT ? (int16_t)c.result.value : c.result.value;
    vm_value_release(heap, &c.result);
    return v;
  }
  VmObject* make(const char* cls) {
    VmObject* o = vm_object_create(heap, vm_class_find(cls));
    EXPECT_NE(o, nullptr) << cls;
    objects.push_back(o);
    play(("fn" + std::string(cls) + "_CreateObject").c_str(), o);
    return o;
  }
  /* A PhoneCall whose script counts event 23, receiving calls with a ringtone. */
  VmObject* ringing_call(const std::string& ringtone) {
    VmObject* o = vm_object_create(heap, vm_class_find("PhoneCall"));
    objects.push_back(o);
    for (int i = 0; i <= PHN_EVENT_CALL_OFFERED; i++)
      vm_event_register(o, widen("event" + std::to_string(i)).c_str(), nullptr, 0, count_event,
                        i == PHN_EVENT_CALL_OFFERED ? &offered : nullptr);
    play("fnPhoneCall_CreateObject", o);
    VmValue tone;
    vm_string_value(heap, widen(ringtone).c_str(), &tone);
    EXPECT_EQ(play("fnPhoneCall_SetRingtone", o, {tone}), 1);
    EXPECT_EQ(play("fnPhoneCall_AllowReceivingCalls", o, {VmValue{1, VM_VF_PLAIN, VM_T_BOOLEAN}}), 1);
    EXPECT_EQ(qx_line_peer_offer(u"+4930123", u"Alice"), 0);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (offered == 0 && std::chrono::steady_clock::now() < end) {
      qx_pump();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    EXPECT_EQ(offered, 1) << "the offered call reached the script";
    EXPECT_EQ(qx_sound_looping(nullptr, 0), 1) << "the ringtone plays";
    return o;
  }
  /* An SMS session opened with its receiving window. */
  VmObject* open_session() {
    VmObject* session = make("SMSSession");
    VmObject* settings = vm_object_create(heap, vm_class_find("SMSMessage"));
    objects.push_back(settings);
    VmValue s;
    vm_object_addref(settings);
    vm_object_value(settings, &s);
    EXPECT_EQ(play("fnSMSSession_Open", session, {s, VmValue{3, VM_VF_PLAIN, VM_T_INT}}), 1);
    return session;
  }
};

/* Every simulated service of the device installed (a SIM card in a file), all undone after. */
class PhoneLibraryUnload : public testing::Test {
 protected:
  std::string ringtone = test_own_dir() + "ring.wav";
  int handles_before = qx_live_sync_handles();

  PhoneLibraryUnload() {
    qx_line_sim_install(QX_LINE_FN_ALL);
    qx_sms_sim_install(QX_SMS_FN_ALL);
    qx_calllog_sim_install(QX_CALLLOG_FN_ALL);
    qx_sim_install(QX_SIM_FN_ALL);
    EXPECT_EQ(qx_sim_open((test_own_dir() + "sim.txt").c_str()), 0);
    qx_sound_reset();
    std::ofstream(ringtone) << "RIFF";
  }
  ~PhoneLibraryUnload() override {
    qx_sim_close();
    qx_sim_install(0);
    qx_calllog_sim_install(0);
    qx_sms_sim_install(0);
    qx_line_sim_install(0);
  }
  /* What the library held is given back: threads, lines, device handles, the sound. */
  void expect_nothing_held(const char* when) {
    EXPECT_EQ(qx_running_thread_count(), 0) << when;
    EXPECT_EQ(qx_line_sim_open_apps(), 0) << when;
    EXPECT_EQ(qx_line_sim_open_lines(), 0) << when;
    EXPECT_EQ(qx_live_sync_handles(), handles_before) << when;
    EXPECT_EQ(qx_sound_looping(nullptr, 0), 0) << when;
    EXPECT_EQ(qx_sms_sim_open_handles(), 0) << when;
    EXPECT_EQ(qx_calllog_open_handles(), 0) << when;
    EXPECT_EQ(qx_sim_open_handles(), 0) << when;
    WNDCLASSW wc;   /* a class left behind would keep a procedure of the unloaded code */
    EXPECT_FALSE(GetClassInfoW(nullptr, u"QXPhoneCallEvents", &wc)) << when;
    EXPECT_FALSE(GetClassInfoW(nullptr, u"QXSMSMessageSink", &wc)) << when;
  }
};

TEST_F(PhoneLibraryUnload, ReloadsLeaveNothingBehind) {
  const WCHAR* const modules[] = {u"coredll.dll", u"cellcore.dll", u"phone.dll", u"sms.dll"};
  std::vector<int> loads;
  for (const WCHAR* m : modules) loads.push_back(loads_of(m));
  for (int round = 0; round < 4; round++) {
    Loaded lib;
    ASSERT_NE(lib.module, nullptr);
    /* every class used and ended by its script, as a script does */
    VmObject* call = lib.ringing_call(ringtone);
    EXPECT_EQ(qx_line_peer_disconnect(), 0);
    lib.play("fnPhoneCall_DestroyObject", call);
    VmObject* session = lib.open_session();
    lib.play("fnSMSSession_DestroyObject", session);
    lib.play("fnCallLog_DestroyObject", lib.make("CallLog"));
    lib.play("fnDialDir_DestroyObject", lib.make("DialDir"));
    lib.unload();
    expect_nothing_held(("round " + std::to_string(round)).c_str());
  }
  for (size_t i = 0; i < loads.size(); i++) EXPECT_EQ(loads_of(modules[i]), loads[i]) << narrow(modules[i]);
  EXPECT_EQ(unreachable_blocks(), 0) << "the unloads left blocks behind (see the report above)";
}

TEST_F(PhoneLibraryUnload, ObjectsStillOpenEndWithTheLibrary) {
  for (int round = 0; round < 3; round++) {
    Loaded lib;
    ASSERT_NE(lib.module, nullptr);
    lib.ringing_call(ringtone);   /* the call rings on while the library goes */
    lib.open_session();
    lib.make("CallLog");
    lib.make("DialDir");
    EXPECT_GT(qx_running_thread_count(), 0);
    lib.unload();
    expect_nothing_held(("round " + std::to_string(round)).c_str());
    EXPECT_EQ(qx_line_peer_offer(u"1", nullptr), -1) << "no line is open to offer a call on";
  }
  EXPECT_EQ(unreachable_blocks(), 0) << "the unloads left blocks behind (see the report above)";
}

}  // namespace
