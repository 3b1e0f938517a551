/* test_blobtext.cpp - the text form of a blob: written in upper case after "SXBLOB", read in
 * either case into a counted blob; texts without a byte, with an odd digit or another
 * character, or with another prefix are refused. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/blobtext.h"
#include "support/text.h"

TEST(BlobText, WrittenUpperCaseAndReadInEitherCase) {
  VM_HEAP heap = vm_heap_create(0);
  const uint8_t bytes[] = {0x01, 0xAB};
  WCHAR* text = gfBlobTextWrite(heap, 0, bytes, 2);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(narrow(text), "SXBLOB01AB");
  for (const char16_t* in : {u"SXBLOB01AB", u"SXBLOB01ab"}) {
    void* blob = nullptr;
    ASSERT_EQ(gfBlobTextRead(heap, in, &blob), 0) << narrow(in);
    uint32_t count;
    memcpy(&count, blob, 4);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(memcmp((uint8_t*)blob + 4, bytes, 2), 0);
    vm_mem_free(heap, blob);
  }
  vm_mem_free(heap, text);
  vm_heap_destroy(heap);
}

TEST(BlobText, TextsThatAreNotBlobTextAreRefused) {
  VM_HEAP heap = vm_heap_create(0);
  for (const char16_t* in : {u"SXBLOB", u"SXBLOB0", u"sxblob01", u"SXBLOB0G", u"SXBLO01", u"SXBLOB 1"}) {
    void* blob = (void*)1;
    EXPECT_EQ(gfBlobTextRead(heap, in, &blob), -5) << narrow(in);
    EXPECT_EQ(blob, nullptr);
  }
  void* blob = nullptr;
  EXPECT_EQ(gfBlobTextRead(heap, nullptr, &blob), -5);
  vm_heap_destroy(heap);
}
