/* test_objects.cpp - the object walks and iterator, unique names, the text buffer, the
 * message loader and the small utilities, unit conversions and syntax escaping. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "model/output.h"
#include "expr/expr.h"
#include "syntax/syntax.h"
#include "props/props.h"
#include "model/model.h"

namespace {

/* A heap that the test owns and destroys. */
struct Heap {
  // Everything a test allocates here goes with the heap in the destructor, so names and objects
  // need no single release. Anything that uses these blocks must be finished with before the heap
  // goes.
  VM_HEAP heap = vm_heap_create(0);
  ~Heap() { vm_heap_destroy(heap); }
};

/* A control record with bands and objects made by hand, without the compiler. */
struct Model : Heap {
  // Zeroed, so the links that the constructor does not set (foreground, background, groups) stay
  // null until a test sets them.
  GFControl control{};
  GFBand header{}, detail{}, footer{}, summary{}, foreground{}, background{};
  GFGroup group{};
  std::vector<GFObject*> objects;

  // The control points at band members of this same struct, and the base destroys the heap, so a
  // Model must not be copied: the copy would still point at the first one's bands and destroy its
  // heap a second time.
  Model() {
    control.heap = heap;
    control.header_band = &header;
    control.detail_band = &detail;
    control.footer_band = &footer;
    control.summary_band = &summary;
  }
  // Clears the block before filling it, so every field that is not set here starts as zero. The
  // name is duplicated into the heap, which also owns the object; the vector only keeps pointers
  // to it.
  GFObject* add(GFBand* band, int16_t type, const char16_t* name = nullptr) {
    auto* o = (GFObject*)vm_mem_alloc(heap, sizeof(GFObject), 0);
    std::memset(o, 0, sizeof *o);
    o->type = type;
    o->name = name ? vm_mem_strdup(heap, name, 0) : nullptr;
    gfBandAppendObject(band, o);
    objects.push_back(o);
    return o;
  }
};

// Shared by all walks of a test, so it must be cleared before each one or the earlier results stay
// in front.
std::vector<GFObject*> visited;
// Returning 0 lets the walk go on; a callback that returns nonzero ends it, as gfAlwaysTrue does
// further down.
int record(GFControl*, GFObject* o, void*) {
  visited.push_back(o);
  return 0;
}

TEST(ObjectWalk, VisitsBandsInFixedOrderAndFiltersByType) {
  Model m;
  m.control.foreground_band = &m.foreground;
  m.control.background_band = &m.background;
  m.control.groups = &m.group;
  // Objects are added in an order unlike the walk's, so the expected sequence can only come from
  // the order of the bands, not from that of creation.
  GFObject* bg = m.add(&m.background, GF_OBJ_BITMAP);
  GFObject* d1 = m.add(&m.detail, GF_OBJ_TEXT);
  GFObject* d2 = m.add(&m.detail, GF_OBJ_COLUMN);
  GFObject* h = m.add(&m.header, GF_OBJ_TEXT);
  GFObject* fg = m.add(&m.foreground, GF_OBJ_LINE);
  GFObject* s = m.add(&m.summary, GF_OBJ_COMPUTE);
  GFObject* f = m.add(&m.footer, GF_OBJ_TEXT);
  GFObject* gh = m.add(&m.group.header, GF_OBJ_TEXT);
  GFObject* gt = m.add(&m.group.trailer, GF_OBJ_COMPUTE);

  visited.clear();
  EXPECT_EQ(gfForEachObject(&m.control, nullptr, record, 0), nullptr);
  // Foreground first, then header, detail, footer, summary, each group's header and trailer, and
  // the background last. Within a band the order is that of appending, d1 before d2.
  EXPECT_EQ(visited, (std::vector<GFObject*>{fg, h, d1, d2, f, s, gh, gt, bg}));

  visited.clear();
  gfForEachObjectReverse(&m.control, nullptr, record, 0);
  // Only the order inside a band is turned round: d2 now comes before d1, while the bands follow
  // each other as in the forward walk.
  EXPECT_EQ(visited, (std::vector<GFObject*>{fg, h, d2, d1, f, s, gh, gt, bg}));

  visited.clear();
  gfForEachObject(&m.control, nullptr, record, GF_OBJ_TEXT);
  EXPECT_EQ(visited, (std::vector<GFObject*>{h, d1, f, gh}));

  visited.clear();  /* only the low byte of the filter counts */
  gfForEachObject(&m.control, nullptr, record, 0x100 | GF_OBJ_COMPUTE);
  EXPECT_EQ(visited, (std::vector<GFObject*>{s, gt}));

  // The walk returns the object at which the callback stopped it, so an always-true callback with
  // a type filter finds the first object of that type. A walk that runs to its end returned
  // nullptr above.
  EXPECT_EQ(gfForEachObject(&m.control, nullptr, gfAlwaysTrue, GF_OBJ_COLUMN), d2);
}

