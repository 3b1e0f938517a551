/* test_datastream.cpp - saved data streams: a byte-exact golden spelled out field by field
 * (text, number, date and long over three rows, an empty text beside a null, and its
 * full-state variant), read back into a fresh control; descriptors that match by type but
 * not by name, and ones that do not; a stream of the other byte order; originals and
 * retrieval arguments; streams cut at every offset. */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "data/data.h"
#include "expr/expr.h"
#include "store/store.h"
#include "support/controls.h"
#include "support/text.h"
#include "support/trickle.h"
#include "syntax/syntax.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char16_t* const kDefinition =
    u"release 9;\n"
    u"table(column=(type=char(10) name=name dbname=\"name\")\n"
    u" column=(type=number name=amount dbname=\"amount\")\n"
    u" column=(type=date name=day dbname=\"day\")\n"
    u" column=(type=long name=count dbname=\"count\")\n"
    u" retrieve=\"select name, amount, day, count from t\" update=\"t\")\n";

/* ---- Golden bytes, field by field, in either byte order ----------------------------------- */

struct Golden {
  bool big = false;                       /* the other byte order */
  Bytes b;
  void put(uint64_t v, int width) {
    for (int i = 0; i < width; i++) {
      int shift = big ? 8 * (width - 1 - i) : 8 * i;
      b.push_back((uint8_t)(v >> shift));
    }
  }
  void u32(uint32_t v) { put(v, 4); }
  void u16(uint16_t v) { put(v, 2); }
  void raw(std::initializer_list<uint8_t> bytes) { b.insert(b.end(), bytes); }
  /* texts stay little endian in every order */
  void text(std::u16string_view t) {
    u32((uint32_t)(t.size() + 1) * 2);
    for (char16_t c : t) raw({(uint8_t)c, (uint8_t)(c >> 8)});
    raw({0, 0});
  }
  void number(double d) {
    uint64_t bits;
    memcpy(&bits, &d, 8);
    u32(8);
    put(bits, 8);
  }
  void date(int year, int month, int day) {
    u32(12);
    put(0, 4);                            /* microseconds */
    put((uint16_t)(year - 1900), 2);
    raw({(uint8_t)(month - 1), (uint8_t)day, 255, 0, 0, 0});
  }
  void long_value(int32_t v) {
    u32(4);
    put((uint32_t)v, 4);
  }
  void null() { u32(0xFFFFFFFF); }
  void header(int arguments, uint32_t columns) {
    raw({'D', 'A', 'T', '0', '9', '0', (uint8_t)(big ? 1 : 0), (uint8_t)arguments});
    u32(columns);
  }
  void descriptor(std::u16string_view name, uint32_t length, uint8_t type, uint8_t decimals) {
    Bytes field(528, 0);
    for (size_t i = 0; i < name.size(); i++) field[2 * i] = (uint8_t)name[i];
    b.insert(b.end(), field.begin(), field.end());
    u32(length);
    raw({type, decimals, decimals, 0});
  }
  void descriptors(std::u16string_view first = u"name", uint32_t text_length = 11) {
    descriptor(u"", 28, 16, 0);
    descriptor(first, text_length, 1, 0);
    descriptor(u"amount", 8, 2, 0);
    descriptor(u"day", 12, 4, 0);
    descriptor(u"count", 4, 12, 0);
  }
  void row_header(uint16_t status, uint32_t id, uint32_t origin, uint32_t changes, uint32_t owner) {
    u16(status);
    u32(id);
    u32(origin);
    u32(changes);
    u32(owner);
  }
  uint32_t third_id = 3;                  /* the third row's id in a full state */
  /* The three rows: "ab" 1.5 2024-03-01 7; "" null null -1; null 2.25 1999-12-31 null. */
  void rows(bool full_state) {
    u32(3);
    if (full_state) row_header(0, 1, 1, 4, 0);
    null();
    text(u"ab"), number(1.5), date(2024, 3, 1), long_value(7);
    if (full_state) row_header(0, 2, 2, 4, 0);
    null();
    text(u""), null(), null(), long_value(-1);
    if (full_state) row_header(0x8000 | 0x4000, third_id, 3, 4, 0);
    null();
    null(), number(2.25), date(1999, 12, 31), null();
  }
};

