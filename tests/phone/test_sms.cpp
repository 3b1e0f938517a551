/* test_sms.cpp - the SMSSession class as a script meets it: each export called with a call
 * record against the simulated "sms.dll", and messages handed to its sink by the
 * application's sender. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qxdevice.h"
#include "qxphn25.h"
#include "qxvm25_window.h"
#include "support/text.h"

namespace {

/* What event 23 of a session received. */
struct Received {
  int count = 0;
  int16_t type = 0;
  // The strings are copies, so they stay readable after the handler has ended its session and the
  // received objects are gone.
  std::string address, text;
  int32_t id = 0;
  // A default of 7 tells a handler's own answer apart from the 0 of a refused record and the -1 of
  // a delivery that finds no sink.
  int32_t answer = 7;
  std::function<void()> then;   /* what the script does next with its session */
};

// Counts the event before it looks at the arguments, so a call with the wrong number of them still
// shows in count while it answers -1. The fields are copied out before the script's next step
// runs, because that step may destroy the session. The Received belongs to the Phone rather than
// to the session, so reading the answer afterwards still works.
int32_t on_received(VmObject*, VmValue* args, int32_t count, void* data) {
  auto* got = static_cast<Received*>(data);
  got->count++;
  if (count != 2) return -1;
  VmObject* a = vm_value_object(&args[0]);
  VmObject* m = vm_value_object(&args[1]);
  EXPECT_EQ(vm_object_class(a), PHN_CLASS_SMS_ADDRESS);
  EXPECT_EQ(vm_object_class(m), PHN_CLASS_SMS_MESSAGE);
  got->type = vm_obj_get_int(a, 1);
  got->address = narrow(vm_obj_string_value(a, 2));
  got->text = narrow(vm_obj_string_value(m, 1));
  got->id = vm_obj_get_long(m, 4);
  if (got->then) got->then();
  return got->answer;
}
// Fills the event numbers below 23, which these tests never look at.
int32_t ignored(VmObject*, VmValue*, int32_t, void*) { return 0; }

/* A session object with a script whose event 23 records what it gets. */
struct Phone {
  VM_HEAP heap = vm_heap_create(0);
  std::vector<VmObject*> objects;
  VmObject* session;
  VmObject* settings;
  Received got;

