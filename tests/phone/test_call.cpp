/* test_call.cpp - the PhoneCall class against the simulated line: a scripted peer offers,
 * announces, connects and hangs up calls, and the script's events arrive on this thread as
 * it dispatches messages. Also run under ThreadSanitizer (tests/tsan). */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qxdevice.h"
#include "qxphn25.h"
#include "support/temp.h"
#include "support/text.h"

namespace {

// One record is shared by all the slots of a CallObject, so events from different handlers end up
// in a single ordered list.
struct Fired {
  std::vector<int> events;           /* event numbers, in the order they fired */
  std::string number, name;          /* variables 14 and 15 as event 24 found them */
  std::function<void()> on_offered;  /* run inside event 23 */
};

// The data pointer handed over at registration. It tells the one shared handler which event it is
// running for, and it must stay at its address as long as the event can fire.
struct EventSlot {
  Fired* fired;
  int id;
};

// Serves all registered events. The number is recorded before anything else, so an event is listed
// even when on_offered goes on to destroy the object.
int32_t on_event(VmObject* object, VmValue*, int32_t, void* data) {
  auto* slot = static_cast<EventSlot*>(data);
  slot->fired->events.push_back(slot->id);
  if (slot->id == PHN_EVENT_CALL_CALLER_INFO) {
    // The variables are read while event 24 is running, not after it, which lets a test tell
    // whether they were set before the event fired. A variable without text is recorded as empty.
    slot->fired->number = narrow(vm_obj_string_value(object, 14) ? vm_obj_string_value(object, 14) : u"");
    slot->fired->name = narrow(vm_obj_string_value(object, 15) ? vm_obj_string_value(object, 15) : u"");
  }
  if (slot->id == PHN_EVENT_CALL_OFFERED && slot->fired->on_offered) slot->fired->on_offered();
  return 0;
}

/* Dispatches this thread's messages until done() or a generous bound passes. */
bool pump_until(const std::function<bool()>& done, int bound_ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  for (;;) {
    // Messages are dispatched before done() is asked, and done() is asked before the clock. Even a
    // bound that has run out gets one last round, and a result that arrives just in time still
    // counts.
    qx_pump();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    // Sleeps until a message arrives, but for 50 ms at most, so that done() and the time bound are
    // looked at again when none comes.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

int count_of(const std::vector<int>& v, int x) { return (int)std::count(v.begin(), v.end(), x); }

// Searches the whole log for a fragment. A caller that needs an exact value ends it with a space
// or a line feed, as in "lineOpen device 1 ", which would not match device 10.
bool logged(const std::string& line) { return std::string(qx_line_sim_log()).find(line) != std::string::npos; }

/* One PhoneCall object with a script whose events 0 to 26 record what fires. */
struct CallObject {
  VM_HEAP heap;
  VmObject* self;
  Fired fired;
  // The slots live in the object because registration keeps pointers to them; a CallObject must
  // therefore not be copied or moved.
  EventSlot slots[27];
  // Keeps the destructor from calling DestroyObject again after a test or an event handler has
  // already done so.
  bool destroyed = false;

  explicit CallObject(VM_HEAP h) : heap(h) {
    self = vm_object_create(heap, PHN_CLASS_PHONE_CALL);
    for (int i = 0; i < 27; i++) {
      slots[i] = EventSlot{&fired, i};
      // Registration answers the event's number, and it has to equal i, since the phone class
      // fires events by number: slot 23 must be event 23.
      EXPECT_EQ(vm_event_register(self, widen("event" + std::to_string(i)).c_str(), nullptr, 0, on_event, &slots[i]), i);
    }
    // CreateObject comes after the registrations, so the handlers are in place before the line can
    // deliver anything.
    EXPECT_EQ(call(fnPhoneCall_CreateObject), 0);
  }
  ~CallObject() {
    // DestroyObject has to come before the release, while self is still a valid object.
    if (!destroyed) destroy();
    vm_object_release(self);
  }
  void destroy() {
    call(fnPhoneCall_DestroyObject);
    destroyed = true;
  }
  bool null = false;
  // Calls an export as a script would, on self unless a target is given. The arguments are
  // released here, so callers build them and forget them.
  intptr_t call(int (*fn)(VmCall*, int32_t), std::vector<VmValue> args = {}, VmObject* target = nullptr) {
    VmCall c{};
    c.heap = heap;
    c.self = target ? target : self;
    c.argc = (int32_t)args.size();
    c.args = args.data();
    EXPECT_EQ(fn(&c, c.argc), 1);
    EXPECT_EQ(c.fault, 0);
    for (VmValue& a : args) vm_value_release(heap, &a);
    null = (c.result.flags & VM_VF_NULL) != 0;
    // Integer results are cut to 16 bits and sign-extended, so a value word of 65526 reads as -10.
    // The word is copied out before the result is released.
    intptr_t v = c.result.type == VM_T_INT ? (int16_t)c.result.value : c.result.value;
    vm_value_release(heap, &c.result);
    return v;
  }
  intptr_t call_flag(int (*fn)(VmCall*, int32_t), bool on) { return call(fn, {VmValue{on, VM_VF_PLAIN, VM_T_BOOLEAN}}); }
  intptr_t call_text(int (*fn)(VmCall*, int32_t), const char16_t* text) {
    VmValue v;
    // A null text is passed as a value marked null, which the methods treat differently from an
    // empty string.
    if (!text) return call(fn, {VmValue{0, VM_VF_NULL, VM_T_STRING}});
    EXPECT_EQ(vm_string_value(heap, text, &v), 0);
    return call(fn, {v});
  }
  // Counts from the object's creation, not from this call: wait_for(event, 2) returns at once if
  // the event has already fired twice.
  bool wait_for(int event, int times = 1) {
    return pump_until([&] { return count_of(fired.events, event) >= times; });
  }
  std::string var(int n) {
    const WCHAR* t = vm_obj_string_value(self, n);
    return t ? narrow(t) : "";
  }
};

/* The simulated line and a heap; every thread, line and handle gone at the end. */
class PhoneCallTest : public testing::Test {
 protected:
  VM_HEAP heap = vm_heap_create(0);
  // Member initialisers run before the constructor body, so this baseline is taken before the
  // simulated line is installed.
  int handles_before = qx_live_sync_handles();
  std::string ringtone;

  PhoneCallTest() {
    qx_line_sim_install(QX_LINE_FN_ALL);
    qx_sound_reset();
    qx_calllog_clear();
    ringtone = test_own_dir() + "ring.wav";
    // SetRingtone is satisfied with a file that exists; these four letters are all that is in it.
    std::ofstream(ringtone) << "RIFF";
  }
  ~PhoneCallTest() override {
    // A test's local CallObjects are gone before this runs, so whatever is still counted here was
    // left behind by DestroyObject.
    EXPECT_EQ(qx_running_thread_count(), 0) << "DestroyObject ended both threads";
    EXPECT_EQ(qx_line_sim_open_apps(), 0);
    EXPECT_EQ(qx_line_sim_open_lines(), 0);
    EXPECT_EQ(qx_live_sync_handles(), handles_before) << "thread and event handles closed";
    EXPECT_EQ(qx_sound_looping(nullptr, 0), 0) << "no ringtone left playing";
    qx_line_sim_install(0);
    // Lifts the simulated load failures even when a test stopped early at a failed ASSERT and
    // skipped its own reset.
    for (const WCHAR* name : {u"coredll.dll", u"cellcore.dll", u"phone.dll"}) qx_module_fail(name, 0);
    vm_heap_destroy(heap);
  }
  // Leaves the object with an offered call and its ringtone looping. A failed ASSERT returns from
  // this helper only; the test that called it carries on.
  void ring_with_tone(CallObject& c) {
    ASSERT_EQ(c.call_text(fnPhoneCall_SetRingtone, widen(ringtone).c_str()), 1);
    // Receiving has to be allowed before the offer, or event 23 would not fire and no tone would
    // play.
    ASSERT_EQ(c.call_flag(fnPhoneCall_AllowReceivingCalls, true), 1);
    ASSERT_EQ(qx_line_peer_offer(u"+4930123", u"Alice"), 0);
    ASSERT_TRUE(c.wait_for(PHN_EVENT_CALL_OFFERED));
    WCHAR path[512];
    ASSERT_EQ(qx_sound_looping(path, 512), 1);
    EXPECT_EQ(narrow(path), ringtone);
  }
};

TEST_F(PhoneCallTest, PeerCallFiresEachEventOnceAndRecordsAnswerAndDrop) {
  CallObject c(heap);
  // CreateObject has already opened the line by now, before any method is called.
  ASSERT_TRUE(logged("lineOpen device 1 version 0x20000 instance 1 privileges 4 media 4\n")) << qx_line_sim_log();
  EXPECT_TRUE(logged("lineInitializeEx qxvm25.dll"));
  EXPECT_TRUE(logged("lineSetStatusMessages 0x1FFFFFF 0x0"));
  ring_with_tone(c);
  UINT flags = 0;
  // Index 0 is the first sound since the fixture reset the sound record, which here is the
  // ringtone.
  ASSERT_TRUE(qx_sound_played(0, nullptr, 0, &flags));
  EXPECT_EQ(flags, (UINT)(SND_ASYNC | SND_LOOP));

  ASSERT_EQ(qx_line_peer_caller_info(), 0);
  ASSERT_TRUE(c.wait_for(PHN_EVENT_CALL_CALLER_INFO));
  EXPECT_EQ(c.fired.number, "+4930123") << "variable 14 set before event 24 fires";
  EXPECT_EQ(c.fired.name, "Alice");

  // Clears the setup out of the log, so the counts of lineAnswer and lineDrop below belong to this
  // call alone.
  qx_line_sim_log_clear();
  EXPECT_EQ(c.call(fnPhoneCall_AcceptCall), 1);
  EXPECT_EQ(qx_line_sim_count("lineAnswer"), 1);
  EXPECT_EQ(qx_sound_looping(nullptr, 0), 0) << "answering stops the ringtone";
  ASSERT_EQ(qx_line_peer_connect(), 0);
  ASSERT_TRUE(c.wait_for(PHN_EVENT_CALL_CONNECTED));
  ASSERT_EQ(qx_line_peer_disconnect(), 0);
  ASSERT_TRUE(c.wait_for(PHN_EVENT_CALL_DISCONNECTED));
  EXPECT_EQ(qx_line_sim_count("lineDrop"), 1) << "the disconnected call is dropped";

  // The condition is never true, so this dispatches for the full 150 ms and gives a repeated event
  // time to show up before the exact list is compared.
  pump_until([] { return false; }, 150);   /* nothing more arrives */
  EXPECT_EQ(c.fired.events, (std::vector<int>{23, 24, 25, 26}));
  EXPECT_EQ(c.var(14), "+4930123");
  EXPECT_EQ(c.var(15), "Alice");
  EXPECT_EQ(qx_calllog_count(), 1) << "the call landed in the call log";
}

TEST_F(PhoneCallTest, StatesArrivingTogetherFireInOrder) {
  CallObject c(heap);
  c.call_flag(fnPhoneCall_AllowReceivingCalls, true);
  // Twelve line changes are raised before this thread dispatches a single message, so they pile
  // up. None may be merged or overtaken.
  for (int round = 0; round < 3; round++) {
    qx_line_peer_offer(u"5", nullptr);
    qx_line_peer_caller_info();
    qx_line_peer_connect();
    qx_line_peer_disconnect();
  }
  // Event 26 of the third round is the last one expected, so waiting for it is enough to have the
  // whole list.
  ASSERT_TRUE(c.wait_for(PHN_EVENT_CALL_DISCONNECTED, 3));
  std::vector<int> once = {23, 24, 25, 26}, expected;
  for (int round = 0; round < 3; round++) expected.insert(expected.end(), once.begin(), once.end());
  EXPECT_EQ(c.fired.events, expected);
  EXPECT_EQ(c.fired.name, "") << "a caller without a name: an empty text";
}

// AllowReceivingCalls is not called here, so this covers the state an object starts in.
TEST_F(PhoneCallTest, ReceivingOffFiresOnlyConnectedAndPlaysNothing) {
  CallObject c(heap);
  ASSERT_EQ(c.call_text(fnPhoneCall_SetRingtone, widen(ringtone).c_str()), 1);
  qx_line_peer_offer(u"+4930999", u"Bob");
  qx_line_peer_caller_info();
  // The answer is still 1: with receiving off, AcceptCall reports success without touching the
  // line.
  EXPECT_EQ(c.call(fnPhoneCall_AcceptCall), 1);
  qx_line_peer_connect();
  ASSERT_TRUE(c.wait_for(PHN_EVENT_CALL_CONNECTED));
  // Events 23, 24 and 26 depend on receiving being allowed; of this call's changes only the
  // connection is reported.
  EXPECT_EQ(c.fired.events, (std::vector<int>{25}));
  EXPECT_EQ(qx_sound_played_count(), 0);
  EXPECT_EQ(qx_line_sim_count("lineAnswer"), 0) << "AcceptCall answers only while receiving is allowed";
  EXPECT_EQ(c.var(14), "+4930999") << "the caller is still written";
  EXPECT_EQ(c.var(15), "Bob");
}

TEST_F(PhoneCallTest, RingtoneStopsWhenTheCallMovesOn) {
  struct Case {
    const char* what;
    std::function<void(CallObject&)> act;
  } cases[] = {
      {"answered", [](CallObject& c) { c.call(fnPhoneCall_AcceptCall); }},
      {"dropped", [](CallObject& c) { c.call(fnPhoneCall_DropCall); }},
      {"connected", [](CallObject& c) { qx_line_peer_connect(), c.wait_for(PHN_EVENT_CALL_CONNECTED); }},
      {"disconnected", [](CallObject& c) { qx_line_peer_disconnect(), c.wait_for(PHN_EVENT_CALL_DISCONNECTED); }},
      {"destroyed", [](CallObject& c) { c.destroy(); }},
  };
  for (const Case& k : cases) {
    // Starts the stop count again from zero, so each case counts only its own.
    qx_sound_reset();
    CallObject c(heap);
    ring_with_tone(c);
    k.act(c);
    EXPECT_EQ(qx_sound_looping(nullptr, 0), 0) << k.what;
    // Read while c is still alive, so the one stop comes from the action and not from the
    // destructor. Ending a call must not stop the tone a second time.
    EXPECT_EQ(qx_sound_stop_count(), 1) << k.what;
  }
}

TEST_F(PhoneCallTest, OneObjectHoldsTheLineAtATime) {
  auto first = std::make_unique<CallObject>(heap);
  // Variable 1 ties the script object to its line record; 0 means it has none, and the methods
  // then answer -10.
  int32_t first_value = vm_obj_get_long(first->self, 1);
  ASSERT_NE(first_value, 0);
  {
    // The second object is created without an error but gets no record, because the first still
    // holds the line.
    CallObject second(heap);
    EXPECT_EQ(vm_obj_get_long(second.self, 1), 0);
    EXPECT_EQ(second.call(fnPhoneCall_MakeCall), -10);
    EXPECT_FALSE(second.null);
  }
  first->destroy();
  // DestroyObject also clears variable 1, so later calls on the same object answer -10 like those
  // on one that never had the line.
  EXPECT_EQ(vm_obj_get_long(first->self, 1), 0);
  EXPECT_EQ(first->call(fnPhoneCall_DropCall), -10);

  CallObject later(heap);   /* the line is free again */
  ASSERT_NE(vm_obj_get_long(later.self, 1), 0);
  // Variable 4 is the number MakeCall dials.
  vm_obj_set_string(later.self, 4, u"+4989555");
  EXPECT_EQ(later.call(fnPhoneCall_MakeCall), 1);
  EXPECT_TRUE(logged("lineMakeCall +4989555 country 0"));
  /* the destroyed object's value copied into another is never followed */
  CallObject stale(heap);
  // The value is not zero but belongs to a record that has ended, so the method has to recognise
  // it as unknown before using it.
  vm_obj_set_long(stale.self, 1, first_value);
  EXPECT_EQ(stale.call(fnPhoneCall_AcceptCall), -10);
  // Cleared again so that the DestroyObject call in the destructor does not meet the planted
  // value.
  vm_obj_set_long(stale.self, 1, 0);

  // No self is set here: a call without an object still returns 1 and answers a null result.
  VmCall c{};
  c.heap = heap;
  EXPECT_EQ(fnPhoneCall_MakeCall(&c, 0), 1);
  EXPECT_TRUE(c.result.flags & VM_VF_NULL) << "a null this answers marked null";
  // Of all the MakeCall calls above, only the one on the object holding the line reached it.
  EXPECT_EQ(qx_line_sim_count("lineMakeCall"), 1);
}

TEST_F(PhoneCallTest, DestroyObjectEndsBothThreadsPromptly) {
  CallObject c(heap);
  // CreateObject starts two threads. DestroyObject must wait for both, as the count has to be 0 as
  // soon as it returns.
  ASSERT_EQ(qx_running_thread_count(), 2);
  auto start = std::chrono::steady_clock::now();
  c.destroy();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(qx_running_thread_count(), 0);
  RecordProperty("destroy_ms", (int)ms);   /* the goal is 300 ms; the bound below only catches a hang */
  EXPECT_LT(ms, 5000);
  EXPECT_TRUE(logged("lineShutdown"));
}

TEST_F(PhoneCallTest, MethodsActOnTheCurrentCall) {
  CallObject c(heap);
  // Without a current call SetHold still answers 1, so only the line's own count shows that
  // nothing was done.
  EXPECT_EQ(c.call_flag(fnPhoneCall_SetHold, true), 1);
  EXPECT_EQ(qx_line_sim_count("lineHold"), 0) << "no current call: nothing held";
  EXPECT_EQ(c.call(fnPhoneCall_MakeCall), 1);
  EXPECT_TRUE(logged("lineMakeCall  country 0")) << "an unset number dials an empty text";
  EXPECT_EQ(c.call_flag(fnPhoneCall_SetHold, true), 1);
  EXPECT_EQ(c.call_flag(fnPhoneCall_SetHold, false), 1);
  // One hold and one unhold: the SetHold made before there was a call added nothing.
  EXPECT_EQ(qx_line_sim_count("lineHold"), 1);
  EXPECT_EQ(qx_line_sim_count("lineUnhold"), 1);
  c.call(fnPhoneCall_SetHold, {VmValue{0, VM_VF_NULL, VM_T_BOOLEAN}});
  EXPECT_TRUE(c.null) << "a null argument: the result marked null, nothing done";
  EXPECT_EQ(qx_line_sim_count("lineUnhold"), 1);
  EXPECT_EQ(c.call_flag(fnPhoneCall_SetMute, true), 1);
  EXPECT_EQ(c.call_flag(fnPhoneCall_SetMute, false), 1);
  // Muting is logged as 1 and unmuting as 2. Both lines are searched as one text, so nothing may
  // come between them.
  EXPECT_TRUE(logged("lineSetMuteState 1\nlineSetMuteState 2\n"));
  EXPECT_EQ(c.call(fnPhoneCall_GetCallerID), -100);
  EXPECT_EQ(c.call(fnPhoneCall_DropCall), 1);
  EXPECT_EQ(qx_line_sim_count("lineDrop"), 1);
  // The answer is 1 again, but the count stays at the single hold from before the drop.
  EXPECT_EQ(c.call_flag(fnPhoneCall_SetHold, true), 1);
  EXPECT_EQ(qx_line_sim_count("lineHold"), 1) << "the dropped call is no longer current";
}

TEST_F(PhoneCallTest, SetRingtoneNeedsAnExistingFile) {
  CallObject c(heap);
  EXPECT_EQ(c.call_text(fnPhoneCall_SetRingtone, widen(ringtone).c_str()), 1);
  // The refused path does not leave the earlier valid tone in force; the offer below rings
  // silently.
  EXPECT_EQ(c.call_text(fnPhoneCall_SetRingtone, widen(test_own_dir() + "missing.wav").c_str()), -12);
  c.call_flag(fnPhoneCall_AllowReceivingCalls, true);
  qx_line_peer_offer(u"1", nullptr);
  ASSERT_TRUE(c.wait_for(PHN_EVENT_CALL_OFFERED));
  EXPECT_EQ(qx_sound_played_count(), 0) << "the missing file turned the ringtone off";
  c.call_text(fnPhoneCall_SetRingtone, nullptr);
  EXPECT_TRUE(c.null) << "a null path: the result marked null";
}

TEST_F(PhoneCallTest, GrowingRecordsAreReadWhole) {
  std::u16string long_name(1000, u'n'), caller(500, u'c');
  // Two voice devices and then a data modem: the choice must fall on device 1, neither the first
  // voice device nor the last device.
  DWORD media[] = {LINEMEDIAMODE_INTERACTIVEVOICE, LINEMEDIAMODE_INTERACTIVEVOICE, LINEMEDIAMODE_DATAMODEM};
  const WCHAR* names[] = {u"first", long_name.c_str(), u"data"};
  // The devices are set before the object exists, because CreateObject is what reads them and
  // opens the line.
  qx_line_sim_set_devices(3, media, names);
  CallObject c(heap);
  EXPECT_TRUE(logged("lineGetDevCaps 1 1292\n")) << qx_line_sim_log();
  // Three devices are read once each, and device 1 once more because its long name does not fit
  // the first time: 3 + 1 = 4.
  EXPECT_EQ(qx_line_sim_count("lineGetDevCaps"), 4) << "device 1 read again at the size it needs";
  EXPECT_TRUE(logged("lineOpen device 1 ")) << "the last voice device wins";
  qx_line_peer_offer(u"+1", caller.c_str());
  qx_line_peer_caller_info();
  qx_line_peer_connect();
  ASSERT_TRUE(c.wait_for(PHN_EVENT_CALL_CONNECTED));
  EXPECT_EQ(c.var(15), narrow(caller));
  EXPECT_EQ(qx_line_sim_count("lineGetCallInfo"), 2);
  EXPECT_TRUE(logged("lineGetCallInfo 828\n"));
}

TEST_F(PhoneCallTest, LineThatCannotBeHadLeavesNoWorkingCall) {
  struct Case {
    const char* what;
    unsigned functions;
    const WCHAR* missing_module;
    std::vector<DWORD> devices;
    // Having a record and having an open line are separate outcomes: without a voice device the
    // record is attached although no line was opened.
    bool record;     /* the record stays attached */
    bool opened;
  } cases[] = {
      {"cellcore.dll missing", QX_LINE_FN_ALL, u"cellcore.dll", {4}, false, false},
      {"phone.dll missing", QX_LINE_FN_ALL, u"phone.dll", {4}, false, false},
      {"a required function missing", QX_LINE_FN_ALL & ~QX_LINE_FN_GET_CALL_STATUS, nullptr, {4}, false, false},
      {"optional functions may be missing",
       QX_LINE_FN_ALL & ~(QX_LINE_FN_SET_MUTE_STATE | QX_LINE_FN_SET_CALL_PRIVILEGE | QX_LINE_FN_PHONE_MAKE_CALL |
                          QX_LINE_FN_EXIT_PROCESS),
       nullptr, {4}, true, true},
      {"no voice device", QX_LINE_FN_ALL, nullptr, {0x10, 0x10}, true, false},
  };
  for (const Case& k : cases) {
    // Installing must also start a fresh log, since the last case expects no lineOpen although
    // earlier ones have logged it.
    qx_line_sim_install(k.functions);
    qx_line_sim_set_devices((int)k.devices.size(), k.devices.data(), nullptr);
    if (k.missing_module) qx_module_fail(k.missing_module, ERROR_MOD_NOT_FOUND);
    {
      CallObject c(heap);
      EXPECT_EQ(vm_obj_get_long(c.self, 1) != 0, k.record) << k.what;
      EXPECT_EQ(logged("lineOpen"), k.opened) << k.what;
      if (k.opened) {
        c.call(fnPhoneCall_MakeCall);
        // One opened case lacks the mute function, and SetMute is still expected to answer 1.
        EXPECT_EQ(c.call_flag(fnPhoneCall_SetMute, true), 1) << k.what;
      }
    }
    // The failure is lifted and the full line installed before the next object is made, so that
    // object shows whether the failed attempt gave the line up.
    if (k.missing_module) qx_module_fail(k.missing_module, 0);
    qx_line_sim_install(QX_LINE_FN_ALL);
    CallObject after(heap);
    EXPECT_TRUE(logged("lineOpen")) << k.what << ": a later PhoneCall gets the line";
  }
}

/* Reads the call log's entries through "phone.dll": direction and flags of each. */
std::vector<std::pair<int32_t, DWORD>> call_log() {
  std::vector<std::pair<int32_t, DWORD>> out;
  HMODULE phone = LoadLibraryW(u"phone.dll");
  // The detour through void (*)() avoids the warning some compilers give for a direct cast between
  // unlike function types.
  auto open = reinterpret_cast<QxPhoneOpenCallLog>(reinterpret_cast<void (*)()>(GetProcAddressW(phone, u"PhoneOpenCallLog")));
  auto get = reinterpret_cast<QxPhoneGetCallLogEntry>(reinterpret_cast<void (*)()>(GetProcAddressW(phone, u"PhoneGetCallLogEntry")));
  auto close = reinterpret_cast<QxPhoneCloseCallLog>(reinterpret_cast<void (*)()>(GetProcAddressW(phone, u"PhoneCloseCallLog")));
  HANDLE log = nullptr;
  if (open && get && close && open(&log) == 0) {
    CALLLOGENTRY e{};
    // The size field is filled in before every read, the first included. The loop ends at the
    // first answer other than 0.
    for (e.size = sizeof e; get(log, &e) == 0; e.size = sizeof e) out.emplace_back(e.direction, e.flags);
    close(log);
  }
  // Runs even when a function was not found, in which case the list comes back empty.
  FreeLibrary(phone);
  return out;
}

TEST_F(PhoneCallTest, EndedCallsLandInTheCallLog) {
  qx_calllog_sim_install(QX_CALLLOG_FN_ALL);
  CallObject c(heap);
  c.call_flag(fnPhoneCall_AllowReceivingCalls, true);
  qx_line_peer_offer(u"1", nullptr);   /* missed */
  qx_line_peer_disconnect();
  // Each call is waited for before the next begins, so the entries appear in a known order and the
  // methods act on the intended call.
  ASSERT_TRUE(c.wait_for(PHN_EVENT_CALL_DISCONNECTED, 1));
  qx_line_peer_offer(u"2", nullptr);   /* answered */
  ASSERT_TRUE(c.wait_for(PHN_EVENT_CALL_OFFERED, 2));
  c.call(fnPhoneCall_AcceptCall);
  qx_line_peer_connect();
  qx_line_peer_disconnect();
  ASSERT_TRUE(c.wait_for(PHN_EVENT_CALL_DISCONNECTED, 2));
  vm_obj_set_string(c.self, 4, u"3");  /* made and connected, then dropped */
  c.call(fnPhoneCall_MakeCall);
  qx_line_peer_connect();
  // The connection must have been taken in before the drop, as the entry is expected to carry the
  // connected flag.
  ASSERT_TRUE(c.wait_for(PHN_EVENT_CALL_CONNECTED, 2));
  c.call(fnPhoneCall_DropCall);
  c.call(fnPhoneCall_MakeCall);        /* made, never connected, ended with the line */
  // The last call is still open here; destroying the object is what ends it and completes its
  // entry.
  c.destroy();
  const DWORD ended = QX_CALLLOG_FLAG_ENDED, out = QX_CALLLOG_FLAG_OUTGOING;
  // Direction and flags are separate: an offered call that ends unanswered is missed and has no
  // connected flag, while an outgoing call stays outgoing whether or not it connected.
  EXPECT_EQ(call_log(), (std::vector<std::pair<int32_t, DWORD>>{
                            {QX_CALLLOG_MISSED, ended},
                            {QX_CALLLOG_INCOMING, ended | QX_CALLLOG_FLAG_CONNECTED},
                            {QX_CALLLOG_OUTGOING, ended | out | QX_CALLLOG_FLAG_CONNECTED},
                            {QX_CALLLOG_OUTGOING, ended | out}}));
  // The fixture's destructor does not undo this installation, so the test does it itself.
  qx_calllog_sim_install(0);
  qx_calllog_clear();
}

TEST_F(PhoneCallTest, EventHandlerMayDestroyTheObject) {
  CallObject c(heap);
  c.call_flag(fnPhoneCall_AllowReceivingCalls, true);
  // Destroys the object from inside its own event 23, while the code that fired the event is still
  // on the stack.
  c.fired.on_offered = [&] { c.destroy(); };
  qx_line_peer_offer(u"1", nullptr);
  // Raised before any message is dispatched, so event 24 would be next in line when the handler of
  // event 23 destroys the object.
  qx_line_peer_caller_info();
  ASSERT_TRUE(c.wait_for(PHN_EVENT_CALL_OFFERED));
  pump_until([] { return false; }, 150);
  EXPECT_EQ(c.fired.events, (std::vector<int>{23})) << "nothing fires after the object's end";
}

}  // namespace