Bytes golden(bool full_state, bool big = false, uint32_t third_id = 3) {
  Golden g;
  g.big = big;
  g.third_id = third_id;
  g.header(0, 5);
  g.descriptors();
  g.rows(full_state);
  return g.b;
}

/* ---- Controls and streams ------------------------------------------------------------------ */

GFControl* compile(const char16_t* text = kDefinition) { return compile_checked(text); }

/* One decimal(2) column, and a stream of one row holding a decimal record as given. */
const char16_t* const priced_definition =
    u"release 9;\ntable(column=(type=decimal(2) name=price dbname=\"price\")\n"
    u" retrieve=\"select price from t\")\n";

Bytes decimal_stream(GFControl* priced, bool big, uint8_t scale, uint8_t sign, uint32_t high, uint64_t low) {
  Golden g;
  g.big = big;
  g.header(0, 2);
  g.descriptor(u"", 28, 16, 0);
  g.descriptor(u"price", (uint32_t)priced->table->columns[1].length, 10, 2);
  g.u32(1);
  g.null();
  g.u32(16);
  g.put(0, 2);
  g.raw({scale, sign});
  g.put(high, 4);
  g.put(low, 8);
  return g.b;
}

/* The three golden rows stored into a control (the third marked new and modified). */
void fill(GFControl* control) {
  double amounts[] = {1.5, 2.25};
  GFDateTime days[] = {date_of(2024, 3, 1), date_of(1999, 12, 31)};
  int32_t counts[] = {7, -1};
  ASSERT_EQ(gfRowStoreCopy(control, 0, 1, u"ab"), 0);
  ASSERT_EQ(gfRowStoreCopy(control, 0, 2, &amounts[0]), 0);
  ASSERT_EQ(gfRowStoreCopy(control, 0, 3, &days[0]), 0);
  ASSERT_EQ(gfRowStoreCopy(control, 0, 4, &counts[0]), 0);
  ASSERT_EQ(gfRowStoreCopy(control, 1, 1, u""), 0);
  ASSERT_EQ(gfRowStoreCopy(control, 1, 2, nullptr), 0);
  ASSERT_EQ(gfRowStoreCopy(control, 1, 3, nullptr), 0);
  ASSERT_EQ(gfRowStoreCopy(control, 1, 4, &counts[1]), 0);
  ASSERT_EQ(gfRowStoreCopy(control, 2, 1, nullptr), 0);
  ASSERT_EQ(gfRowStoreCopy(control, 2, 2, &amounts[1]), 0);
  ASSERT_EQ(gfRowStoreCopy(control, 2, 3, &days[1]), 0);
  ASSERT_EQ(gfRowStoreCopy(control, 2, 4, nullptr), 0);
  control->table->buffers[GF_PRIMARY].rows[2]->header.status = 0x8000 | 0x4000;
}

/* A memory root that the test releases. */
struct Root {
  IStorage* root = nullptr;
  Root() { EXPECT_EQ(SXStgCreateMemory(nullptr, 0, 0, &root), S_OK); }
  ~Root() { root->lpVtbl->Release(root); }
  IStream* create(const char16_t* name) {
    IStream* stream = nullptr;
    EXPECT_EQ(root->lpVtbl->CreateStream(root, name, 0x1012, 0, 0, &stream), S_OK);
    return stream;
  }
  /* A stream holding the bytes, opened for reading. */
  IStream* holding(const Bytes& bytes) {
    IStream* stream = create(u"in");
    ULONG written = 0;
    if (!bytes.empty()) stream->lpVtbl->Write(stream, bytes.data(), (ULONG)bytes.size(), &written);
    return stream;
  }
};

