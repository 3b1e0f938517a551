/* test_dialdir.cpp - the simulated SIM card (its phone-book file read with every bound held
 * and written back) and the DialDir class as a script meets it: Pocket Outlook contacts
 * from an in-memory store, then the SIM's books, single SIM entries read and written. */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>

#include "qxdevice.h"
#include "script.h"
#include "support/temp.h"
#include "support/text.h"

namespace {

// Checks the simulated SIM card and the DialDir class built on it. The SimCard tests feed the
// card's file to qx_sim_open and use the functions of "cellcore.dll" between SimInitialize and
// SimDeinitialize; the DialDir tests run the script functions over a small contact store and a
// card kept in memory. Card and the installed functions are shared between tests, so each fixture
// sets them up and takes them down. The Directory fixture also counts SIM handles, COM objects and
// COM initialisations, so that whatever a DialDir leaves behind fails its test.
template <class F>
F bound(const char16_t* name) {
  HMODULE m = LoadLibraryW(u"cellcore.dll");
  F f = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddressW(m, name)));
  // Gives back the load made for the lookup, so that a lookup does not change the module's load
  // count.
  FreeLibrary(m);
  return f;
}

std::string read_file(const std::string& path) {
  // Opened as binary so that line ends are seen as they stand in the file. A file that cannot be
  // opened reads as an empty text.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// The stream is a temporary, closed at the end of the statement, so the whole text is in the file
// before the card is opened. Earlier content is replaced.
void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

/* ---- The SIM card's file ------------------------------------------------------------------ */

struct Card {
  std::string path = test_own_dir() + "sim.txt";
  Card() { qx_sim_install(QX_SIM_FN_ALL); }
  ~Card() {
    // Counted before the card is closed, so that a handle the test forgot shows up.
    EXPECT_EQ(qx_sim_open_handles(), 0);
    qx_sim_close();
    qx_sim_install(0);
  }
};

TEST(SimCard, FileIsReadWithEveryBoundHeld) {
  Card card;
  struct Case {
    const char* what;
    // A std::string, because two rows hold a zero byte: they give their lengths, 33 and 30, as the
    // text would otherwise end at the zero. Several rows sit right at a bound: 255 characters pass
    // and 256 do not, a '#' with 4096 blanks makes 4097 bytes, and the last row is one byte over 1
    // MiB.
    std::string text;
    bool ok;
  } cases[] = {
      {"books and entries", "# mine\nbook 16 3\nentry 16 1 \"+4930 1\" \"Ann \"\"A\"\"\" 1 1\n\nbook 5 1\n", true},
      {"type and plan may be left out", "book 8 2\nentry 8 2 \"1\" \"own\"\n", true},
      {"an unknown location", "book 3 1\n", false},
      {"a position past the book", "book 16 2\nentry 16 3 \"1\" \"x\"\n", false},
      {"position 0", "book 16 2\nentry 16 0 \"1\" \"x\"\n", false},
      {"an entry before its book", "entry 16 1 \"1\" \"x\"\nbook 16 2\n", false},
      {"a second book", "book 16 2\nbook 16 3\n", false},
      {"a second entry at a place", "book 16 2\nentry 16 1 \"1\" \"x\"\nentry 16 1 \"2\" \"y\"\n", false},
      {"a book too large", "book 16 1001\n", false},
      {"a negative total", "book 16 -1\n", false},
      {"a number too long", "book 16 99999999999999\n", false},
      {"an unquoted text", "book 16 2\nentry 16 1 123 \"x\"\n", false},
      {"a quote not closed", "book 16 2\nentry 16 1 \"1 \"x\n", false},
      {"a quoted text holding line ends", "book 16 2\nentry 16 1 \"1\" \"a\n\n#b\" 1\nentry 16 2 \"2\" \"c\"\n", true},
      {"a quote left open to the end", "book 16 2\nentry 16 1 \"1\" \"a\nentry 16 2 \"2\" \"c\n", false},
      {"a text of 256 characters", "book 16 2\nentry 16 1 \"" + std::string(256, '9') + "\" \"x\"\n", false},
      {"a text of 255 characters", "book 16 2\nentry 16 1 \"" + std::string(255, '9') + "\" \"x\"\n", true},
      {"a zero byte inside a quoted text", std::string("book 16 2\nentry 16 1 \"1\" \"a\0bcd\"\n", 33), false},
      {"a zero byte inside a quoted address", std::string("book 16 2\nentry 16 1 \"1\0\" \"x\"\n", 30), false},
      {"a text that is not UTF-8", "book 16 2\nentry 16 1 \"1\" \"a\xff\"\n", false},
      {"a line of 4097 bytes", "book 16 2\n#" + std::string(4096, ' ') + "\n", false},
      {"an unknown word", "books 16 2\n", false},
      {"more than 1 MiB", std::string((1 << 20) + 1, '\n'), false},
  };
  for (const Case& c : cases) {
    write_file(card.path, c.text);
    // The message goes to stderr; it is caught so that it can be searched for the path and shown
    // when a row fails.
    testing::internal::CaptureStderr();
    int got = qx_sim_open(card.path.c_str());
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got == 0, c.ok) << c.what << ": " << message;
    if (!c.ok) {
      EXPECT_NE(message.find(card.path), std::string::npos) << c.what << ": the message names the file";
    }
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(qx_sim_open(test_own_dir().c_str()), -1) << "a folder";
  // Reading /dev/zero never comes to an end, so the open has to refuse it and not try to read it
  // whole.
  EXPECT_EQ(qx_sim_open("/dev/zero"), -1) << "a device";
  testing::internal::GetCapturedStderr();
}

TEST(SimCard, WritesGoToTheFileAndSurviveReinsertion) {
  Card card;
  ASSERT_EQ(qx_sim_open(card.path.c_str()), 0) << "a missing file is an empty card";
  ASSERT_EQ(qx_sim_set_book(QX_SIM_BOOK_SIM, 3), 0);
  // An accent and quotes are used because both need care in the file: the text is stored as UTF-8,
  // and a quote within a text is doubled.
  ASSERT_EQ(qx_sim_put(QX_SIM_BOOK_SIM, 2, u"+49 30", u"Caf\u00e9 \"B\"", 1, 1), 0);
  EXPECT_EQ(qx_sim_put(QX_SIM_BOOK_SIM, 4, u"1", u"x", 0, 0), -1) << "past the book";
  EXPECT_EQ(qx_sim_put(QX_SIM_BOOK_FIXED, 1, u"1", u"x", 0, 0), -1) << "no book there";
  // Opening the same path again reads the card back from the file, so the checks below see what
  // was written and not what was in memory.
  ASSERT_EQ(qx_sim_open(card.path.c_str()), 0);
  auto init = bound<QxSimInitialize>(u"SimInitialize");
  auto read = bound<QxSimReadPhonebookEntry>(u"SimReadPhonebookEntry");
  auto status = bound<QxSimGetPhonebookStatus>(u"SimGetPhonebookStatus");
  auto write = bound<QxSimWritePhonebookEntry>(u"SimWritePhonebookEntry");
  auto done = bound<QxSimDeinitialize>(u"SimDeinitialize");
  HANDLE sim = nullptr;
  ASSERT_EQ(init(0, nullptr, 0, &sim), S_OK);
  // Both start at 9, so that the zeros expected for the absent book show that the call wrote them.
  DWORD used = 9, total = 9;
  ASSERT_EQ(status(sim, QX_SIM_BOOK_SIM, &used, &total), S_OK);
  EXPECT_EQ(used, 1u);
  EXPECT_EQ(total, 3u);
  EXPECT_EQ(status(sim, QX_SIM_BOOK_OWN, &used, &total), S_OK);
  EXPECT_EQ(used + total, 0u) << "no book: none used of none";
  SIMPHONEBOOKENTRY e{};
  e.size = sizeof e;
  ASSERT_EQ(read(sim, QX_SIM_BOOK_SIM, 2, &e), S_OK);
  EXPECT_EQ(narrow(e.text), "Caf\xC3\xA9 \"B\"");
  EXPECT_EQ(narrow(e.address), "+49 30");
  EXPECT_EQ(e.address_type, 1u);
  EXPECT_EQ(read(sim, QX_SIM_BOOK_SIM, 1, &e), E_FAIL) << "an empty position";
  /* a text with a line end is written within its quotes and reads back whole after the
   * card is inserted again (the rest of the book with it) */
  ASSERT_EQ(qx_sim_put(QX_SIM_BOOK_SIM, 1, u"2", u"two\nlines\r\n", 0, 0), 0);
  // The session is ended before the card is opened anew, and a new one is started on the new card.
  ASSERT_EQ(done(sim), S_OK);
  ASSERT_EQ(qx_sim_open(card.path.c_str()), 0) << read_file(card.path);
  ASSERT_EQ(init(0, nullptr, 0, &sim), S_OK);
  ASSERT_EQ(read(sim, QX_SIM_BOOK_SIM, 1, &e), S_OK);
  EXPECT_EQ(narrow(e.text), "two\nlines\r\n");
  ASSERT_EQ(read(sim, QX_SIM_BOOK_SIM, 2, &e), S_OK);
  EXPECT_EQ(narrow(e.text), "Caf\xC3\xA9 \"B\"");
  /* a write of the text only keeps the address; a failed file write changes nothing */
  SIMPHONEBOOKENTRY w{};
  w.size = sizeof w;
  // Only the text is marked as given. The address in w is empty, but it must not replace the
  // stored one, nor may the zero types in w replace 1 1.
  w.params = QX_SIM_PARAM_TEXT;
  // Eight bytes are the three letters and the closing zero, at two bytes each.
  memcpy(w.text, u"Bea", 8);
  ASSERT_EQ(write(sim, QX_SIM_BOOK_SIM, 2, &w), S_OK);
  EXPECT_NE(read_file(card.path).find("entry 16 2 \"+49 30\" \"Bea\" 1 1"), std::string::npos) << read_file(card.path);
  // A folder of that name stands in the way of the new file, so the write fails at its first step
  // and the old file stays as it is.
  std::string blocker = card.path + ".new";   /* where the new file is written first */
  mkdir(blocker.c_str(), 0700);
  memcpy(w.text, u"Cy", 6);
  EXPECT_EQ(write(sim, QX_SIM_BOOK_SIM, 2, &w), E_FAIL) << "the file cannot be written";
  rmdir(blocker.c_str());
  // Still "Bea" and not "Cy": the entry in memory must not run ahead of the file.
  ASSERT_EQ(read(sim, QX_SIM_BOOK_SIM, 2, &e), S_OK);
  EXPECT_EQ(narrow(e.text), "Bea");
  // Fills the field to its last character, leaving no room for the closing zero.
  for (int i = 0; i < QX_SIM_TEXT_CHARS; i++) w.text[i] = u'x';
  EXPECT_EQ(write(sim, QX_SIM_BOOK_SIM, 2, &w), E_INVALIDARG) << "a text field without its zero";
  memset(&w, 0, sizeof w);
  w.size = sizeof w;
  w.params = QX_SIM_PARAM_ALL;
  ASSERT_EQ(write(sim, QX_SIM_BOOK_SIM, 2, &w), S_OK) << "empty address and text empty the position";
  EXPECT_EQ(read(sim, QX_SIM_BOOK_SIM, 2, &e), E_FAIL);
  EXPECT_EQ(done(sim), S_OK);
  qx_sim_close();
  EXPECT_EQ(init(0, nullptr, 0, &sim), E_FAIL) << "no card";
}

/* ---- The DialDir class ------------------------------------------------------------------- */

/* Adds a contact to the device's store: its texts at IContact positions 13, 16, 18 and 34
 * (empty: not set); answers its Oid. */
LONG add_contact(const char16_t* p13, const char16_t* p16, const char16_t* p18, const char16_t* name) {
  // Balanced by the CoUninitialize at the end, since the Directory fixture expects the
  // initialisation depth to be back at 0 when it goes.
  EXPECT_EQ(CoInitializeEx(nullptr, 0), S_OK);
  void* app = nullptr;
  EXPECT_EQ(CoCreateInstance(&CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, &IID_IPOutlookApp, &app), S_OK);
  QX_SLOT((IPOutlookApp*)app, QX_APP_LOGON, QxLogon)(app, nullptr);
  void* item = nullptr;
  void* contact = nullptr;
  QX_SLOT((IPOutlookApp*)app, QX_APP_CREATE_ITEM, QxLongToObject)(app, olContactItem, &item);
  QX_SLOT((QxComObject*)item, 0, QxQueryInterface)(item, &IID_IContact, &contact);
  const struct {
    int get;
    const char16_t* text;
  } texts[] = {{13, p13}, {16, p16}, {18, p18}, {34, name}};
  for (const auto& t : texts) {
    // A null text is not put at all, while an empty one is put as an empty string; the second
    // contact uses both.
    if (!t.text) continue;
    BSTR b = SysAllocString(t.text);
    // The put for a text lies 50 positions after its get: the text read at 13 is written at 63,
    // the one at 34 at 84.
    QX_SLOT((IContact*)contact, t.get + 50, QxPutStr)(contact, b);
    SysFreeString(b);
  }
  EXPECT_EQ(QX_SLOT((IContact*)contact, 107, QxMethod)(contact), S_OK);
  LONG oid = 0;
  QX_SLOT((IContact*)contact, 111, QxGetLong)(contact, &oid);
  // Position 2 is Release, as in every COM interface. The three references are given back in the
  // reverse order of getting them, while COM is still initialised.
  for (void* itf : {contact, item, app}) QX_SLOT((QxComObject*)itf, 2, QxRelease)(itf);
  CoUninitialize();
  return oid;
}

/* A script with a DialDir over a store of three contacts and a SIM card in memory. */
struct Directory : Script {
  VmObject* dir;
  LONG ann, bob;
  long com_objects;
  Directory() {
    EXPECT_EQ(qx_poom_store_open(nullptr), 0);
    ann = add_contact(u"030 13", u"0160 16", u"040 18", u"Ann");
    bob = add_contact(u"0913", nullptr, u"", nullptr);
    add_contact(nullptr, nullptr, nullptr, u"No Number");
    // Counted once the contacts are stored and their references released, so that objects held by
    // the store itself are not taken for leaks at the end.
    com_objects = qx_com_live_objects();
    qx_sim_install(QX_SIM_FN_ALL);
    EXPECT_EQ(qx_sim_open(nullptr), 0);
    struct Book {
      DWORD location, total;
    } books[] = {{QX_SIM_BOOK_SIM, 4}, {QX_SIM_BOOK_EMERGENCY, 1}, {QX_SIM_BOOK_FIXED, 2}, {QX_SIM_BOOK_OWN, 1},
                 {QX_SIM_BOOK_EMERGENCY_LAST, 1}, {QX_SIM_BOOK_LAST_DIALED, 1}};
    for (const Book& b : books) EXPECT_EQ(qx_sim_set_book(b.location, b.total), 0);
    // Position 4 is filled before position 2, so a listing in the order of positions cannot be
    // mistaken for one in the order of writing.
    qx_sim_put(QX_SIM_BOOK_SIM, 4, u"+4940", u"Dora", 1, 1);
    qx_sim_put(QX_SIM_BOOK_SIM, 2, u"089", u"Carl", 2, 1);
    qx_sim_put(QX_SIM_BOOK_EMERGENCY, 1, u"112", u"SOS", 0, 0);
    qx_sim_put(QX_SIM_BOOK_OWN, 1, u"0170", u"Me", 0, 0);
    qx_sim_put(QX_SIM_BOOK_EMERGENCY_LAST, 1, u"110", u"", 0, 0);
    qx_sim_put(QX_SIM_BOOK_LAST_DIALED, 1, u"555", u"Last", 0, 0);
    dir = make(PHN_CLASS_DIAL_DIR);
  }
  ~Directory() {
    // The directory has to end first; the counts below are only meaningful once it has let go of
    // its SIM handle and its application.
    call(fnDialDir_DestroyObject, dir);
    EXPECT_EQ(qx_sim_open_handles(), 0) << "every SIM handle closed";
    EXPECT_EQ(qx_com_live_objects(), com_objects) << "the application released";
    EXPECT_EQ(qx_com_init_depth(), 0) << "COM left";
    qx_sim_close();
    qx_sim_install(0);
    qx_poom_store_close();
  }
  /* "kind number name position" of entry i of the last array */
  std::string listed(int32_t i) {
    VmObject* e = element(i);
    // The name may be missing, so it is tested before the conversion; the other text is expected
    // to be set in each listed entry.
    const WCHAR* name = vm_obj_string_value(e, 1);
    return std::to_string(vm_obj_get_int(e, 5)) + " " + narrow(vm_obj_string_value(e, 2)) + " " +
           (name ? narrow(name) : "null") + " " + std::to_string(vm_obj_get_long(e, 6));
  }
  std::string entry_of(int16_t position, int16_t kind) {
    // Boils the outcome down to one text: "result N" for a plain number, "object 0" for no object,
    // "unfilled" for an entry without a number. A full one reads "10 +4940 Dora 1/1 @4", that is
    // kind, number, name, address type and plan, and position.
    call(fnDialDir_GetEntry, dir, {number(position), number(kind)});
    if (result.type != PHN_CLASS_DIAL_DIR_ENTRY) return "result " + std::to_string((int16_t)result.value);
    VmObject* e = taken();
    if (!e) return "object 0";
    const WCHAR* n = vm_obj_string_value(e, 2);
    if (!n) return "unfilled";
    return std::to_string(vm_obj_get_int(e, 5)) + " " + narrow(n) + " " + narrow(vm_obj_string_value(e, 1)) + " " +
           std::to_string(vm_obj_get_int(e, 3)) + "/" + std::to_string(vm_obj_get_int(e, 4)) + " @" +
           std::to_string(vm_obj_get_long(e, 6));
  }
};

TEST(DialDir, ListsContactNumbersThenTheSimBooksInOrder) {
  Directory d;
  ASSERT_EQ(d.call(fnDialDir_CreateObject, d.dir), 1);
  EXPECT_EQ(d.call(fnDialDir_GetEntries, d.dir, {d.reference()}), 1);
  std::string a = std::to_string(d.ann), b = std::to_string(d.bob);
  // A contact gives one entry for each number that is not empty, in the order 16, 18, 13, with its
  // Oid as the position. That makes three for the first contact, one for the second and none for
  // the third. The fixed dialing book is empty and adds nothing, so the six SIM entries bring the
  // total to ten.
  const std::string want[] = {
      "3 0160 16 Ann " + a, "4 040 18 Ann " + a, "2 030 13 Ann " + a, "2 0913  " + b,   /* contacts */
      "11 112 SOS 1", "13 555 Last 1", "14 0170 Me 1", "10 089 Carl 2", "10 +4940 Dora 4", "0 110  1"};
  ASSERT_EQ(d.elements(), (int32_t)std::size(want));
  for (int32_t i = 0; i < d.elements(); i++) EXPECT_EQ(d.listed(i + 1), want[i]) << i;
  EXPECT_EQ(vm_obj_get_int(d.element(8), 3), 2) << "the SIM's address type";
  // Taken after the first listing, which is when the application is already there; a second
  // listing must find and use it again.
  long with_app = qx_com_live_objects();
  EXPECT_EQ(d.call(fnDialDir_GetEntries, d.dir, {d.reference()}), 1);
  EXPECT_EQ(d.elements(), (int32_t)std::size(want));
  EXPECT_EQ(qx_com_live_objects(), with_app) << "one application kept, not one more per call";
}

TEST(DialDir, WithoutSimTheContactsAndMinusSeven) {
  struct Case {
    const char* what;
    unsigned functions;
    bool card;
  } cases[] = {{"no card", QX_SIM_FN_ALL, false},
               {"no SimGetPhonebookStatus", QX_SIM_FN_ALL & ~QX_SIM_FN_STATUS, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Directory d;
    qx_sim_install(c.functions);
    if (!c.card) qx_sim_close();
    ASSERT_EQ(d.call(fnDialDir_CreateObject, d.dir), 1);
    EXPECT_EQ(d.call(fnDialDir_GetEntries, d.dir, {d.reference()}), -7);
    // The contacts are handed over although the result is negative, so a caller can still use the
    // array after -7.
    EXPECT_EQ(d.elements(), 4) << "the contact numbers";
  }
}

TEST(DialDir, GetEntryReadsTheLocationOfItsKind) {
  Directory d;
  d.call(fnDialDir_CreateObject, d.dir);
  // An empty place gives an unfilled entry, and so does position 9 in a book of four. A kind
  // outside 10 to 14 gives no object, and that includes 0, although the listing uses 0 for the
  // last emergency call.
  struct Case {
    int16_t position, kind;
    const char* want;
  } cases[] = {
      {4, 10, "10 +4940 Dora 1/1 @4"}, {1, 11, "11 112 SOS 0/0 @1"}, {1, 13, "13 555 Last 0/0 @1"},
      {1, 14, "14 0170 Me 0/0 @1"},    {1, 12, "unfilled"},          {3, 10, "unfilled"},
      {9, 10, "unfilled"},             {1, 9, "object 0"},           {1, 15, "object 0"},
      {1, 0, "object 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(d.entry_of(c.position, c.kind), c.want) << c.position << "/" << c.kind;
  d.call(fnDialDir_GetEntry, d.dir, {Script::null_number(), Script::number(10)});
  EXPECT_TRUE(d.null && d.result.type == VM_T_INT) << "a null argument: -4 marked null";
  // The position is passed as a long here, where the other calls pass a short integer.
  VmValue long_position{4, VM_VF_LONG, VM_T_LONG};
  d.call(fnDialDir_GetEntry, d.dir, {long_position, Script::number(10)});
  EXPECT_NE(d.taken(), nullptr) << "any numeric value";
  qx_sim_close();
  // A new directory is made once the card is gone, so it cannot start a SIM session. That is
  // reported as -5, unlike an empty place on a card that is there.
  VmObject* nosim = d.make(PHN_CLASS_DIAL_DIR);
  d.call(fnDialDir_CreateObject, nosim);
  EXPECT_EQ(d.call(fnDialDir_GetEntry, nosim, {Script::number(1), Script::number(10)}), -5);
  d.call(fnDialDir_DestroyObject, nosim);
}

TEST(DialDir, UpdateEntryWritesAnExistingPosition) {
  Directory d;
  d.call(fnDialDir_CreateObject, d.dir);
  ASSERT_EQ(d.entry_of(2, 10), "10 089 Carl 2/1 @2");
  d.call(fnDialDir_GetEntry, d.dir, {Script::number(2), Script::number(10)});
  VmObject* carl = d.taken();
  vm_obj_set_string(carl, 1, u"Carla");
  // 300 digits are more than the SIM record can take. The write still succeeds with the first 255,
  // and the address type and plan read before stay 2/1.
  vm_obj_set_string(carl, 2, std::u16string(300, u'7').c_str());
  EXPECT_EQ(d.call(fnDialDir_UpdateEntry, d.dir, {d.object(carl)}), 1);
  EXPECT_EQ(d.entry_of(2, 10), "10 " + std::string(255, '7') + " Carla 2/1 @2") << "texts cut to 255";
  struct Case {
    const char* what;
    int16_t kind;
    int32_t position;
    unsigned functions, failing;
    intptr_t want;
  } cases[] = {
      {"kind 12 writes fixed dialing, where position 2 is empty", 12, 2, QX_SIM_FN_ALL, 0, -4},
      {"a position past the book", 10, 5, QX_SIM_FN_ALL, 0, -4},
      {"a kind that is no SIM book", 3, 2, QX_SIM_FN_ALL, 0, -8},
      {"the write fails", 10, 2, QX_SIM_FN_ALL, QX_SIM_FN_WRITE, -6},
      {"no SimWritePhonebookEntry", 10, 2, QX_SIM_FN_ALL & ~QX_SIM_FN_WRITE, 0, -6},
  };
  for (const Case& c : cases) {
    VmObject* e = d.make(PHN_CLASS_DIAL_DIR_ENTRY);
    vm_obj_set_string(e, 1, u"New");
    vm_obj_set_string(e, 2, u"1");
    // The entry itself names the place to be written: member 5 is the kind and member 6 the
    // position.
    vm_obj_set_int(e, 5, c.kind);
    vm_obj_set_long(e, 6, c.position);
    VmObject* dir = d.make(PHN_CLASS_DIAL_DIR);
    // The functions are set before the constructor and the failure only after it, so the
    // constructor meets the row's set of functions but not its injected failure.
    qx_sim_install(c.functions);
    d.call(fnDialDir_CreateObject, dir);
    qx_sim_fail(c.failing);
    EXPECT_EQ(d.call(fnDialDir_UpdateEntry, dir, {d.object(e)}), c.want) << c.what;
    qx_sim_fail(0);
    d.call(fnDialDir_DestroyObject, dir);
  }
  // The last row left the write function out, so the full set is put back before the card is
  // checked.
  qx_sim_install(QX_SIM_FN_ALL);
  EXPECT_EQ(d.entry_of(2, 10), "10 " + std::string(255, '7') + " Carla 2/1 @2") << "nothing written by the failures";
  EXPECT_EQ(d.entry_of(2, 12), "unfilled");
  d.call(fnDialDir_UpdateEntry, d.dir, {d.object(nullptr)});
  EXPECT_TRUE(d.null) << "a null entry: -4 marked null";
  EXPECT_EQ(d.call(fnDialDir_AddEntry, d.dir), -2);
}

TEST(DialDir, LibraryFunctionsAndNulls) {
  Directory d;
  // The test keeps a load of its own, so the handle stays valid for counting while directories
  // come and go.
  HMODULE module = LoadLibraryW(u"cellcore.dll");
  int loads = qx_module_load_count(module);
  qx_module_fail(u"cellcore.dll", ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(d.call(fnDialDir_CreateObject, d.dir), -3);
  qx_module_fail(u"cellcore.dll", 0);
  qx_sim_install(QX_SIM_FN_ALL & ~QX_SIM_FN_READ);
  EXPECT_EQ(d.call(fnDialDir_CreateObject, d.dir), -5);
  qx_sim_install(QX_SIM_FN_ALL);
  d.call(fnDialDir_CreateObject, nullptr);
  EXPECT_TRUE(d.null && d.result.type == VM_T_INT);
  // Three constructors have failed by now: on the library, on a missing function and on a null
  // object. None may have added to the count.
  EXPECT_EQ(qx_module_load_count(module), loads) << "a failed constructor keeps no load";
  d.call(fnDialDir_GetEntries, nullptr, {d.reference()});
  EXPECT_TRUE(d.null && d.result.type == VM_T_INT);
  EXPECT_EQ(d.call(fnDialDir_CreateObject, d.dir), 1);
  EXPECT_EQ(qx_module_load_count(module), loads + 1);
  d.call(fnDialDir_GetEntries, d.dir, {d.reference()});
  VmObject* dropped = d.make(PHN_CLASS_DIAL_DIR);
  d.call(fnDialDir_CreateObject, dropped);
  d.call(fnDialDir_GetEntries, dropped, {d.reference()});
  // Each of the two directories holds its own SIM handle after its listing.
  EXPECT_EQ(qx_sim_open_handles(), 2);
  // Taken off the script's list before it is released by hand, so the list keeps no pointer to a
  // released object.
  d.objects.pop_back();
  vm_object_release(dropped);
  EXPECT_EQ(qx_sim_open_handles(), 1) << "a directory dropped without DestroyObject ends too";
  d.call(fnDialDir_DestroyObject, d.dir);
  // Back at the starting count, so the dropped directory gave back its load as well as the one
  // that was destroyed.
  EXPECT_EQ(qx_module_load_count(module), loads);
  FreeLibrary(module);
}

}  // namespace
