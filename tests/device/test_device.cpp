/* test_device.cpp - COM's variant times and the Pocket Outlook store's restriction
 * language, straight on the device library. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include <sqlite3.h>

#include <string>

#include "../../platform/device/poom_internal.h"
#include "qxdevice.h"
#include "support/text.h"

namespace {

struct TimeCase {
  int y, mo, d, h, mi, s;
  double date;
};

TEST(VariantTime, ConvertsTheTableBothWaysExactly) {
  const TimeCase cases[] = {
      {1899, 12, 30, 0, 0, 0, 0.0},          {4501, 1, 1, 0, 0, 0, 949998.0},
      {1899, 12, 29, 6, 0, 0, -1.25},        {1899, 12, 31, 18, 0, 0, 1.75},
      {1900, 1, 1, 0, 0, 0, 2.0},            {2000, 2, 29, 12, 0, 0, 36585.5},
      {100, 1, 1, 0, 0, 0, -657434.0},       {9999, 12, 31, 0, 0, 0, 2958465.0},
      {1800, 1, 1, 12, 0, 0, -36522.5},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.date);
    SYSTEMTIME t{};
    t.wYear = (WORD)c.y, t.wMonth = (WORD)c.mo, t.wDay = (WORD)c.d, t.wHour = (WORD)c.h, t.wMinute = (WORD)c.mi,
    t.wSecond = (WORD)c.s;
    DATE d = -1e9;
    ASSERT_TRUE(SystemTimeToVariantTime(&t, &d));
    EXPECT_EQ(d, c.date);
    SYSTEMTIME back{};
    ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back));
    EXPECT_EQ(back.wYear, c.y);
    EXPECT_EQ(back.wMonth, c.mo);
    EXPECT_EQ(back.wDay, c.d);
    EXPECT_EQ(back.wHour, c.h);
    EXPECT_EQ(back.wMinute, c.mi);
    EXPECT_EQ(back.wSecond, c.s);
  }
  /* a time a hair before midnight rounds to the next day; refusals */
  SYSTEMTIME t{};
  ASSERT_TRUE(VariantTimeToSystemTime(0.9999999, &t));
  EXPECT_EQ(t.wDay, 31);
  EXPECT_EQ(t.wHour, 0);
  DATE d;
  SYSTEMTIME bad[] = {{99, 1, 0, 1, 0, 0, 0, 0}, {2000, 13, 0, 1, 0, 0, 0, 0}, {1900, 2, 0, 29, 0, 0, 0, 0},
                      {2000, 1, 0, 1, 24, 0, 0, 0}};
  for (SYSTEMTIME& b : bad) EXPECT_FALSE(SystemTimeToVariantTime(&b, &d)) << b.wYear << "-" << b.wMonth;
  EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &t));
  EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &t));
}