  // Installs the simulated library first, then registers the events and creates the session. The
  // functions mask decides which exports "sms.dll" offers, and 0 stands for no library at all.
  explicit Phone(unsigned functions = QX_SMS_FN_ALL) {
    qx_sms_sim_install(functions);
    session = make(PHN_CLASS_SMS_SESSION);
    settings = make(PHN_CLASS_SMS_MESSAGE);   /* any object carries the settings words */
    int16_t none[1] = {0}, two[2] = {PHN_CLASS_SMS_ADDRESS, PHN_CLASS_SMS_MESSAGE};
    // Event numbers follow the order of registration, so 23 fillers take 0 to 22 and the handler
    // registered next gets 23.
    for (int i = 0; i < PHN_EVENT_SMS_RECEIVED; i++)
      vm_event_register(session, widen("other" + std::to_string(i)).c_str(), none, 0, ignored, nullptr);
    EXPECT_EQ(vm_event_register(session, u"received", two, 2, on_received, &got), PHN_EVENT_SMS_RECEIVED);
    EXPECT_EQ(call(fnSMSSession_CreateObject, session), 0);
  }
  // Destroys the session while its heap and the simulated library still exist, and counts the open
  // handles before the library is taken away. It runs also for a session the test has already
  // destroyed, so a second DestroyObject has to do no harm.
  ~Phone() {
    call(fnSMSSession_DestroyObject, session);
    for (VmObject* o : objects) vm_object_release(o);
    EXPECT_EQ(qx_sms_sim_open_handles(), 0) << "every SMS handle closed";
    qx_sms_sim_install(0);
    vm_heap_destroy(heap);
  }
  // The list holds one reference for each object until the destructor releases it, so tests never
  // release what they make here.
  VmObject* make(uint16_t class_id) {
    VmObject* o = vm_object_create(heap, class_id);
    objects.push_back(o);
    return o;
  }
  // Adds a reference because call() releases each argument after the export returns, while the
  // object itself stays in the list. A null pointer becomes a value flagged null and typed as an
  // SMS message.
  VmValue object(VmObject* o) {
    VmValue v{};
    if (!o) return VmValue{0, 0x0D00 | VM_VF_NULL, PHN_CLASS_SMS_MESSAGE};
    vm_object_addref(o);
    vm_object_value(o, &v);
    return v;
  }
  VmValue number(int16_t n) { return VmValue{n, VM_VF_PLAIN, VM_T_INT}; }
  bool null = false;   /* the last result's null flag */
  bool returned = false;
  // Runs an export as the VM would: it must return 1 and leave no fault, and its real answer is in
  // the record's result. The null flag and the returned mark are kept in members, since a test
  // sees only the number, and they hold until the next call.
  intptr_t call(int (*fn)(VmCall*, int32_t), VmObject* self, std::vector<VmValue> args = {}) {
    VmCall c{};
    c.heap = heap;
    c.self = self;
    c.argc = (int32_t)args.size();
    c.args = args.data();
    EXPECT_EQ(fn(&c, c.argc), 1);
    EXPECT_EQ(c.fault, 0);
    for (VmValue& a : args) vm_value_release(heap, &a);
    null = (c.result.flags & VM_VF_NULL) != 0;
    returned = c.returned;
    // An INT result counts in its low 16 bits with sign, so a word of 0xFFF7 reads as -9. It is
    // read before the release below, which may clear the value.
    intptr_t v = c.result.type == VM_T_INT ? (int16_t)c.result.value : c.result.value;
    vm_value_release(heap, &c.result);
    return v;
  }
  intptr_t open(int16_t flags) { return call(fnSMSSession_Open, session, {object(settings), number(flags)}); }
  // Variable 1 of a message is its text. Send writes the id to variable 4 and GetStatus the status
  // code to variable 5.
  VmObject* message(const char16_t* text) {
    VmObject* m = make(PHN_CLASS_SMS_MESSAGE);
    vm_obj_set_string(m, 1, text);
    return m;
  }
  VmObject* address(int16_t type, const char16_t* number) {
    VmObject* a = make(PHN_CLASS_SMS_ADDRESS);
    vm_obj_set_int(a, 1, type);
    vm_obj_set_string(a, 2, number);
    return a;
  }
};

/* A well-formed sink record, for the tests that spoil one field of it. */
std::vector<uint8_t> record(const char16_t* address, const char16_t* text) {
  // The zero fill supplies the terminators of both texts and leaves the remaining fields 0. The
  // copies are unchecked: the address field starts at byte 24 and the text at 146, so an address
  // of more than 61 UTF-16 units would run into the text.
  std::vector<uint8_t> r(QX_SMS_SINK_RECORD_SIZE, 0);
  uint32_t size = QX_SMS_SINK_RECORD_SIZE, marker = QX_SMS_SENDER_MARKER;
  memcpy(&r[0], &size, 4);
  memcpy(&r[4], &marker, 4);
  memcpy(&r[24], address, std::char_traits<char16_t>::length(address) * 2);
  memcpy(&r[146], text, std::char_traits<char16_t>::length(text) * 2);
  return r;
}