TEST(BandIterator, WalksAndStopsAtTheEnd) {
  Model m;
  CGF_BandObjectIterator empty(&m.detail);
  EXPECT_TRUE(empty.at_end);
  // Stepping an iterator over an empty band is allowed any number of times and gives 0 each time.
  for (int i = 0; i < 3; i++) EXPECT_EQ(gfIterNext(&empty), 0);

  GFObject* a = m.add(&m.header, GF_OBJ_TEXT);
  GFObject* b = m.add(&m.header, GF_OBJ_LINE);
  // A new iterator stands before the first object, so one gfIterNext is needed before current may
  // be used.
  CGF_BandObjectIterator it(&m.header);
  EXPECT_FALSE(it.at_end);
  ASSERT_EQ(gfIterNext(&it), 1);
  EXPECT_EQ(it.current, a);
  EXPECT_FALSE(it.NotAtFirst());
  EXPECT_TRUE(it.NotAtLast());
  ASSERT_EQ(gfIterNext(&it), 1);
  EXPECT_EQ(it.current, b);
  // Stepping past the end clears current but does not spoil the iterator: Last() puts it back on
  // the final object, from where Prev() walks backwards until it returns false at the first.
  EXPECT_EQ(gfIterNext(&it), 0);
  EXPECT_EQ(it.current, nullptr);
  EXPECT_EQ(gfIterNext(&it), 0);
  EXPECT_TRUE(it.Last());
  EXPECT_EQ(it.current, b);
  EXPECT_TRUE(it.Prev());
  EXPECT_EQ(it.current, a);
  EXPECT_FALSE(it.Prev());
}

TEST(UniqueName, SkipsNamesInTheHashAndShortensLongBases) {
  Heap h;
  VmHash* hash = vm_hash_create(31, nullptr, 0, 0, h.heap, 0);
  char16_t taken[] = u"amount_1";
  vm_hash_insert(hash, taken);
  // The base is put in lower case before the search, so "Amount" meets the taken "amount_1" and
  // moves on to 2.
  WCHAR* name = gfUniqueName(h.heap, hash, 0, u"Amount", 0);
  EXPECT_EQ(std::u16string(name), u"amount_2");
  // With the last argument 1 the name gets "_t" at its end. The whole name is looked up:
  // "amount_1_t" is free although "amount_1" is taken, so the count stays at 1.
  WCHAR* suffixed = gfUniqueName(h.heap, hash, 0, u"amount", 1);
  EXPECT_EQ(std::u16string(suffixed), u"amount_1_t");

  std::u16string base(300, u'x');
  WCHAR* cut = gfUniqueName(h.heap, hash, 0, base.c_str(), 0);
  ASSERT_NE(cut, nullptr);
  // 259 characters of the base are kept and "_1" makes 261, so positions 257 and 258 hold the last
  // two x and the number follows them.
  EXPECT_EQ(lstrlenW(cut), 261);
  EXPECT_EQ(std::u16string(cut).substr(257), u"xx_1");
  vm_hash_destroy(hash);
}