Bytes bytes_of(IStream* stream) {
  STATSTG description;
  stream->lpVtbl->Stat(stream, &description, STATFLAG_NONAME);
  Bytes out(description.cbSize.LowPart);
  ULONG read = 0;
  if (!out.empty()) stream->lpVtbl->Read(stream, out.data(), (ULONG)out.size(), &read);
  return out;
}

/* The primary buffer written as a data stream. */
Bytes written(GFControl* control, int kind = GF_PRIMARY) {
  Root r;
  IStream* stream = r.create(u"data");
  GFRowBuffer* b = &control->table->buffers[kind];
  EXPECT_EQ(gfWriteDataStream(stream, nullptr, control, b->rows, b->count, nullptr, kind), 0);
  Bytes out = bytes_of(stream);
  stream->lpVtbl->Release(stream);
  return out;
}

/* Reads bytes into the control's buffer kind; the reader's answer. */
int read_into(GFControl* control, const Bytes& bytes, int kind = GF_PRIMARY) {
  Root r;
  IStream* stream = r.holding(bytes);
  int answer = gfReadDataStream(stream, control, nullptr, nullptr, kind);
  stream->lpVtbl->Release(stream);
  return answer;
}

int read_trickling(GFControl* control, const Bytes& bytes) {
  TrickleStream stream(bytes.data(), bytes.size());
  return gfReadDataStream(stream.stream(), control, nullptr, nullptr, GF_PRIMARY);
}

/* A row of the buffer as text: each column's value, "-" for null. */
std::string row_text(GFControl* control, int kind, int32_t row) {
  GFTable* t = control->table;
  GFRow* r = t->buffers[kind].rows[row];
  std::string out;
  for (int j = 1; j < t->column_count; j++) {
    void* v = gfItemGet(control->heap, t, j, &r->slots[j]);
    if (j > 1) out += "|";
    if (!v) out += "-";
    else if (t->columns[j].type == GF_TYPE_CHAR) out += "'" + narrow((const char16_t*)v) + "'";
    else if (t->columns[j].type == GF_TYPE_NUMBER) out += std::to_string(*(double*)v);
    else if (t->columns[j].type == GF_TYPE_LONG) out += std::to_string(*(int32_t*)v);
    else if (t->columns[j].type == GF_TYPE_DATE) {
      auto* d = (GFDateTime*)v;
      out += std::to_string(d->year + 1900) + "-" + std::to_string(d->month + 1) + "-" +
             std::to_string(d->day);
    }
    gfItemRelease(control->heap, t, j, &r->slots[j], v);
  }
  return out;
}

const char* const kRows[] = {"'ab'|1.500000|2024-3-1|7", "''|-|-|-1", "-|2.250000|1999-12-31|-"};

/* ---- Tests --------------------------------------------------------------------------------- */

TEST(DataStream, WritesTheGoldenAndReadsItBack) {
  GFControl* source = compile();
  fill(source);
  EXPECT_EQ(written(source), golden(false));

  GFControl* target = compile();
  ASSERT_EQ(read_into(target, golden(false)), 0);
  ASSERT_EQ(target->table->buffers[GF_PRIMARY].count, 3);
  for (int r = 0; r < 3; r++) {
    EXPECT_EQ(row_text(target, GF_PRIMARY, r), kRows[r]);
    const GFRowHeader& h = target->table->buffers[GF_PRIMARY].rows[r]->header;
    /* a plain load: status 0, ids 0, change count 0, owner index 1 */
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.row_id, 0u);
    EXPECT_EQ(h.origin_row_id, 0u);
    EXPECT_EQ(h.change_count, 0);
    EXPECT_EQ(h.owner, 1);
  }
  gfFreeControl(source);
  gfFreeControl(target);
}

