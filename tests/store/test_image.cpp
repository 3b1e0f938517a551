/* test_image.cpp - the compiled object image as the reader meets it: images made by hand
 * walked by the schema (framing, references, kinds, sizes, texts, counts), refused when cut
 * anywhere or bent; deep chains walked without recursion; the byte-order swap there and
 * back; the stored rectangle list and the unit conversions. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "store/image.h"

namespace {

using Bytes = std::vector<uint8_t>;

/* Records of an image made by hand: add() answers the record's number. */
struct Image {
  std::vector<Bytes> records;
  uint32_t add(size_t size) {
    records.emplace_back(size, 0);
    return (uint32_t)records.size();
  }
  uint32_t text(std::u16string_view t) {
    uint32_t n = add((t.size() + 1) * 2);
    for (size_t i = 0; i < t.size(); i++) put16(n, (uint32_t)(2 * i), t[i]);
    return n;
  }
  void put32(uint32_t record, uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) records[record - 1][at + i] = (uint8_t)(v >> (8 * i));
  }
  void put16(uint32_t record, uint32_t at, uint16_t v) {
    records[record - 1][at] = (uint8_t)v;
    records[record - 1][at + 1] = (uint8_t)(v >> 8);
  }
  Bytes bytes() const {
    Bytes out = {'P', 'G', 'F', '0', '9', '0', '0', 0};
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i))); };
    u32((uint32_t)records.size());
    for (const Bytes& r : records) {
      u32((uint32_t)r.size());
      out.insert(out.end(), r.begin(), r.end());
    }
    return out;
  }
};

/* Walks bytes (a copy) in mode; answers the error text, "" when accepted. */
std::string walk(Bytes bytes, int mode = GF_WALK_CHECK, GFImageWalk* out = nullptr) {
  GFImageWalk w;
  int ok = gfImageWalkRun(bytes.data(), bytes.size(), mode, &w);
  std::string error = ok ? "" : w.error;
  if (out) {
    *out = w;
    out->records = nullptr;
  }
  gfImageWalkFree(&w);
  return error;
}

/* A control with a band chain (next and previous), a group, a table with a text column and a
 * double column and one initial row, objects with a shared expression, and a text. */
Image sample() {
  Image m;
  uint32_t control = m.add(924);
  uint32_t detail = m.add(64), second = m.add(64);
  m.put32(control, 40, detail);
  m.put32(detail, 0, second);                      /* next */
  m.put32(second, 4, detail);                      /* previous: back to the first */
  m.put32(detail, 8, 123);                         /* a signed 32-bit height */
  m.put16(detail, 44, 7);
  uint32_t name = m.text(u"d_emp");
  m.put32(control, 372, name);
  uint32_t root = m.add(36);                       /* attribute root of kind 35 (a number) */
  m.put16(root, 0, 35);
  uint32_t source = m.text(u"1.5");
  m.put32(root, 4, source);
  uint32_t object = m.add(104), other = m.add(104);
  m.put32(detail, 16, object);
  m.put32(detail, 20, other);
  m.put32(object, 0, other);
  m.put32(other, 4, object);
  m.put16(object, 32, 7);                           /* text objects */
  m.put16(other, 32, 7);
  m.put32(object, 12, root);                        /* one expression named by both */
  m.put32(other, 12, root);
  m.put32(object, 16, detail);
  uint32_t table = m.add(272 + 64 * 3);
  m.put32(control, 28, table);
  m.put16(table, 234, 3);
  m.records[table - 1][272 + 64 + 58] = 1;          /* column 1: text */
  m.records[table - 1][272 + 128 + 58] = 2;         /* column 2: double */
  uint32_t rows = m.add(4), row = m.add(12), value = m.add(8), cell = m.text(u"x");
  m.put32(table, 200, 1);
  m.put32(table, 204, rows);
  m.put32(rows, 0, row);
  m.put32(row, 4, cell);
  m.put32(row, 8, value);
  m.records[value - 1][7] = 0x40;                   /* 2.0 */
  uint32_t group = m.add(44);                        /* one by-expression */
  m.put32(control, 56, group);
  m.put16(group, 30, 1);
  m.put32(group, 40, root);
  return m;
}