/* The counted search gives exactly the names of the plain one, long bases included. */
TEST(UniqueName, CountedSearchGivesTheSameNames) {
  Heap h;
  VmHash* plain = vm_hash_create(31, nullptr, 0, 0, h.heap, 0);
  VmHash* counted = vm_hash_create(31, nullptr, 0, 0, h.heap, 0);
  // Starts as null and is passed by address; the test destroys it at the end together with the two
  // name tables.
  VmHash* counters = nullptr;
  // A gap in the numbering: both searches must step from amount_2 to amount_4, also when the
  // counted one continues from a stored number.
  for (VmHash* hash : {plain, counted}) vm_hash_insert(hash, (void*)u"amount_3");
  const std::u16string long_base(259, u'x');  /* shortened after 9 names */
  const char16_t* bases[] = {u"amount", u"Amount", u"amount_1", u"a", long_base.c_str()};
  // Each of the five bases gets 30 turns, enough for the numbers to reach two digits, where the
  // long base has to give up one more character for "_10". "amount" and "Amount" compete for the
  // same names.
  for (int round = 0; round < 150; round++) {
    const char16_t* base = bases[round % 5];
    WCHAR* a = gfUniqueName(h.heap, plain, 0, base, 0);
    WCHAR* b = gfUniqueNameCounted(h.heap, counted, 0, base, 0, &counters, 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::u16string(a), std::u16string(b)) << "round " << round;
    // The search itself is not relied on to register a name; entering each result in its own table
    // forces the next round to find another one.
    vm_hash_insert(plain, a);
    vm_hash_insert(counted, b);
  }
  vm_hash_destroy(counters);
  vm_hash_destroy(plain);
  vm_hash_destroy(counted);
}

TEST(TextBuffer, GrowsByTheRule) {
  Heap h;
  WCHAR* text = nullptr;
  int32_t capacity = 0, length = 0;
  std::u16string s600(600, u'a');
  gfTextAppend(h.heap, 0, &text, &capacity, &length, s600.c_str());
  // 600 characters plus 512 spare places.
  EXPECT_EQ(capacity, 1112);
  EXPECT_EQ(length, 600);
  gfTextAppendChar(h.heap, 0, &text, &capacity, &length, u'b');
  EXPECT_EQ(capacity, 1112);
  std::u16string s510(510, u'c');
  gfTextAppend(h.heap, 0, &text, &capacity, &length, s510.c_str());  /* 510 >= 511 free? no */
  // After the single character 601 places are used and 511 are free. The 510 new ones fit and
  // leave exactly one place, the terminator's, so nothing grows.
  EXPECT_EQ(capacity, 1112);
  EXPECT_EQ(length, 1111);
  gfTextAppendChar(h.heap, 0, &text, &capacity, &length, u'd');  /* one place left: grow */
  EXPECT_EQ(capacity, 1613);
  EXPECT_EQ(length, 1112);
  EXPECT_EQ(text[1111], u'd');
  EXPECT_EQ(text[1112], 0);
  // The growth must carry the old text over, so the beginning is checked again after the last
  // append.
  EXPECT_EQ(std::u16string(text).substr(0, 601), s600 + u"b");
}

TEST(Messages, LoaderExpandsPlaceholders) {
  Heap h;
  WCHAR* t = gfLoadMessage(h.heap, 0, GF_MSG_SYNTAX, 3, 7);
  EXPECT_EQ(std::u16string(t), u"Line 3  Column 7: incorrect syntax.");
  WCHAR* missing = gfLoadMessage(h.heap, 0, 14274);
  // A number without a table entry still gives a text, one that names the number, so the caller
  // has something to show.
  EXPECT_EQ(std::u16string(missing), u"Message 14274 not in resource file.");
  // This number gives nullptr instead of a text, so a caller cannot count on a result for every
  // number.
  EXPECT_EQ(gfLoadMessage(h.heap, 0, GF_MSG_OUT_OF_MEMORY), nullptr);
  /* %d reads 16 bits; the text shrinks to its length. */
  WCHAR* wrapped = gfLoadMessage(h.heap, 0, GF_MSG_SYNTAX, 65537, -2);
  // 65537 is 0x10001, whose low 16 bits are 1; -2 keeps its sign because the 16 bits are read as
  // signed.
  EXPECT_EQ(std::u16string(wrapped), u"Line 1  Column -2: incorrect syntax.");
}