TEST(DataStream, FullStateCarriesRowHeaders) {
  GFControl* source = compile();
  fill(source);
  gfStoreStateOf(source)->flags |= GF_SS_FULL_STATE;
  EXPECT_EQ(written(source), golden(true));

  GFControl* target = compile();
  gfStoreStateOf(target)->flags |= GF_SS_FULL_STATE;
  ASSERT_EQ(read_into(target, golden(true)), 0);
  ASSERT_EQ(target->table->buffers[GF_PRIMARY].count, 3);
  const GFRowHeader& third = target->table->buffers[GF_PRIMARY].rows[2]->header;
  EXPECT_EQ(third.status, 0x8000 | 0x4000);
  EXPECT_EQ(third.row_id, 3u);
  EXPECT_EQ(third.origin_row_id, 3u);
  EXPECT_EQ(third.change_count, 4);
  EXPECT_EQ(row_text(target, GF_PRIMARY, 2), kRows[2]);
  EXPECT_GE(target->table->last_row_id, 3);   /* new rows do not take a loaded id */
  gfFreeControl(source);
  gfFreeControl(target);
}

/* New rows count their ids on from the highest id loaded: an id past what the counter holds
 * is refused, and a counter at its end makes no more rows (it used to overflow). */
TEST(DataStream, RowIdsStayWithinTheCounter) {
  for (uint32_t id : {0x80000000u, 0xFFFFFFFFu}) {
    GFControl* target = compile();
    gfStoreStateOf(target)->flags |= GF_SS_FULL_STATE;
    EXPECT_EQ(read_into(target, golden(true, false, id)), -8) << id;
    EXPECT_GE(target->table->last_row_id, 0) << id;
    gfFreeControl(target);
  }
  GFControl* target = compile();
  gfStoreStateOf(target)->flags |= GF_SS_FULL_STATE;
  ASSERT_EQ(read_into(target, golden(true, false, 0x7FFFFFFE)), 0);
  GFRow* last = gfNewRow(target->heap, target->table);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->header.row_id, 0x7FFFFFFFu);
  EXPECT_EQ(gfNewRow(target->heap, target->table), nullptr);
  vm_mem_free(target->heap, last);
  gfFreeControl(target);
}

/* Change counters loaded at their end wrap at the next store (they are only compared for
 * equality); they used to overflow. */
TEST(DataStream, ChangeCountersWrapAtTheirEnd) {
  GFControl* control = compile();
  fill(control);
  GFIdentityTable* identity = gfIdentityTableOf(control, 1);
  ASSERT_NE(identity, nullptr);
  GFRow* row = control->table->buffers[GF_PRIMARY].rows[0];
  row->header.owner = 0;
  for (uint32_t at : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
    row->header.change_count = at;
    identity->entries[0].counter = at;
    gfRowCountStore(control, row);
    EXPECT_EQ(row->header.change_count, at + 1u);
    EXPECT_EQ(identity->entries[0].counter, at + 1u);
  }
  gfFreeControl(control);
}

TEST(DataStream, DescriptorsMatchByTypeLengthAndDecimals) {
  struct Case {
    const char* what;
    std::u16string name;
    uint32_t length;
    int answer;
  } cases[] = {
      {"another name, typed alike", u"label", 11, 0},
      {"another length", u"name", 13, -8},
  };
  for (const Case& c : cases) {
    Golden g;
    g.header(0, 5);
    g.descriptors(c.name, c.length);
    g.rows(false);
    GFControl* target = compile();
    EXPECT_EQ(read_into(target, g.b), c.answer) << c.what;
    EXPECT_EQ(target->table->buffers[GF_PRIMARY].count, c.answer == 0 ? 3 : 0) << c.what;
    gfFreeControl(target);
  }
  /* another column count */
  Golden g;
  g.header(0, 4);
  GFControl* target = compile();
  EXPECT_EQ(read_into(target, g.b), -8);
  gfFreeControl(target);
}