/* The sample with its double column made a decimal one, whose initial value has the scale. */
void decimal_row(Image* m, uint8_t scale) {
  m->records[8][272 + 128 + 58] = 10;              /* column 2: decimal */
  m->records[11].assign(16, 0);                    /* the value: 16 bytes */
  m->records[11][2] = scale;
  m->records[11][8] = 5;
}

TEST(ImageWalk, ReachesEveryRecordOnceByItsKind) {
  Image m = sample();
  GFImageWalk w;
  ASSERT_EQ(walk(m.bytes(), GF_WALK_CHECK, &w), "");
  EXPECT_EQ(w.count, (uint32_t)m.records.size());
  EXPECT_EQ(w.reached, w.count);
  EXPECT_EQ(w.nonzero_written_zero, 0u);
  /* A word written as 0 that is not is counted for the conformance checker. */
  m.put32(1, 64, 5);
  ASSERT_EQ(walk(m.bytes(), GF_WALK_CHECK, &w), "");
  EXPECT_EQ(w.nonzero_written_zero, 1u);
}

TEST(ImageWalk, RefusesImagesCutAnywhere) {
  Bytes good = sample().bytes();
  for (size_t cut = 0; cut < good.size(); cut++)
    EXPECT_NE(walk(Bytes(good.begin(), good.begin() + (long)cut)), "") << "cut at " << cut;
}

TEST(ImageWalk, RefusesWhatDoesNotHold) {
  struct Case {
    const char* what;
    void (*bend)(Image*);
    const char* error;                             /* start of the reason */
  };
  const Case cases[] = {
      {"a reference past the records", [](Image* m) { m->put32(1, 32, 999); }, "reference 999"},
      {"a reference one past the last record", [](Image* m) { m->put32(1, 32, 15); },
       "reference 15 past the 14 records"},
      {"a row array one past the last record", [](Image* m) { m->put32(9, 204, 15); }, "row array 15 past"},
      {"a row one past the last record", [](Image* m) { m->put32(10, 0, 15); }, "row 15 past"},
      {"one record named as two kinds", [](Image* m) { m->put32(1, 400, 2); }, "record 2 is named"},
      {"a band shorter than its kind", [](Image* m) { m->records[1].resize(60); }, "record of 60"},
      {"a text without its NUL", [](Image* m) { m->records[3][10] = 'x'; }, "text without"},
      {"an odd text", [](Image* m) { m->records[3].push_back(0); }, "text record"},
      {"an unknown node kind", [](Image* m) { m->put16(5, 0, 276); }, "unknown node kind"},
      {"a negative node kind", [](Image* m) { m->put16(5, 0, 0xFFFF); }, "unknown node kind"},
      {"an unknown object type", [](Image* m) { m->put16(7, 32, 15); }, "unknown object type"},
      {"a group count past its length", [](Image* m) { m->put16(14, 30, 2); }, "record of 44"},
      {"a negative column count", [](Image* m) { m->put16(9, 234, 0xFFFF); }, "negative count"},
      {"a row array shorter than its rows", [](Image* m) { m->put32(9, 200, 2); }, "row array of"},
      {"no records", [](Image* m) { m->records.clear(); }, "record count 0"},
      {"an initial decimal of scale 255", [](Image* m) { decimal_row(m, 255); }, "decimal of scale 255"},
      {"an initial decimal of scale 29", [](Image* m) { decimal_row(m, 29); }, "decimal of scale 29"},
  };
  for (const Case& c : cases) {
    Image m = sample();
    c.bend(&m);
    std::string error = walk(m.bytes());
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
  }
  /* A count larger than the bytes could hold is refused before anything is allocated. */
  Bytes huge = sample().bytes();
  huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;
  EXPECT_EQ(walk(huge).rfind("record count", 0), 0u);
  Bytes other = sample().bytes();
  other[0] = 'X';
  EXPECT_EQ(walk(other), "not an image");
  Image greatest = sample();                       /* 28 places are a decimal's most */
  decimal_row(&greatest, 28);
  EXPECT_EQ(walk(greatest.bytes()), "");
}

