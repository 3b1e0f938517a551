/* test_widetext.cpp - the growable UTF-16 text: the growth rule keeps the text whole across
 * many appends, and a growth that finds no memory marks the text failed, keeps what it held
 * and takes nothing more. */
#include <gtest/gtest.h>

#include <string>

#include "html/html.h"

namespace {

std::u16string text_of(const GFWideText& b) { return std::u16string(gfWideBufText(&b), b.length); }

TEST(WideText, GrowsByTheRuleAndStaysTerminated) {
  for (VM_HEAP heap : {(VM_HEAP) nullptr, vm_heap_create(0)}) {
    GFWideText b;
    gfWideBufInit(&b, heap);
    EXPECT_EQ(gfWideBufText(&b)[0], 0);
    std::u16string expected;
    for (int i = 0; i < 3000; i++) {
      std::u16string piece = (i % 7 == 0) ? std::u16string(600, u'x') : u"ab\u00e9";
      ASSERT_EQ(gfWideBufAppend(&b, piece.data(), (int32_t)piece.size()), 1);
      ASSERT_EQ(gfWideBufAppendChar(&b, u'|'), 1);
      expected += piece;
      expected += u'|';
      ASSERT_LT(b.length, b.capacity);
      ASSERT_EQ(b.text[b.length], 0);
    }
    EXPECT_EQ(text_of(b), expected);
    /* The first growth of an empty text: 0 + 512 + n. */
    GFWideText small;
    gfWideBufInit(&small, heap);
    gfWideBufAppend(&small, u"abc", 3);
    EXPECT_EQ(small.capacity, 515);
    gfWideBufFree(&small);
    gfWideBufFree(&b);
    if (heap) {
      EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
      vm_heap_destroy(heap);
    }
  }
}

TEST(WideText, FailedGrowthMarksTheTextAndKeepsWhatItHeld) {
  VM_HEAP heap = vm_heap_create(0);
  GFWideText b;
  gfWideBufInit(&b, heap);
  ASSERT_EQ(gfWideBufAppendText(&b, u"kept"), 1);
  vm_test_fail_allocation(1);
  std::u16string big(2000, u'y');
  EXPECT_EQ(gfWideBufAppend(&b, big.data(), (int32_t)big.size()), 0);
  EXPECT_EQ(b.failed, 1);
  /* Later appends that would fit are refused too: the text never has a hole. */
  EXPECT_EQ(gfWideBufAppendChar(&b, u'z'), 0);
  EXPECT_EQ(gfWideBufAppendAscii(&b, "q"), 0);
  EXPECT_EQ(text_of(b), u"kept");
  gfWideBufFree(&b);
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
  vm_heap_destroy(heap);
}

}  // namespace