TEST(DataStream, OtherByteOrderConvertsNumbersAndDatesNotTexts) {
  GFControl* target = compile();
  ASSERT_EQ(read_into(target, golden(false, true)), 0);
  ASSERT_EQ(target->table->buffers[GF_PRIMARY].count, 3);
  for (int r = 0; r < 3; r++) EXPECT_EQ(row_text(target, GF_PRIMARY, r), kRows[r]);
  gfFreeControl(target);

  /* a decimal turns around its reserved word and both halves of its magnitude */
  GFControl* decimals = compile(priced_definition);
  ASSERT_EQ(read_into(decimals, decimal_stream(decimals, true, 2, 0x80, 1, 12345)), 0);
  GFRow* row = decimals->table->buffers[GF_PRIMARY].rows[0];
  auto* d = (VmDecimal*)gfItemGet(decimals->heap, decimals->table, 1, &row->slots[1]);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->scale, 2);
  EXPECT_EQ(d->sign, 0x80);
  EXPECT_EQ(d->hi, 1u);
  EXPECT_EQ(d->lo, 12345u);
  gfFreeControl(decimals);
}

TEST(DataStream, DeleteAndFilterStreamsHaveNoDescriptorsNorArguments) {
  GFControl* source = compile();
  fill(source);
  GFTable* t = source->table;
  /* the rows as a delete-buffer stream: header, count, rows */
  GFRowBuffer primary = t->buffers[GF_PRIMARY];
  Root r;
  IStream* stream = r.create(u"data_deleted");
  ASSERT_EQ(gfWriteDataStream(stream, nullptr, source, primary.rows, primary.count, nullptr, GF_DELETE), 0);
  Golden g;
  g.header(0, 5);
  g.rows(false);
  EXPECT_EQ(bytes_of(stream), g.b);
  stream->lpVtbl->Release(stream);

  GFControl* target = compile();
  ASSERT_EQ(read_into(target, g.b, GF_DELETE), 0);
  EXPECT_EQ(target->table->buffers[GF_DELETE].count, 3);
  EXPECT_EQ(target->table->buffers[GF_PRIMARY].count, 0);
  EXPECT_EQ(row_text(target, GF_DELETE, 1), kRows[1]);
  gfFreeControl(source);
  gfFreeControl(target);
}

TEST(DataStream, ZeroRowsLeaveTheBufferAsItWas) {
  GFControl* empty = compile();
  Bytes none = written(empty);
  EXPECT_EQ(none.size(), 12u + 5 * 536 + 4);
  GFControl* target = compile();
  fill(target);
  ASSERT_EQ(read_into(target, none), 0);
  EXPECT_EQ(target->table->buffers[GF_PRIMARY].count, 3);
  gfFreeControl(empty);
  gfFreeControl(target);
}