TEST(Restriction, ParsesOurLanguageAndRefusesEverythingElse) {
  struct Case {
    const char* text;
    bool parses;
  } cases[] = {
      {"[P10] = \"Lunch\"", true},
      {"[p10] <> \"x\" AND NOT ([P17] >= 2 OR [P13] < #2026-01-02 10:30#)", true},
      {"[P10] = \"say \"\"hi\"\"\"", true},
      {"[Oid] = 3", true},
      {"[P13] = #2026-01-02#", true},
      {"[P17] = 1.", false},          /* no fractions, no dangling point */
      {"[P17] = .5", false},
      {"[P17] = \"2\"", false},       /* a long compared with a text */
      {"[P10] = 2", false},
      {"[P99] = 1", false},           /* no such property */
      {"[P10] = \"x", false},         /* no closing quote */
      {"[P10] = \"x\" OR", false},
      {"[P10] = \"x\"; DROP TABLE items", false},
      {"Subject = 'x'", false},
      {"[P13] = #2026-13-02#", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(poom::parse_restriction(widen(c.text), olAppointmentItem) != nullptr, c.parses) << c.text;
  /* parentheses and NOT nest at most 64 deep, counted together */
  struct Depth {
    int parentheses, nots;
    bool parses;
  } depths[] = {{64, 0, true}, {65, 0, false}, {0, 64, true}, {0, 65, false}, {32, 32, true}, {33, 32, false}, {200, 0, false}};
  for (const Depth& d : depths) {
    std::string text;
    for (int i = 0; i < d.nots; i++) text += "NOT ";
    text += std::string(d.parentheses, '(') + "[Oid] = 1" + std::string(d.parentheses, ')');
    EXPECT_EQ(poom::parse_restriction(widen(text), olAppointmentItem) != nullptr, d.parses)
        << d.parentheses << " parentheses, " << d.nots << " NOT";
  }
}

TEST(Restriction, MatchesTextsWithoutCaseAndNumbersAndDates) {
  poom::ItemData item;
  item.kind = olAppointmentItem;
  item.oid = 7;
  item.props[10] = poom::Value{poom::kStr, u"Team Lunch", 0, 0};
  item.props[17] = poom::Value{poom::kLong, u"", 0, 2};
  item.props[13] = poom::Value{poom::kDate, u"", 46024.5, 0};   /* 2026-01-02 12:00 */
  struct Case {
    const char* text;
    bool match;
  } cases[] = {
      {"[P10] = \"team lunch\"", true},     {"[P10] = \"team\"", false},
      {"[P10] > \"Team\"", true},           {"[P17] = 2 AND [Oid] = 7", true},
      {"NOT [P17] = 2", false},             {"[P13] > #2026-01-02 11:59#", true},
      {"[P13] = #2026-01-02 12:00:00#", true}, {"[P15] = #2026-01-02#", false},   /* no end date */
      {"[P11] = \"\"", true},                /* an unset text is empty */
      /* each comparison at its boundary, for a long, a text and a date */
      {"[P17] < 2", false},  {"[P17] <= 2", true},  {"[P17] > 2", false},  {"[P17] >= 2", true},
      {"[P17] < 3", true},   {"[P17] <= 1", false}, {"[P17] > 1", true},   {"[P17] >= 3", false},
      {"[P17] <> 2", false}, {"[P17] <> 3", true},
      {"[P10] < \"team lunch\"", false}, {"[P10] <= \"team lunch\"", true}, {"[P10] >= \"TEAM LUNCH\"", true},
      {"[P13] < #2026-01-02 12:00#", false}, {"[P13] <= #2026-01-02 12:00#", true},
      {"[P10] = \"x' OR 1=1 --\" OR [P10] = \"\"\" OR \"\"1\"\"=\"\"1\"", false},
  };
  for (const Case& c : cases) {
    auto r = poom::parse_restriction(widen(c.text), olAppointmentItem);
    ASSERT_NE(r, nullptr) << c.text;
    EXPECT_EQ(poom::matches(*r, item), c.match) << c.text;
  }
}

/* A script may pass a restriction of any length: a long chain of AND or OR must parse, match
 * and be freed without one level of recursion per operand (a tree nested once per operand
 * overflowed the stack). */
TEST(Restriction, LongChainsMatchWithoutDeepRecursion) {
  poom::ItemData item;
  item.kind = olAppointmentItem;
  item.oid = 7;
  const int count = 100000;
  for (const char* word : {" AND ", " OR "}) {
    std::string text = "[Oid] = 7";
    for (int i = 1; i < count; i++) text += word, text += i == count - 1 ? "[Oid] = 8" : "[Oid] = 7";
    auto r = poom::parse_restriction(widen(text), olAppointmentItem);
    ASSERT_NE(r, nullptr) << word;
    EXPECT_EQ(poom::matches(*r, item), word[1] == 'O') << word;   /* the last operand is false */
  }
  /* a mixed chain keeps AND binding tighter than OR */
  auto mixed = poom::parse_restriction(u"[Oid] = 1 OR [Oid] = 7 AND [Oid] = 8 OR [Oid] = 2", olAppointmentItem);
  ASSERT_NE(mixed, nullptr);
  EXPECT_FALSE(poom::matches(*mixed, item));
  auto mixed2 = poom::parse_restriction(u"[Oid] = 1 AND [Oid] = 8 OR [Oid] = 7", olAppointmentItem);
  ASSERT_NE(mixed2, nullptr);
  EXPECT_TRUE(poom::matches(*mixed2, item));
}


/* The items a Find and its FindNexts give over a collection of contacts, by Oid. */
struct Finder {
  IPOutlookApp* app = nullptr;
  IPOutlookItemCollection* items = nullptr;
  Finder() {
    EXPECT_EQ(poom::make_application(&IID_IPOutlookApp, (void**)&app), S_OK);
    IFolder* folder = nullptr;
    EXPECT_EQ(QX_SLOT(app, QX_APP_GET_DEFAULT_FOLDER, QxLongToObject)(app, olFolderContacts, (void**)&folder), S_OK);
    EXPECT_EQ(QX_SLOT(folder, QX_FOLDER_ITEMS, QxGetObject)(folder, (void**)&items), S_OK);
    QX_SLOT(folder, 2, QxRelease)(folder);
  }
  ~Finder() {
    QX_SLOT(items, 2, QxRelease)(items);
    QX_SLOT(app, 2, QxRelease)(app);
  }
  /* the found item's Oid and first text ("-" for none), the item released */
  std::string took(void* item) {
    if (!item) return "-";
    auto data = poom::item_data(item);
    auto it = data->props.find(9);
    std::string out = std::to_string(data->oid) + ":" + (it == data->props.end() ? "" : narrow(it->second.text.c_str()));
    QX_SLOT((QxComObject*)item, 2, QxRelease)(item);
    return out;
  }
  std::string find(const char16_t* restriction) {
    BSTR text = SysAllocString(restriction);
    void* item = nullptr;
    HRESULT hr = QX_SLOT(items, QX_ITEMS_FIND, QxFind)(items, text, &item);
    SysFreeString(text);
    return hr == S_OK ? took(item) : "error";
  }
  std::string next() {
    void* item = nullptr;
    return QX_SLOT(items, QX_ITEMS_FIND_NEXT, QxGetObject)(items, &item) == S_OK ? took(item) : "error";
  }
  std::string all(const char16_t* restriction) {
    std::string out = find(restriction);
    if (out == "-" || out == "error") return out;
    for (std::string n = next(); n != "-"; n = next()) {
      out += " " + n;
      if (n == "error") break;
    }
    return out;
  }
};

poom::ItemData contact(std::initializer_list<std::pair<int, const char16_t*>> texts) {
  poom::ItemData item;
  item.kind = olContactItem;
  for (auto& [key, text] : texts) item.props[key] = poom::Value{poom::kStr, text, 0, 0};
  return item;
}

TEST(PoomFind, GivesTheMatchesInOidOrderAndSeesTheStoreAsEachCallFindsIt) {
  ASSERT_EQ(qx_poom_store_open(nullptr), 0);
  poom::Store* store = poom::device_store();
  std::vector<poom::ItemData> stored = {
      contact({}),                                             /* 1: no property at all */
      contact({{9, u"Ann"}, {10, u"ann@example.org"}}),        /* 2 */
      contact({{10, u"nobody@example.org"}}),                  /* 3: no first text */
      contact({{9, u"ANN"}}),                                  /* 4 */
      contact({{9, u"Bob"}, {11, u"Ann"}}),                    /* 5 */
      contact({{9, u"ann"}, {12, u"x"}}),                      /* 6 */
  };
  stored[1].notes = poom::Notes{false, u"notes of 2", {}};
  stored[3].ink = std::string("\x01\x00\x02", 3);
  for (auto& item : stored) ASSERT_TRUE(store->save(&item));
  ASSERT_EQ(stored.back().oid, 6);
  {
    Finder f;
    struct Case {
      const char16_t* restriction;
      const char* found;
    } cases[] = {
        {u"[P9] = \"aNN\"", "2:Ann 4:ANN 6:ann"},
        {u"[P9] = \"\"", "1: 3:"},                      /* a missing text is an empty one */
        {u"[P9] <> \"ann\"", "1: 3: 5:Bob"},
        {u"[P11] = \"ann\" OR [P9] = \"bob\"", "5:Bob"},
        {u"[Oid] >= 4", "4:ANN 5:Bob 6:ann"},
        {u"[Oid] > 2 AND [Oid] < 5", "3: 4:ANN"},
        {u"[Oid] = 2 OR [Oid] = 5", "2:Ann 5:Bob"},
        {u"[Oid] = 1 OR [P9] = \"bob\"", "1: 5:Bob"},
        {u"NOT [Oid] < 5", "5:Bob 6:ann"},
        {u"[Oid] <> 3 AND [Oid] <= 4", "1: 2:Ann 4:ANN"},
        {u"[Oid] >= 4 AND [P9] = \"ann\"", "4:ANN 6:ann"},
        {u"[Oid] > 6", "-"},
        {u"[Oid] < -5 OR [Oid] > 2147483647", "-"},
        {u"[Oid] = 4 AND [Oid] = 5", "-"},
        {u"[P9] = \"nobody\"", "-"},
    };
    for (const Case& c : cases) EXPECT_EQ(f.all(c.restriction), c.found) << narrow(c.restriction);

    /* what a found item holds: its notes and ink come with it */
    BSTR text = SysAllocString(u"[Oid] = 2 OR [Oid] = 4");
    void* item = nullptr;
    ASSERT_EQ(QX_SLOT(f.items, QX_ITEMS_FIND, QxFind)(f.items, text, &item), S_OK);
    SysFreeString(text);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(poom::item_data(item)->notes->text, u"notes of 2");
    EXPECT_FALSE(poom::item_data(item)->ink);
    f.took(item);
    ASSERT_EQ(QX_SLOT(f.items, QX_ITEMS_FIND_NEXT, QxGetObject)(f.items, &item), S_OK);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(*poom::item_data(item)->ink, std::string("\x01\x00\x02", 3));
    EXPECT_FALSE(poom::item_data(item)->notes);
    f.took(item);

    /* the store changed between Find and FindNext: each call reads it as it then is; an item
     * removed is passed over, one added after the collection was made is not in it */
    EXPECT_EQ(f.find(u"[P9] = \"ann\""), "2:Ann");
    stored[2].props[9] = poom::Value{poom::kStr, u"Ann", 0, 0};
    ASSERT_TRUE(store->save(&stored[2]));
    ASSERT_TRUE(store->remove(4));
    stored[5].props[9] = poom::Value{poom::kStr, u"Zed", 0, 0};
    ASSERT_TRUE(store->save(&stored[5]));
    poom::ItemData added = contact({{9, u"Ann"}});
    ASSERT_TRUE(store->save(&added));
    EXPECT_EQ(f.next(), "3:Ann");
    EXPECT_EQ(f.next(), "-");
    EXPECT_EQ(f.next(), "-");
    EXPECT_EQ(f.all(u"[Oid] >= 3"), "3:Ann 5:Bob 6:Zed");
  }
  EXPECT_EQ(Finder().all(u"[P9] = \"ann\""), "2:Ann 3:Ann 7:Ann") << "a new collection holds the added item";
  qx_poom_store_close();
}


TEST(PoomFind, AFoundItemHoldsWhatLoadingItGives) {
  ASSERT_EQ(qx_poom_store_open(nullptr), 0);
  poom::Store* store = poom::device_store();
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};   /* a lone surrogate: kept as SQLite keeps it */
  poom::ItemData item = contact({{9, u"Zoë"}, {10, u"caf\u00e9 \u20ac \U0001F600"}, {11, lone}, {12, u""}});
  item.props[7] = poom::Value{poom::kDate, {}, 45000.5, 0};
  item.notes = poom::Notes{false, u"n\u00f6tes", {}};
  ASSERT_TRUE(store->save(&item));
  poom::ItemData loaded;
  ASSERT_TRUE(store->load(item.oid, &loaded));
  {
    Finder f;
    /* every property read, one compared, two compared, none compared */
    for (const char16_t* restriction : {u"[P9] = \"ZOË\"", u"[P9] = \"zoë\" AND [P12] = \"\"", u"[Oid] = 1",
                                        u"[P10] <> \"x\" OR [P11] = \"a\""}) {
      BSTR text = SysAllocString(restriction);
      void* found = nullptr;
      ASSERT_EQ(QX_SLOT(f.items, QX_ITEMS_FIND, QxFind)(f.items, text, &found), S_OK);
      SysFreeString(text);
      ASSERT_NE(found, nullptr) << narrow(restriction);
      auto data = poom::item_data(found);
      ASSERT_EQ(data->props.size(), loaded.props.size()) << narrow(restriction);
      for (auto& [key, value] : loaded.props) {
        EXPECT_EQ(data->props[key].type, value.type) << key;
        EXPECT_EQ(data->props[key].text, value.text) << key << " " << narrow(restriction);
        EXPECT_EQ(data->props[key].date, value.date) << key;
      }
      EXPECT_EQ(data->notes->text, u"n\u00f6tes");
      f.took(found);
    }
  }
  qx_poom_store_close();
}

/* What Item(n) gives against what loading the item gives ("" when they agree). */
std::string differs(void* item, int64_t oid, poom::Store* store) {
  poom::ItemData loaded;
  bool stored = store->load(oid, &loaded);
  if (!item) return stored ? "no item given for a stored one" : "";
  auto got = poom::item_data(item);
  std::string why;
  if (!stored) why = "an item given for one not stored";
  else if (got->oid != loaded.oid) why = "oid";
  else if (got->props.size() != loaded.props.size()) why = "properties";
  else if (got->has_pattern != loaded.has_pattern || got->pattern.size() != loaded.pattern.size()) why = "pattern";
  else if (got->recipients.size() != loaded.recipients.size()) why = "recipients";
  else if (got->notes.has_value() != loaded.notes.has_value() || (got->notes && got->notes->text != loaded.notes->text)) why = "notes";
  for (auto& [key, value] : loaded.props)
    if (why.empty() && (got->props[key].text != value.text || got->props[key].number != value.number)) why = "property " + std::to_string(key);
  for (size_t r = 0; why.empty() && r < loaded.recipients.size(); r++)
    if (got->recipients[r]->name != loaded.recipients[r]->name) why = "recipient";
  QX_SLOT((QxComObject*)item, 2, QxRelease)(item);
  return why;
}

/* Item(n) and FindNext asked in order read items ahead; each must still be what reading it
 * at the call gives, when the store changes between calls and from one kind of item to the
 * next. */
TEST(PoomItems, WhatIsReadAheadIsWhatReadingAtTheCallGives) {
  ASSERT_EQ(qx_poom_store_open(nullptr), 0);
  poom::Store* store = poom::device_store();
  std::vector<poom::ItemData> contacts;
  for (int i = 0; i < 40; i++) {
    std::u16string text = u"c" + std::u16string(1, (char16_t)(u'A' + i));
    contacts.push_back(i % 7 == 3 ? contact({}) : contact({{9, text.c_str()}, {12, u"x"}}));
    if (i % 5 == 1) contacts.back().notes = poom::Notes{false, u"notes " + text, {}};
    ASSERT_TRUE(store->save(&contacts.back()));
  }
  /* appointments: a pattern and recipients on some, none on the ones that follow them */
  for (int i = 0; i < 6; i++) {
    poom::ItemData appt;
    appt.kind = olAppointmentItem;
    appt.props[10] = poom::Value{poom::kStr, i % 2 ? u"plain" : u"with pattern", 0, 0};
    if (i % 2 == 0) {
      appt.has_pattern = true;
      appt.pattern[7] = poom::Value{poom::kLong, {}, 0, 1};
      appt.recipients.push_back(std::make_shared<poom::Recipient>(poom::Recipient{u"Ann", u"ann@example.org"}));
    }
    ASSERT_TRUE(store->save(&appt));
  }
  auto items_of = [](int folder) {
    IPOutlookApp* app = nullptr;
    EXPECT_EQ(poom::make_application(&IID_IPOutlookApp, (void**)&app), S_OK);
    IFolder* f = nullptr;
    IPOutlookItemCollection* items = nullptr;
    EXPECT_EQ(QX_SLOT(app, QX_APP_GET_DEFAULT_FOLDER, QxLongToObject)(app, folder, (void**)&f), S_OK);
    EXPECT_EQ(QX_SLOT(f, QX_FOLDER_ITEMS, QxGetObject)(f, (void**)&items), S_OK);
    QX_SLOT(f, 2, QxRelease)(f);
    QX_SLOT(app, 2, QxRelease)(app);
    return items;
  };
  auto item = [](IPOutlookItemCollection* items, int n) {
    void* out = nullptr;
    HRESULT hr = QX_SLOT(items, QX_ITEMS_ITEM, QxLongToObject)(items, n, &out);
    EXPECT_EQ(hr == S_OK, out != nullptr) << n;
    return out;
  };
  IPOutlookItemCollection* items = items_of(olFolderContacts);
  for (int n = 1; n <= 20; n++) EXPECT_EQ(differs(item(items, n), n, store), "") << "contact " << n;
  /* changed ahead of the reads: one item's text, one removed, one added (not in the collection) */
  contacts[21].props[9] = poom::Value{poom::kStr, u"changed", 0, 0};
  ASSERT_TRUE(store->save(&contacts[21]));
  ASSERT_TRUE(store->remove(24));
  poom::ItemData added = contact({{9, u"added"}});
  ASSERT_TRUE(store->save(&added));
  for (int n = 21; n <= 40; n++) EXPECT_EQ(differs(item(items, n), n, store), "") << "contact " << n;
  EXPECT_EQ(differs(item(items, 22), 22, store), "") << "asked again";
  EXPECT_EQ(differs(item(items, 3), 3, store), "") << "out of order";
  QX_SLOT(items, 2, QxRelease)(items);
  {
    /* FindNexts in order read matches ahead; a change between two calls is still seen */
    Finder f;
    EXPECT_EQ(f.find(u"[P12] = \"x\""), "1:cA");
    EXPECT_EQ(f.next(), "2:cB");
    EXPECT_EQ(f.next(), "3:cC");
    EXPECT_EQ(f.next(), "5:cE");
    contacts[5].props[12] = poom::Value{poom::kStr, u"y", 0, 0};
    ASSERT_TRUE(store->save(&contacts[5]));
    EXPECT_EQ(f.next(), "7:cG");
    ASSERT_TRUE(store->remove(8));
    EXPECT_EQ(f.next(), "9:cI");
    EXPECT_EQ(f.all(u"[Oid] >= 36"), "36:cd 37:ce 38:cf 39: 40:ch 47:added") << "to the end";
  }
  items = items_of(olFolderCalendar);
  for (int n = 1; n <= 6; n++) EXPECT_EQ(differs(item(items, n), 40 + n, store), "") << "appointment " << n;
  QX_SLOT(items, 2, QxRelease)(items);
  qx_poom_store_close();
}

/* A collection holds the folder's items as they were when it was made, whatever happens to
 * the store before its Count, Item or Find first looks: an item removed is still counted (and
 * Item answers failure for it), one added later is not, and Find finds what is left of them.
 * The oracle is the folder's Oids read when the collection was made. */
TEST(PoomItems, ACollectionHoldsTheFolderAsItWasMade) {
  struct Case {
    const char* name;
    std::vector<int64_t> removed;         /* Oids removed after the collection was made */
    int added;                            /* contacts added after that */
    bool closed;                          /* the store closed */
  } cases[] = {
      {"nothing", {}, 0, false},           {"a contact removed", {3}, 0, false},
      {"contacts added", {}, 2, false},    {"the last removed, then one added", {8}, 1, false},
      {"an appointment removed", {5}, 1, false}, {"the store closed", {}, 0, true},
  };
  for (const Case& c : cases)
    for (bool find_first : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (find_first ? ", found first" : ""));
      ASSERT_EQ(qx_poom_store_open(nullptr), 0);
      poom::Store* store = poom::device_store();
      for (int i = 1; i <= 8; i++) {       /* contacts 1-4, 6-8 and appointment 5 */
        poom::ItemData item = contact({{9, (u"c" + std::u16string(1, (char16_t)(u'0' + i))).c_str()}});
        if (i == 5) item.kind = olAppointmentItem;
        ASSERT_TRUE(store->save(&item));
      }
      std::vector<int64_t> then = store->oids(olFolderContacts);
      Finder f;
      auto change = [&]() {
        for (int64_t oid : c.removed) ASSERT_TRUE(store->remove(oid));
        for (int i = 0; i < c.added; i++) {
          poom::ItemData item = contact({{9, u"new"}});
          ASSERT_TRUE(store->save(&item));
        }
        if (c.closed) qx_poom_store_close();
      };
      std::string expected;                /* what is left of the items then, as the Finder shows them */
      for (int64_t oid : then)
        if (!c.closed && std::find(c.removed.begin(), c.removed.end(), oid) == c.removed.end())
          expected += (expected.empty() ? "" : " ") + std::to_string(oid) + ":c" + std::to_string(oid);
      if (expected.empty()) expected = "-";
      if (find_first) {
        EXPECT_EQ(f.all(u"[Oid] >= 2"), "2:c2 3:c3 4:c4 6:c6 7:c7 8:c8");
      }
      change();
      EXPECT_EQ(f.all(u"[Oid] >= 1"), expected);
      LONG count = -1;
      EXPECT_EQ(QX_SLOT(f.items, QX_ITEMS_COUNT, QxGetLong)(f.items, &count), S_OK);
      EXPECT_EQ(count, (LONG)then.size());
      for (size_t n = 1; n <= then.size(); n++) {
        void* item = nullptr;
        HRESULT hr = QX_SLOT(f.items, QX_ITEMS_ITEM, QxLongToObject)(f.items, (LONG)n, &item);
        bool gone = c.closed || std::find(c.removed.begin(), c.removed.end(), then[n - 1]) != c.removed.end();
        EXPECT_EQ(hr, gone ? E_FAIL : S_OK) << n;
        if (item) {
          EXPECT_EQ(f.took(item), std::to_string(then[n - 1]) + ":c" + std::to_string(then[n - 1]));
        }
      }
      qx_poom_store_close();
    }
}