TEST(Utilities, HashSizes) {
  // The size is the first step above n, never equal to it: 6 gives 7 but 7 already gives 13. The
  // largest step, 16381, also serves every bigger n tested here.
  const std::pair<int32_t, int32_t> cases[] = {{0, 7},     {6, 7},       {7, 13},
                                               {500, 509}, {16380, 16381}, {100000, 16381}};
  for (auto [n, size] : cases) EXPECT_EQ(gfHashSize(n), size) << n;
}

TEST(Utilities, DateComparisons) {
  GFDateTime a{0, 100, 5, 10, 12, 30, 0, 0};
  GFDateTime b = a;
  b.microseconds = 1;
  // One microsecond is enough to order two datetimes, while the date comparison below sees the
  // same pair as equal.
  EXPECT_EQ(gfCompareDatetime(&a, &b), -1);
  EXPECT_EQ(gfCompareDatetime(&b, &a), 1);
  EXPECT_EQ(gfCompareDate(&a, &b), 0);
  b = a;
  b.day = 13;
  b.hour = 1;
  // The date comparison gives the distance of the differing field, 10 - 13, and not just a sign;
  // the time comparison likewise gives 12 - 1. Callers should test the sign only.
  EXPECT_EQ(gfCompareDate(&a, &b), -3);
  EXPECT_LT(gfCompareDatetime(&a, &b), 0);
  EXPECT_EQ(gfCompareTime(&a, &b), 11);  /* the date is not looked at */
}

TEST(Utilities, FormatToEditForm) {
  // The array is rewritten in place up to the 0 that ends it. Codes 1 and 5 become 2 and 6 at the
  // front, but the same pair between 23 and 24 stays as it is.
  int16_t format[] = {1, 5, 23, 1, 5, 24, 26, 9, 17, 40, 0};
  EXPECT_TRUE(gfFormatToEditForm(format));
  const int16_t expected[] = {2, 6, 23, 1, 5, 24, 26, 6, 18, 40, 0};
  EXPECT_EQ(std::memcmp(format, expected, sizeof expected), 0);
  int16_t only_26[] = {26, 9, 0};
  // A false result does not mean an untouched array: the 9 has become 6 all the same.
  EXPECT_FALSE(gfFormatToEditForm(only_26));
  EXPECT_EQ(only_26[1], 6);
  EXPECT_FALSE(gfFormatToEditForm(nullptr));
}

TEST(Utilities, BandNameIndex) {
  int32_t n = 99;
  EXPECT_EQ(gfBandNameIndex(u"header[2]", &n), 1);
  EXPECT_EQ(n, 2);
  // Without a bracketed number the result is 0 and n is reset, so the 2 of the call before does
  // not linger.
  EXPECT_EQ(gfBandNameIndex(u"header", &n), 0);
  EXPECT_EQ(n, 0);
  n = 5;
  EXPECT_EQ(gfBandNameIndex(u"", &n), 0);
  EXPECT_EQ(n, 5);
}

/* ---- Units ---------------------------------------------------------------------------- */

struct UnitCase {
  int16_t units;
  bool paper;                             /* on paper at 576 dpi, else the screen's 96 */
  // In percent; 0 means no zoom, the same as 100, and 200 doubles the pixels.
  int16_t zoom;
  int32_t value;
  int32_t x_pixels;
  int32_t y_pixels;
};