TEST(DataStream, ItemsThatDoNotFitTheirColumnAreRefused) {
  /* the first row's items each spoiled in one way; the stream is refused at that item */
  struct Case {
    const char* what;
    void (*spoil)(Golden&);
  } cases[] = {
      {"odd text size", [](Golden& g) { g.u32(3), g.raw({'a', 0, 0}); }},
      {"text without its NUL", [](Golden& g) { g.u32(2), g.raw({'a', 0}); }},
      {"number of 4 bytes", [](Golden& g) { g.u32(4), g.raw({0, 0, 0, 0}); }},
      {"size past the end", [](Golden& g) { g.u32(0x7FFFFFF0); }},
  };
  for (const Case& c : cases) {
    Golden g;
    g.header(0, 5);
    g.descriptors();
    g.u32(2);
    g.null();
    g.text(u"ok"), g.number(1), g.date(2000, 1, 1), g.long_value(1);
    g.null();
    c.spoil(g);
    GFControl* target = compile();
    EXPECT_EQ(read_into(target, g.b), -8) << c.what;
    /* the rows read before the failure stay */
    ASSERT_GE(target->table->buffers[GF_PRIMARY].count, 1) << c.what;
    EXPECT_EQ(row_text(target, GF_PRIMARY, 0), "'ok'|1.000000|2000-1-1|1") << c.what;
    gfFreeControl(target);
  }
  /* a row count larger than the bytes left could hold grows nothing */
  Golden g;
  g.header(0, 5);
  g.descriptors();
  g.u32(0x10000000);
  GFControl* target = compile();
  EXPECT_EQ(read_into(target, g.b), -8);
  EXPECT_LT(target->table->buffers[GF_PRIMARY].capacity, 1000);
  gfFreeControl(target);
  /* an empty item first of all, before any row was read (found by the fuzz target) */
  Golden empty;
  empty.header(0, 5);
  empty.descriptors();
  empty.u32(1);
  empty.null();
  empty.u32(0), empty.number(1), empty.date(2000, 1, 1), empty.long_value(1);
  target = compile();
  EXPECT_EQ(read_into(target, empty.b), -8);
  EXPECT_EQ(target->table->buffers[GF_PRIMARY].count, 0);
  gfFreeControl(target);
  /* in the other byte order a number too short is refused before it is turned around (it
     was turned as 8 bytes first: found by the fuzz target) */
  Golden swapped;
  swapped.big = true;
  swapped.header(0, 5);
  swapped.descriptors();
  swapped.u32(1);
  swapped.null();
  swapped.null(), swapped.u32(0), swapped.date(2000, 1, 1), swapped.long_value(1);
  target = compile();
  EXPECT_EQ(read_into(target, swapped.b), -8);
  gfFreeControl(target);
  /* a decimal whose scale byte passes 28, in either byte order, read in place or through a
     stream of another kind (a scale of 255 once wrote past the formatter's buffer) */
  for (int scale : {28, 29, 255}) {
    for (bool big : {false, true}) {
      for (bool trickle : {false, true}) {
        SCOPED_TRACE(std::to_string(scale) + (big ? " other order" : "") + (trickle ? " trickled" : ""));
        GFControl* priced = compile(priced_definition);
        Bytes d = decimal_stream(priced, big, (uint8_t)scale, 0, 0, 5);
        EXPECT_EQ(trickle ? read_trickling(priced, d) : read_into(priced, d), scale <= 28 ? 0 : -8);
        EXPECT_EQ(priced->table->buffers[GF_PRIMARY].count, scale <= 28 ? 1 : 0);
        gfFreeControl(priced);
      }
    }
  }
}

/* In place and through a stream of another kind. */
TEST(DataStream, EveryCutIsRefusedAndReadsNothingPastItsEnd) {
  Bytes whole = golden(true);
  for (bool in_place : {true, false}) {
    for (size_t cut = 0; cut < whole.size(); cut++) {
      GFControl* target = compile();
      gfStoreStateOf(target)->flags |= GF_SS_FULL_STATE;
      Bytes part(whole.begin(), whole.begin() + (long)cut);
      EXPECT_EQ(in_place ? read_into(target, part) : read_trickling(target, part), -8) << cut;
      gfFreeControl(target);
    }
  }
}

/* A stream of another kind reads through the block as the storages' own streams read in
 * place: the same rows and headers, in either byte order. */