TEST(ImageWalk, LongChainsAndDeepExpressionsNeedNoRecursion) {
  Image m;
  uint32_t control = m.add(924);
  const uint32_t depth = 200000;
  uint32_t first = m.add(8);                         /* kind 46: one child at 4 */
  m.put32(control, 524, first);
  uint32_t previous = first;
  m.put16(first, 0, 46);
  for (uint32_t i = 1; i < depth; i++) {
    uint32_t node = m.add(8);
    m.put16(node, 0, 46);
    m.put32(previous, 4, node);
    previous = node;
  }
  GFImageWalk w;
  ASSERT_EQ(walk(m.bytes(), GF_WALK_CHECK, &w), "");
  EXPECT_EQ(w.reached, depth + 1);
}

TEST(ImageWalk, OtherByteOrderSwapsThereAndBack) {
  Bytes native = sample().bytes();
  Bytes swapped = native;
  GFImageWalk w;
  ASSERT_EQ(gfImageWalkRun(swapped.data(), swapped.size(), GF_WALK_TO_OTHER, &w), 1) << w.error;
  gfImageWalkFree(&w);
  EXPECT_EQ(swapped[7], 1);
  EXPECT_NE(swapped, native);
  /* The record count and a record's length are big endian now; texts stay as they were. */
  EXPECT_EQ(swapped[11], native[8]);
  std::string text(reinterpret_cast<const char*>(u"d_emp"), 10);
  auto find = [&](const Bytes& b) { return std::search(b.begin(), b.end(), text.begin(), text.end()) - b.begin(); };
  EXPECT_EQ(find(swapped), find(native));
  /* A reader finds the other order by the order byte and swaps it back in place. */
  ASSERT_EQ(gfImageWalkRun(swapped.data(), swapped.size(), GF_WALK_CHECK, &w), 1) << w.error;
  EXPECT_EQ(w.reached, w.count);
  gfImageWalkFree(&w);
  EXPECT_EQ(swapped, native);
}

TEST(ImageRects, ListTextsToEntriesInReverseOrder) {
  VM_HEAP heap = vm_heap_create(0);
  /* At 96 pixels per inch, 3072 horizontal units are 7 x 96 pixels; 384 vertical units 96. */
  GFRectEntry* list = gfParseRectList(heap, 0, u"1 10 20 30 40 2, 5, 6, 7, 8");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->id, 2);
  EXPECT_EQ(list->x, gfConvertUnits(5, 3));
  EXPECT_EQ(list->height, gfConvertUnits(8, 4));
  ASSERT_NE(list->next, nullptr);
  EXPECT_EQ(list->next->id, 1);
  EXPECT_EQ(list->next->next, nullptr);
  GFRectEntry* negative = gfParseRectList(heap, 0, u"-3 -12 0 0 0");
  ASSERT_NE(negative, nullptr);
  EXPECT_EQ(negative->id, 3);                          /* a minus before the first number goes */
  EXPECT_EQ(negative->x, gfConvertUnits(-12, 3));
  GFRectEntry* short_one = gfParseRectList(heap, 0, u"9 3072");  /* missing numbers are 0 */
  ASSERT_NE(short_one, nullptr);
  EXPECT_EQ(short_one->x, 672);
  EXPECT_EQ(short_one->height, 0);
  EXPECT_EQ(gfParseRectList(heap, 0, u""), nullptr);
  EXPECT_EQ(gfParseRectList(heap, 0, u"none"), nullptr);
  vm_heap_destroy(heap);
}

TEST(ImageRects, UnitConversionsRoundHalfAwayFromZero) {
  struct Case { int32_t value; int kind; int32_t expected; };
  const Case cases[] = {
      {96, 1, 439},   {-96, 1, -439}, {96, 2, 384}, {3072, 3, 672}, {384, 4, 96},
      {2, 4, 1},      {-2, 4, -1},    {1, 4, 0},    {96, 5, 0},    {96, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(gfConvertUnits(c.value, c.kind), c.expected) << c.value << " kind " << c.kind;
}

}  // namespace