TEST(Units, ControlUnitsToPixels) {
  const UnitCase cases[] = {
      {GF_UNITS_GRIDFORM, 0, 0, 32, 7, 8},           /* 32 units: 7 across, 8 down */
      {GF_UNITS_GRIDFORM, 0, 0, 64, 14, 16},
      {GF_UNITS_GRIDFORM, 0, 0, -32, -7, -8},        /* rounds half away from zero */
      {GF_UNITS_PIXELS, 0, 0, 50, 50, 50},
      {GF_UNITS_PIXELS, true, 0, 50, 300, 300},      /* printer at 576 dpi */
      {GF_UNITS_INCH1000, 0, 0, 1000, 96, 96},
      {GF_UNITS_INCH1000, 0, 0, 5, 0, 0},            /* (480 + 499) / 1000 */
      {GF_UNITS_CM1000, 0, 0, 2540, 96, 96},
      {GF_UNITS_GRIDFORM, 0, 200, 32, 14, 16},       /* zoom after the conversion */
      {GF_UNITS_GRIDFORM, true, 0, 32, 42, 48},
      {9, 0, 0, 32, 7, 8},                           /* unknown kinds count as Gridform units */
  };
  for (const UnitCase& c : cases) {
    GFControl control{};
    control.units = c.units;
    GFOutput paper{&gfOutputTargets[GF_TARGET_PAPER], nullptr, 576, 576};
    control.output = c.paper ? &paper : nullptr;
    control.zoom = c.zoom;
    // The screen's resolution is needed for paper too: Gridform and pixel units are counted in
    // screen pixels and then scaled, so 50 pixels become 50 * 576 / 96 = 300.
    control.screen_xres = control.screen_yres = 96;
    EXPECT_EQ(gfUnitsToPixelsX(&control, gfTargetOf(&control), c.value), c.x_pixels) << c.units << " " << c.value;
    EXPECT_EQ(gfUnitsToPixelsY(&control, gfTargetOf(&control), c.value), c.y_pixels) << c.units << " " << c.value;
  }
}

TEST(Units, PixelsToUnitsUndoTheConversion) {
  GFControl control{};
  control.screen_xres = control.screen_yres = 96;
  for (int16_t units : {0, 1, 2, 3}) {
    control.units = units;
    for (int32_t px : {0, 1, 7, 100, -40}) {
      if (px < 0 && units >= GF_UNITS_INCH1000) continue;  /* these round up whatever the sign */
      // Only this direction is exact. A Gridform unit is finer than a screen pixel, so going from
      // units to pixels and back may lose some.
      EXPECT_EQ(gfUnitsToPixelsX(&control, gfTargetOf(&control), gfPixelsToUnitsX(&control, gfTargetOf(&control), px)), px) << units;
      EXPECT_EQ(gfUnitsToPixelsY(&control, gfTargetOf(&control), gfPixelsToUnitsY(&control, gfTargetOf(&control), px)), px) << units;
    }
  }
  control.units = GF_UNITS_GRIDFORM;
  EXPECT_EQ(gfPixelsToUnitsX(&control, gfTargetOf(&control), 7), 32);
  EXPECT_EQ(gfPixelsToUnitsY(&control, gfTargetOf(&control), 16), 64);
  control.zoom = 200;
  // The zoom is taken out before the conversion: 14 pixels at 200 percent are 7, which are 32
  // units.
  EXPECT_EQ(gfPixelsToUnitsX(&control, gfTargetOf(&control), 14), 32);
}

/* At a target's resolution other than the screen's: Gridform and pixel units are counted
 * in screen pixels and scaled, thousandths at the target's resolution; back again inverts
 * it; a resolution of 0 gives 0. */