TEST(DataStream, OtherStreamsReadAsTheStoragesOwn) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool full_state;
  } cases[] = {{"plain", golden(false), false},
               {"full state", golden(true), true},
               {"other order", golden(false, true), false}};
  for (const Case& c : cases) {
    GFControl* own = compile();
    GFControl* other = compile();
    if (c.full_state) {
      gfStoreStateOf(own)->flags |= GF_SS_FULL_STATE;
      gfStoreStateOf(other)->flags |= GF_SS_FULL_STATE;
    }
    ASSERT_EQ(read_into(own, c.bytes), 0) << c.what;
    ASSERT_EQ(read_trickling(other, c.bytes), 0) << c.what;
    ASSERT_EQ(other->table->buffers[GF_PRIMARY].count, 3) << c.what;
    for (int r = 0; r < 3; r++) {
      EXPECT_EQ(row_text(other, GF_PRIMARY, r), kRows[r]) << c.what << r;
      const GFRowHeader& a = own->table->buffers[GF_PRIMARY].rows[r]->header;
      const GFRowHeader& b = other->table->buffers[GF_PRIMARY].rows[r]->header;
      EXPECT_EQ(std::tie(a.status, a.row_id, a.origin_row_id, a.change_count, a.owner),
                std::tie(b.status, b.row_id, b.origin_row_id, b.change_count, b.owner))
          << c.what << r;
    }
    gfFreeControl(own);
    gfFreeControl(other);
  }
}

/* Streams many times the writer's and the reader's 64000-byte block: items straddle its
 * end on both sides, and every row comes back, in place and through a stream of another
 * kind. */
TEST(DataStream, RowsPastTheBlockComeBackWhole) {
  GFControl* source = compile();
  const int32_t rows = 4000;
  for (int32_t r = 0; r < rows; r++) {
    std::u16string name = u"row " + std::u16string(r % 7, u'x');
    double amount = r * 0.5;
    GFDateTime day = date_of(2000 + r % 30, r % 12 + 1, r % 28 + 1);
    ASSERT_EQ(gfRowStoreCopy(source, r, 1, r % 5 ? name.c_str() : nullptr), 0);
    ASSERT_EQ(gfRowStoreCopy(source, r, 2, &amount), 0);
    ASSERT_EQ(gfRowStoreCopy(source, r, 3, &day), 0);
    ASSERT_EQ(gfRowStoreCopy(source, r, 4, &r), 0);
  }
  Bytes bytes = written(source);
  ASSERT_GT(bytes.size(), 2u * 64000);
  GFControl* own = compile();
  GFControl* other = compile();
  ASSERT_EQ(read_into(own, bytes), 0);
  ASSERT_EQ(read_trickling(other, bytes), 0);
  ASSERT_EQ(own->table->buffers[GF_PRIMARY].count, rows);
  ASSERT_EQ(other->table->buffers[GF_PRIMARY].count, rows);
  for (int32_t r = 0; r < rows; r++) {
    std::string want = row_text(source, GF_PRIMARY, r);
    ASSERT_EQ(row_text(own, GF_PRIMARY, r), want) << r;
    ASSERT_EQ(row_text(other, GF_PRIMARY, r), want) << r;
  }
  EXPECT_EQ(written(own), bytes);
  gfFreeControl(source);
  gfFreeControl(own);
  gfFreeControl(other);
}