// A single set bit n in the first word gives n + 1: 0x10 is bit 4 and gives 5, 0x80000000 is bit
// 31 and gives 32. Several bits together, as in 3, give 0. The second word matters only when the
// first is 0, and there 1 gives 33 and 2 gives 0, which is why 0x10 with 1 is still 5.
TEST(SmsStatus, MapFollowsTheTable) {
  struct Case {
    uint32_t first, second;
    int32_t code;
  } cases[] = {{0, 1, 33}, {0, 0, 0}, {0, 2, 0}, {1, 0, 1}, {0x10, 0, 5}, {0x10, 1, 5},
               {0x80000000u, 0, 32}, {3, 0, 0}, {0xFFFFFFFFu, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(phn_sms_map_status(c.first, c.second), c.code) << c.first << "," << c.second;
}

// Bit 1 of the flags asks for the sink, and bit 0 or a plain 0 asks for sending. A sink that was
// made decides the result, so flags 3 answer 1 even when SmsOpen failed, and only the handle count
// shows the failure. Without a sink, -9 is a failed SmsOpen and -11 a library that is absent or
// lacks a needed function.
TEST(SmsOpen, FlagsChooseSendingAndTheSink) {
  struct Case {
    const char* what;
    unsigned functions, failing;
    int16_t flags;
    intptr_t result;
    int handles;
    bool sink;
  } cases[] = {
      {"send", QX_SMS_FN_ALL, 0, 1, 1, 1, false},
      {"flags 0 sends", QX_SMS_FN_ALL, 0, 0, 1, 1, false},
      {"sink only, no library", 0, 0, 2, 1, 0, true},
      {"both", QX_SMS_FN_ALL, 0, 3, 1, 1, true},
      {"sink result though SmsOpen failed", QX_SMS_FN_ALL, QX_SMS_FN_OPEN, 3, 1, 0, true},
      {"neither", QX_SMS_FN_ALL, 0, 4, -1, 0, false},
      {"SmsOpen failed", QX_SMS_FN_ALL, QX_SMS_FN_OPEN, 1, -9, 0, false},
      {"no library", 0, 0, 1, -11, 0, false},
      {"a function missing", QX_SMS_FN_ALL & ~QX_SMS_FN_STATUS, 0, 1, -11, 0, false},
      {"SmsGetSMSC may be missing", QX_SMS_FN_ALL & ~QX_SMS_FN_GET_SMSC, 0, 1, 1, 1, false},
  };
  for (const Case& c : cases) {
    Phone p(c.functions);
    qx_sms_sim_fail(c.failing);
    EXPECT_EQ(p.open(c.flags), c.result) << c.what;
    EXPECT_EQ(qx_sms_sim_open_handles(), c.handles) << c.what;
    // The window is looked up by its class name, which shows the sink without sending a message
    // through it.
    EXPECT_EQ(FindWindowW(u"QXSMSMessageSink", nullptr) != nullptr, c.sink) << c.what;
    // Cleared before p goes out of scope, so that its teardown runs against a working service.
    qx_sms_sim_fail(0);
  }
}

// Passes a null session, null settings and null flags in turn. Each must mark its result null and
// leave no handle open, so the arguments are judged before SmsOpen gets a lasting effect.
TEST(SmsOpen, NullsAnswerMarkedNull) {
  Phone p;
  /* a null result reads as 0 whatever code it carries */
  p.call(fnSMSSession_Open, nullptr, {p.object(p.settings), p.number(1)});
  EXPECT_TRUE(p.null);
  p.call(fnSMSSession_Open, p.session, {p.object(nullptr), p.number(1)});
  EXPECT_TRUE(p.null);
  p.call(fnSMSSession_Open, p.session, {p.object(p.settings), VmValue{0, VM_VF_NULL, VM_T_INT}});
  EXPECT_TRUE(p.null);
  EXPECT_EQ(qx_sms_sim_open_handles(), 0);
}

TEST(SmsSend, RecordsTheMessageAsTheServiceGetsIt) {
  Phone p;
  ASSERT_EQ(p.open(1), 1);
  ASSERT_EQ(p.open(1), 1) << "a second Open reuses the handle";
  EXPECT_EQ(qx_sms_sim_open_handles(), 1);
  VmObject* m = p.message(u"Hi \u00e9");
  EXPECT_EQ(p.call(fnSMSSession_Send, p.session, {p.object(m), p.object(p.address(3, u"+4930123"))}), 1);
  ASSERT_EQ(qx_sms_sim_sent_count(), 1);
  // Refilled by each later query, so s.id is the first message's id until index 1 is read below.
  QxSmsSent s;
  ASSERT_EQ(qx_sms_sim_sent(0, &s), 0);
  EXPECT_EQ(narrow(s.protocol), "Microsoft Text SMS Protocol");
  EXPECT_EQ(s.mode, 2u);
  EXPECT_EQ(s.destination.type, 3);
  EXPECT_EQ(narrow(s.destination.address), "+4930123");
  EXPECT_FALSE(s.has_smsc);
  // The text has four UTF-16 units, H, i, the blank and the accented e, so 8 bytes.
  ASSERT_EQ(s.bytes, 8u) << "UTF-16 bytes without the terminator";
  EXPECT_EQ(memcmp(s.text, u"Hi \u00e9", 8), 0);
  EXPECT_EQ(s.provider_bytes, 12u);
  EXPECT_EQ(std::vector<uint8_t>(s.provider, s.provider + 12), std::vector<uint8_t>(12, 0));
  EXPECT_EQ(s.encoding, 0);
  EXPECT_EQ(s.options, 0u);
  EXPECT_EQ(vm_obj_get_long(m, 4), s.id);

  /* an address type outside 1 to 6 goes as 0; a failed send still keeps its id */
  VmObject* m2 = p.message(u"x");
  qx_sms_sim_fail(QX_SMS_FN_SEND);
  EXPECT_EQ(p.call(fnSMSSession_Send, p.session, {p.object(m2), p.object(p.address(9, u"1"))}), -7);
  // The failed send used up the next id and stored it in the message, so a script can tell its
  // messages apart even after a failure.
  EXPECT_EQ(vm_obj_get_long(m2, 4), s.id + 1);
  qx_sms_sim_fail(0);
  EXPECT_EQ(p.call(fnSMSSession_Send, p.session, {p.object(m2), p.object(p.address(9, u"1"))}), 1);
  // Index 1 is the repeated send: the failed one was never recorded, although it took an id.
  ASSERT_EQ(qx_sms_sim_sent(1, &s), 0);
  EXPECT_EQ(s.destination.type, 0);

  EXPECT_EQ(p.call(fnSMSSession_Send, p.session, {p.object(nullptr), p.object(p.address(1, u"1"))}), -4);
}

// The code tells how far the session got: -10 when it has no record yet, -9 when it has one but no
// open handle.
TEST(SmsSend, AnswersBySessionState) {
  Phone p;
  VmObject* m = p.message(u"x");
  VmObject* a = p.address(1, u"5");
  EXPECT_EQ(p.call(fnSMSSession_Send, p.session, {p.object(m), p.object(a)}), -10) << "before Open";
  p.call(fnSMSSession_Send, nullptr, {p.object(m), p.object(a)});
  EXPECT_TRUE(p.null) << "a null `this`: -10 marked null";
  ASSERT_EQ(p.open(1), 1);
  EXPECT_EQ(p.call(fnSMSSession_Close, p.session), 1);
  EXPECT_EQ(qx_sms_sim_open_handles(), 0);
  EXPECT_EQ(p.call(fnSMSSession_Close, p.session), 1) << "nothing open: still 1";
  EXPECT_EQ(p.call(fnSMSSession_Send, p.session, {p.object(m), p.object(a)}), -9) << "after Close";
  EXPECT_EQ(p.open(1), 1);
  // A failed close answers -1 yet the session forgets the handle. The service goes on counting it,
  // so the next Open brings the count to 2 instead of reusing the old one.
  qx_sms_sim_fail(QX_SMS_FN_CLOSE);
  EXPECT_EQ(p.call(fnSMSSession_Close, p.session), -1);
  qx_sms_sim_fail(0);
  EXPECT_EQ(qx_sms_sim_open_handles(), 1);
  EXPECT_EQ(p.open(1), 1) << "the handle was cleared: a new one";
  EXPECT_EQ(qx_sms_sim_open_handles(), 2);
  /* the handle Close failed to close is the service's; drop it so the fixture's count holds */
  qx_sms_sim_install(QX_SMS_FN_ALL);
}

// Variables 1 and 2 of a session hold its library and its record as plain numbers, which a script
// could copy. A number that no longer belongs to a live record must be recognised and answered
// with -8, not followed as a pointer.
TEST(SmsSession, StaleRecordValueAnswersMinus8) {
  Phone p, other;
  ASSERT_EQ(p.open(1), 1);
  int32_t library = vm_obj_get_long(p.session, 1), rec = vm_obj_get_long(p.session, 2);
  ASSERT_NE(rec, 0);
  // Also closes p's handle, which is needed because other is torn down first and expects a handle
  // count of 0.
  p.call(fnSMSSession_DestroyObject, p.session);
  EXPECT_FALSE(p.returned) << "DestroyObject sets no result";
  EXPECT_EQ(vm_obj_get_long(p.session, 2), 0);
  // With variable 2 back at 0 the session answers -10, like one that was never opened.
  EXPECT_EQ(p.call(fnSMSSession_Close, p.session), -10);
  /* another session's variables copied from the destroyed one: never followed */
  ASSERT_EQ(other.open(1), 1);
  int32_t own = vm_obj_get_long(other.session, 2), own_library = vm_obj_get_long(other.session, 1);
  vm_obj_set_long(other.session, 2, rec);
  vm_obj_set_long(other.session, 1, library);
  EXPECT_EQ(other.call(fnSMSSession_Close, other.session), -8);
  EXPECT_EQ(other.call(fnSMSSession_GetStatus, other.session, {other.object(other.message(u"x"))}), -8);
  // Puts back the session's own record, so that its teardown can find and close the handle it
  // really owns.
  vm_obj_set_long(other.session, 2, own);
  vm_obj_set_long(other.session, 1, own_library);
}

// Feeds raw status words through the service and reads the mapped code from the message's variable
// 5: 0x10 becomes 5, and 0 with 1 becomes 33.
TEST(SmsStatus, GetStatusStoresTheMappedCode) {
  Phone p;
  ASSERT_EQ(p.open(1), 1);
  VmObject* m = p.message(u"x");
  ASSERT_EQ(p.call(fnSMSSession_Send, p.session, {p.object(m), p.object(p.address(1, u"5"))}), 1);
  int32_t id = vm_obj_get_long(m, 4);
  qx_sms_sim_set_status(id, 0x10, 0);
  EXPECT_EQ(p.call(fnSMSSession_GetStatus, p.session, {p.object(m)}), 1);
  EXPECT_EQ(vm_obj_get_long(m, 5), 5);
  qx_sms_sim_set_status(id, 0, 1);
  EXPECT_EQ(p.call(fnSMSSession_GetStatus, p.session, {p.object(m)}), 1);
  EXPECT_EQ(vm_obj_get_long(m, 5), 33);
  vm_obj_set_long(m, 4, id + 100);   /* no status for that id */
  EXPECT_EQ(p.call(fnSMSSession_GetStatus, p.session, {p.object(m)}), -1);
  EXPECT_EQ(p.call(fnSMSSession_GetStatus, p.session, {p.object(nullptr)}), -4);
  p.call(fnSMSSession_GetStatus, nullptr, {p.object(m)});
  EXPECT_TRUE(p.null);
}

TEST(SmsSink, ReceivedMessageFiresEvent23) {
  Phone p;
  EXPECT_EQ(qx_sms_deliver(u"+49301", 1, 5, u"hello"), -1) << "no sink window yet";
  ASSERT_EQ(p.open(2), 1);
  EXPECT_EQ(p.open(2), 1) << "a second Open makes no second sink";
  // Chosen wider than 16 bits, so that the cut shows: 0x12345 comes back to the sender as 0x2345.
  p.got.answer = 0x12345;
  EXPECT_EQ(qx_sms_deliver(u"+49301", 2, 77, u"hello there"), 0x2345) << "the script's 16-bit return code";
  EXPECT_EQ(p.got.count, 1);
  EXPECT_EQ(p.got.address, "+49301");
  EXPECT_EQ(p.got.type, 2);
  EXPECT_EQ(p.got.text, "hello there");
  EXPECT_EQ(p.got.id, 77);
  /* a full field without its terminator ends at the field's end */
  std::u16string longest(61, u'7');
  // The sender is given 61 characters and the script gets 60 of them.
  EXPECT_EQ(qx_sms_deliver(longest.c_str(), 1, 1, u"t"), 0x2345);
  EXPECT_EQ(p.got.address, std::string(60, '7'));
}

// Starts each time from a good record and overwrites one 32-bit word. A zero word at 24 or 146
// blanks the first two characters of the address or text. The last case writes 0 over a word that
// is 0 already, so there only the shorter byte count is wrong.
TEST(SmsSink, MalformedRecordsFireNothing) {
  Phone p;
  ASSERT_EQ(p.open(2), 1);
  struct Case {
    const char* what;
    size_t offset;
    uint32_t word;
    uint32_t bytes;
  } cases[] = {
      {"size word", 0, 547, QX_SMS_SINK_RECORD_SIZE},
      {"marker", 4, QX_SMS_SENDER_MARKER ^ 1, QX_SMS_SINK_RECORD_SIZE},
      {"empty address", 24, 0, QX_SMS_SINK_RECORD_SIZE},
      {"empty text", 146, 0, QX_SMS_SINK_RECORD_SIZE},
      {"fewer bytes given", 8, 0, QX_SMS_SINK_RECORD_SIZE - 1},
  };
  // A handler that ran by mistake would answer 9, where the cases expect 0.
  p.got.answer = 9;
  for (const Case& c : cases) {
    std::vector<uint8_t> r = record(u"5", u"t");
    memcpy(&r[c.offset], &c.word, 4);
    EXPECT_EQ(qx_sms_deliver_bytes(r.data(), c.bytes), 0) << c.what;
  }
  EXPECT_EQ(p.got.count, 0);
  std::vector<uint8_t> good = record(u"5", u"t");
  EXPECT_EQ(qx_sms_deliver_bytes(good.data(), QX_SMS_SINK_RECORD_SIZE), 9) << "the fixture itself is well formed";
  EXPECT_EQ(qx_sms_deliver_bytes(nullptr, QX_SMS_SINK_RECORD_SIZE), 0);
}

// The current sink is shared by the whole library. Destroying a session may clear it only when
// that session's own sink is the current one, otherwise the later session would go deaf.
TEST(SmsSink, DestroyingAnOlderSinkKeepsTheCurrentOne) {
  Phone first, second;
  ASSERT_EQ(first.open(2), 1);
  ASSERT_EQ(second.open(2), 1);
  /* the newest sink is current: a message to any sink fires on its session */
  qx_sms_deliver(u"5", 1, 1, u"a");
  EXPECT_EQ(first.got.count, 0);
  EXPECT_EQ(second.got.count, 1);
  first.call(fnSMSSession_DestroyObject, first.session);
  EXPECT_EQ(qx_sms_deliver(u"5", 1, 2, u"b"), 7);
  EXPECT_EQ(second.got.count, 2) << "destroying the older sink left the current one";
  second.call(fnSMSSession_DestroyObject, second.session);
  EXPECT_EQ(qx_sms_deliver(u"5", 1, 3, u"c"), -1);
}

// The script may end its session while the sink is still delivering to it. The delivery must still
// return the handler's 7, and the second message shows what is left: Close keeps the sink,
// DestroyObject removes it, and a reopen makes it work again.
TEST(SmsSink, TheHandlerMayEndOrReopenItsSession) {
  struct Case {
    const char* what;
    std::vector<int (*)(VmCall*, int32_t)> steps;   /* run on the session from the handler */
    int handles;                                   /* SMS handles open afterwards */
    bool sink;                                     /* a sink still receives */
  } cases[] = {
      {"destroy", {fnSMSSession_DestroyObject}, 0, false},
      {"close", {fnSMSSession_Close}, 0, true},
      {"close and reopen", {fnSMSSession_Close, fnSMSSession_Open}, 1, true},
      {"destroy and reopen", {fnSMSSession_DestroyObject, fnSMSSession_Open}, 1, true},
  };
  for (const Case& c : cases) {
    Phone p;
    ASSERT_EQ(p.open(3), 1) << c.what;
    p.got.then = [&] {
      for (auto* step : c.steps) {
        // Open needs its settings and flags, while the other two steps take no arguments.
        if (step == fnSMSSession_Open)
          p.open(3);
        else
          p.call(step, p.session);
      }
      p.got.then = nullptr;
    };
    EXPECT_EQ(qx_sms_deliver(u"5", 1, 1, u"a"), 7) << c.what;
    EXPECT_EQ(p.got.text, "a") << c.what;
    EXPECT_EQ(qx_sms_sim_open_handles(), c.handles) << c.what;
    EXPECT_EQ(qx_sms_deliver(u"6", 1, 2, u"b"), c.sink ? 7 : -1) << c.what;
    EXPECT_EQ(p.got.count, c.sink ? 2 : 1) << c.what;
  }
}

// Fails allocation 1, then 2, and so on, until a delivery needs fewer than n and goes through with
// the handler's 7.
TEST(SmsSink, OutOfMemoryIsAnsweredNotDropped) {
  Phone p;
  ASSERT_EQ(p.open(2), 1);
  /* each allocation of the received message's objects failing in turn: the sender hears of
   * it, and the script is never handed a message without its sender or text */
  int refused = 0;
  for (size_t n = 1; n < 64; n++) {
    vm_test_fail_allocation(n);
    intptr_t answer = qx_sms_deliver(u"+49301", 4, 9, u"hello");
    // Disarmed at once, so the strings and checks that follow cannot use up the failure.
    vm_test_fail_allocation(0);
    if (answer == 7) {
      EXPECT_EQ(p.got.address, "+49301") << n;
      EXPECT_EQ(p.got.text, "hello") << n;
      EXPECT_EQ(p.got.type, 4) << n;
      break;
    }
    EXPECT_EQ(answer, QX_SMS_SINK_NO_MEMORY) << n;
    refused++;
  }
  // Guards the loop itself: had the first delivery gone through, nothing about running out of
  // memory would have been tested.
  EXPECT_GT(refused, 0);
  EXPECT_EQ(p.got.count, 1) << "fired once, by the run that refused nothing";
}

// The script's variable holds 16 bits. Cut down, 0x10003 would arrive as type 3 and -32769 as
// 32767, so such a record is refused with 0 and fires nothing. A negative type that fits, such as
// -2, passes unchanged.
TEST(SmsSink, AnAddressTypeBeyond16BitsIsRefused) {
  Phone p;
  ASSERT_EQ(p.open(2), 1);
  EXPECT_EQ(qx_sms_deliver(u"5", 0x10003, 1, u"t"), 0);
  EXPECT_EQ(qx_sms_deliver(u"5", -32769, 1, u"t"), 0);
  EXPECT_EQ(p.got.count, 0);
  EXPECT_EQ(qx_sms_deliver(u"5", -2, 1, u"t"), 7);
  EXPECT_EQ(p.got.type, -2);
}

}  // namespace