TEST(Units, ConversionAtATargetResolution) {
  const struct {
    int units;
    // The screen's resolution, the target's, and 0 for across or 1 for down.
    GFUnitResolution at;
    int64_t value;
    int32_t pixels;
    int32_t back;                         /* pixels converted back to units */
  } cases[] = {
      {GF_UNITS_GRIDFORM, {96, 300, 0}, 32, 21, 30},    /* 7 screen pixels, 7 * 300 / 96; back lossy */
      {GF_UNITS_GRIDFORM, {96, 300, 1}, 32, 25, 32},    /* 8 down */
      {GF_UNITS_PIXELS, {96, 300, 0}, 96, 300, 96},
      {GF_UNITS_INCH1000, {96, 300, 0}, 1000, 300, 1000},
      {GF_UNITS_CM1000, {96, 600, 1}, 2540, 600, 2540},
      {GF_UNITS_INCH1000, {96, 0, 0}, 1000, 0, 0},
      {GF_UNITS_GRIDFORM, {0, 0, 0}, 32, 0, 0},
  };
  for (const auto& c : cases) {
    // First row: 7 * 300 / 96 is 21.875 and is cut to 21. Back again, 21 * 96 / 300 * 32 / 7 is
    // 30.72, cut to 30, so the original 32 is lost.
    EXPECT_EQ(gfUnitsToPixelsAt(c.units, c.at, c.value), c.pixels) << c.units << " " << c.at.target;
    EXPECT_EQ(gfPixelsToUnitsAt(c.units, c.at, c.pixels), c.back) << c.units << " " << c.at.target;
  }
  // The value is taken as 64 bits, so the limit is applied to the true result and not to one that
  // has already wrapped.
  EXPECT_EQ(gfUnitsToPixelsAt(GF_UNITS_PIXELS, {96, 96, 0}, 5000000000LL), INT32_MAX);  /* clamped */
}

TEST(Units, RectInsideBorderGrowsByInsetsAndClamps) {
  GFControl control{};
  control.screen_xres = control.screen_yres = 96;
  GFRect in{10, 20, 110, 40}, out;
  // The insets depend on the kind of border: kind 1 adds 1 at left and top but 4 at right and
  // bottom, kind 4 only 1 at the bottom. Unknown kinds such as 9 and -1 leave the rectangle as it
  // is.
  const std::pair<int, GFRect> cases[] = {
      {0, {10, 20, 110, 40}}, {1, {9, 19, 114, 44}}, {2, {9, 19, 111, 41}},
      {3, {7, 17, 113, 43}},  {4, {10, 20, 110, 41}}, {5, {8, 18, 112, 42}},
      {9, {10, 20, 110, 40}}, {-1, {10, 20, 110, 40}}};
  for (auto& [border, expected] : cases) {
    gfRectInsideBorder(&control, gfTargetOf(&control), border, &in, &out);
    EXPECT_EQ(std::memcmp(&out, &expected, sizeof out), 0) << "border " << border;
  }
  // Already at the 16-bit limits: one more step to the left would be -32769, which would wrap to a
  // large positive edge without the clamp.
  GFRect edge{-32768, -32768, 32767, 32767};
  gfRectInsideBorder(&control, gfTargetOf(&control), 2, &edge, &out);
  EXPECT_EQ(out.left, -32768);
  EXPECT_EQ(out.right, 32767);
}

TEST(SyntaxEscape, TildeBeforeQuoteBackslashAndTildeLineBreaksAsLetters) {
  Heap h;
  GFDescribeContext context{};
  // The escaped text is allocated from this heap, and the caller frees it.
  context.scratch_heap = h.heap;
  const char16_t* text = u"a\"b\\c~d\te\r\nf";
  WCHAR* e = gfSyntaxEscape(&context, text);
  EXPECT_EQ(std::u16string(e), u"a~\"b~\\c~~d\te~r~nf");
  /* the scanner reads the quoted text back as it was */
  std::u16string quoted = u"\"" + std::u16string(e) + u"\"";
  VmScanner* s = vm_scan_open(h.heap, 0, quoted.c_str());
  VmToken* t = vm_scan_take(s, VM_TOK_STRING);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::u16string(t->text), text);
  vm_token_release(h.heap, t);
  vm_scan_close(s);
  vm_mem_free(h.heap, e);
  // A null text gives an allocated empty string, not nullptr, so it has to be freed like any
  // other.
  WCHAR* empty = gfSyntaxEscape(&context, nullptr);
  EXPECT_EQ(std::u16string(empty), u"");
  vm_mem_free(h.heap, empty);
  // Token, scanner and both strings are released by now, so a block still alive would be one that
  // the escaping or the scanner left behind.
  EXPECT_EQ(vm_heap_live_blocks(h.heap), 0u);
}

}  // namespace