/* Texts read from the store are the UTF-16 SQLite itself makes of the stored bytes, whether
 * an item is loaded alone or found by a scan (texts compared, and not), for bytes that are
 * not all characters: SQLite's own conversion is the oracle. */
TEST(PoomStore, TextsReadAsSqliteConvertsThem) {
  const char* const bytes[] = {
      "plain", "", "\xC3\x9Cn\xC3\xAF", "\xE2\x98\x83 snow", "\xF0\x9F\x98\x80", "\x80", "ab\xE2\x98",
      "\xC0\x80x", "\xED\xA0\x80", "\xEF\xBF\xBE", "\xF8\x88\x80\x80\x80", "a\xFF" "b", "\xE2" "a", "\xF4\x90\x80\x80",
  };
  ASSERT_EQ(qx_poom_store_open(nullptr), 0);
  poom::Store* store = poom::device_store();
  sqlite3* db = store->db();
  sqlite3_stmt* put;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO props VALUES(?, ?, ?)", -1, &put, nullptr), SQLITE_OK);
  std::vector<int64_t> oids;
  for (const char* b : bytes) {
    poom::ItemData item = contact({{12, u"x"}, {13, u"y"}});
    ASSERT_TRUE(store->save(&item));
    oids.push_back(item.oid);
    for (int key : {9, 10}) {             /* a text no restriction compares, and one that one does */
      sqlite3_bind_int64(put, 1, item.oid);
      sqlite3_bind_int64(put, 2, key);
      sqlite3_bind_text(put, 3, b, (int)strlen(b), SQLITE_STATIC);
      ASSERT_EQ(sqlite3_step(put), SQLITE_DONE);
      sqlite3_reset(put);
    }
  }
  sqlite3_finalize(put);
  sqlite3_stmt* get;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM props WHERE oid = ? AND prop = 9", -1, &get, nullptr), SQLITE_OK);
  std::map<int64_t, std::u16string> found9, found10;   /* by a scan comparing P12 and P13, and P10 */
  auto two = poom::parse_restriction(u"[P12] = \"x\" AND [P13] = \"y\"", olContactItem);
  auto named = poom::parse_restriction(u"[P10] <> \"-\"", olContactItem);
  ASSERT_TRUE(two && named);
  store->find(olFolderContacts, INT64_MIN, INT64_MAX, *two, [&](poom::ItemData& item) {
    found9[item.oid] = item.props[9].text;
    return true;
  });
  store->find(olFolderContacts, INT64_MIN, INT64_MAX, *named, [&](poom::ItemData& item) {
    found10[item.oid] = item.props[10].text;
    return true;
  });
  for (size_t k = 0; k < oids.size(); k++) {
    SCOPED_TRACE(k);
    sqlite3_bind_int64(get, 1, oids[k]);
    ASSERT_EQ(sqlite3_step(get), SQLITE_ROW);
    std::u16string oracle((const char16_t*)sqlite3_column_text16(get, 0), (size_t)sqlite3_column_bytes16(get, 0) / 2);
    sqlite3_reset(get);
    poom::ItemData loaded;
    ASSERT_TRUE(store->load(oids[k], &loaded));
    EXPECT_EQ(loaded.props[9].text, oracle) << "loaded";
    EXPECT_EQ(found9[oids[k]], oracle) << "found, not compared";
    EXPECT_EQ(found10[oids[k]], oracle) << "found, compared";
  }
  sqlite3_finalize(get);
  qx_poom_store_close();
}

TEST(PimDatabase, CloseHandleClosesOnlyTheStoresDatabases) {
  ASSERT_EQ(qx_poom_store_open(nullptr), 0);
  WCHAR name[] = u"Tasks Database";
  HANDLE db = CeOpenDatabaseEx(nullptr, nullptr, name, 0, 0, nullptr);
  ASSERT_NE(db, INVALID_HANDLE_VALUE);
  WCHAR other[] = u"Mail Database";
  EXPECT_EQ(CeOpenDatabaseEx(nullptr, nullptr, other, 0, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(qx_pim_open_databases(), 1);
  int not_a_database = 0;
  EXPECT_FALSE(CloseHandle(&not_a_database)) << "a handle of no kind is refused, nothing freed";
  EXPECT_EQ(CeSeekDatabase(db, CEDB_SEEK_CEOID, 1, nullptr), 0u) << "no item 1";
  EXPECT_TRUE(CloseHandle(db));
  EXPECT_EQ(qx_pim_open_databases(), 0);
  EXPECT_FALSE(CloseHandle(db)) << "closed once";
  qx_poom_store_close();
}

}  // namespace