TEST(DataStream, OriginalsRoundTrip) {
  GFControl* source = compile();
  fill(source);
  /* row 1: name changed (original "ab"); row 2: amount set (original null) */
  source->table->buffers[GF_PRIMARY].rows[2]->header.status = 0;
  double seven = 7;
  ASSERT_EQ(gfRowChangeValue(source, 0, 1, gfItemCopyValue(source->heap, GF_TYPE_CHAR, u"xy")), 0);
  ASSERT_EQ(gfRowChangeValue(source, 1, 2, gfItemCopyValue(source->heap, GF_TYPE_NUMBER, &seven)), 0);
  GFRowBuffer* b = &source->table->buffers[GF_PRIMARY];
  Root r;
  IStream* originals = r.create(u"original_data");
  ASSERT_EQ(gfWriteOriginalData(originals, source, b->rows, b->count), 0);
  Bytes bytes = bytes_of(originals);
  originals->lpVtbl->Release(originals);

  Golden g;
  g.header(0, 5);
  g.u32(3);
  g.null(), g.text(u"ab"), g.null(), g.null(), g.null();
  g.null(), g.null(), g.u32(0xFFFFFFFE), g.null(), g.null();
  g.null(), g.null(), g.null(), g.null(), g.null();
  EXPECT_EQ(bytes, g.b);

  GFControl* target = compile();
  ASSERT_EQ(read_into(target, written(source)), 0);
  IStream* in = r.holding(bytes);
  ASSERT_EQ(gfReadOriginalValues(in, target, GF_PRIMARY), 0);
  in->lpVtbl->Release(in);
  GFTable* t = target->table;
  GFItemSlot* first = t->buffers[GF_PRIMARY].rows[0]->header.old_values;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(narrow((const char16_t*)gfItemGet(target->heap, t, 1, &first[1])), "ab");
  EXPECT_EQ(first[2].kind(), GF_SLOT_UNCHANGED);
  GFItemSlot* second = t->buffers[GF_PRIMARY].rows[1]->header.old_values;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second[2].kind(), GF_SLOT_NULL);
  EXPECT_EQ(t->buffers[GF_PRIMARY].rows[2]->header.old_values, nullptr);

  /* more original rows than the buffer holds */
  GFControl* short_target = compile();
  IStream* again = r.holding(bytes);
  EXPECT_EQ(gfReadOriginalValues(again, short_target, GF_PRIMARY), -8);
  again->lpVtbl->Release(again);
  gfFreeControl(short_target);
  gfFreeControl(source);
  gfFreeControl(target);
}

TEST(DataStream, RetrievalArgumentsFollowThePrimaryRows) {
  GFControl* source = compile();
  fill(source);
  GFTable* t = source->table;
  auto* args = (GFArgValueList*)vm_mem_alloc(source->heap, sizeof(GFArgValueList) + 2 * sizeof(GFArgValue), 0);
  args->count = 3;
  double ten = 10;
  args->items[0] = GFArgValue{GF_ARG_STRING, -1, {gfItemCopyValue(source->heap, GF_TYPE_CHAR, u"dept")}};
  args->items[1] = GFArgValue{GF_ARG_NUMBER, -1, {gfItemCopyValue(source->heap, GF_TYPE_NUMBER, &ten)}};
  args->items[2] = GFArgValue{GF_ARG_NUMBER, 2, {nullptr}};   /* a list keeps its count only */
  t->arg_values = args;
  Bytes bytes = written(source);
  EXPECT_EQ(bytes[7], 1);

  GFControl* target = compile();
  ASSERT_EQ(read_into(target, bytes), 0);
  GFArgValueList* read = target->table->arg_values;
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->count, 3);
  EXPECT_EQ(narrow((const char16_t*)read->items[0].single), "dept");
  EXPECT_EQ(*(double*)read->items[1].single, 10);
  EXPECT_EQ(read->items[2].elements, 2);
  EXPECT_EQ(read->items[2].list, nullptr);
  gfFreeControl(source);
  gfFreeControl(target);
}

/* A blob item's file as a counted buffer; a missing or empty file gives none. */
TEST(DataStream, FileBlobIsTheFilesBytesCounted) {
  GFControl* control = compile();
  std::string path = "/tmp/qx_file_blob_" + std::to_string(getpid());
  std::u16string name(path.begin(), path.end());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite("\x00\x01\xfe", 1, 3, f);
  std::fclose(f);
  auto* blob = (uint8_t*)gfReadFileBlob(control, name.c_str());
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(Bytes(blob, blob + 7), (Bytes{3, 0, 0, 0, 0x00, 0x01, 0xfe}));
  vm_mem_free(control->heap, blob);
  std::fclose(std::fopen(path.c_str(), "wb"));
  EXPECT_EQ(gfReadFileBlob(control, name.c_str()), nullptr) << "an empty file";
  std::remove(path.c_str());
  EXPECT_EQ(gfReadFileBlob(control, name.c_str()), nullptr) << "no file";
  gfFreeControl(control);
}

}  // namespace
