/* test_blobtext.cpp - the text form of a blob: written in upper case after "SXBLOB", read in
 * either case into a counted blob; texts without a byte, with an odd digit or another
 * character, or with another prefix are refused. */
#include <gtest/gtest.h>

#include <algorithm>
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

/* The text written in pieces as it is made is the whole text, a byte never cut between two
 * pieces; a writer that stops ends the writing. */
TEST(BlobText, WrittenInPiecesIsTheWholeText) {
  VM_HEAP heap = vm_heap_create(0);
  struct Sink {
    std::string text;
    size_t pieces = 0, stop_at = SIZE_MAX;
  };
  auto take = [](void* context, const char* piece, size_t count) {
    auto* sink = static_cast<Sink*>(context);
    if (++sink->pieces == sink->stop_at) return false;
    EXPECT_EQ(count % 2, 0u);             /* six prefix characters, two a byte */
    sink->text.append(piece, count);
    return true;
  };
  for (uint32_t length : {0u, 1u, 32765u, 32766u, 70000u}) {
    std::string bytes(length, '\0');
    for (uint32_t i = 0; i < length; i++) bytes[i] = (char)(i * 37 + 11);
    WCHAR* whole = gfBlobTextWrite(heap, 0, bytes.data(), length);
    ASSERT_NE(whole, nullptr);
    Sink sink;
    EXPECT_TRUE(gfBlobTextWriteTo(bytes.data(), length, take, &sink));
    EXPECT_EQ(sink.text, narrow(whole)) << length;
    vm_mem_free(heap, whole);
  }
  std::string bytes(70000, 'x');
  Sink stopped;
  stopped.stop_at = 2;
  EXPECT_FALSE(gfBlobTextWriteTo(bytes.data(), 70000, take, &stopped));
  EXPECT_EQ(stopped.pieces, 2u);
  vm_heap_destroy(heap);
}

/* Bytes handed to the writer in pieces of any size, each byte value among them, give the
 * text of the whole; a piece of the text is never over 64 KB. */
TEST(BlobText, FedInPiecesIsTheTextOfTheWhole) {
  VM_HEAP heap = vm_heap_create(0);
  std::string bytes(200000, '\0');
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (char)(i * 131 + i / 256);
  WCHAR* whole = gfBlobTextWrite(heap, 0, bytes.data(), (uint32_t)bytes.size());
  ASSERT_NE(whole, nullptr);
  struct Sink {
    std::string text;
    size_t largest = 0;
  };
  auto take = [](void* context, const char* piece, size_t count) {
    auto* sink = static_cast<Sink*>(context);
    sink->text.append(piece, count);
    if (count > sink->largest) sink->largest = count;
    return true;
  };
  for (size_t step : {1u, 7u, 16u, 17u, 4099u, 65536u, 200000u}) {
    Sink sink;
    static GFBlobTextWriter writer;
    gfBlobTextBegin(&writer, take, &sink);
    for (size_t at = 0; at < bytes.size(); at += step)
      ASSERT_TRUE(gfBlobTextPut(&writer, bytes.data() + at, std::min(step, bytes.size() - at)));
    ASSERT_TRUE(gfBlobTextEnd(&writer));
    EXPECT_EQ(sink.text, narrow(whole)) << step;
    EXPECT_LE(sink.largest, 65536u);
  }
  vm_mem_free(heap, whole);
  vm_heap_destroy(heap);
}

/* Random blobs of random lengths come back byte for byte from their text, whichever case
 * the digits are read in. */
TEST(BlobText, RandomBlobsRoundTrip) {
  VM_HEAP heap = vm_heap_create(0);
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  for (int round = 0; round < 200; round++) {
    uint32_t length = 1 + next() % 300;
    std::string bytes(length, '\0');
    for (char& b : bytes) b = (char)next();
    WCHAR* text = gfBlobTextWrite(heap, 0, bytes.data(), length);
    ASSERT_NE(text, nullptr);
    if (round % 2)                        /* every other text read in lower case */
      for (WCHAR* p = text + 6; *p; p++)
        if (*p >= u'A' && *p <= u'F') *p = (WCHAR)(*p - u'A' + u'a');
    void* blob = nullptr;
    ASSERT_EQ(gfBlobTextRead(heap, text, &blob), 0) << round;
    uint32_t count;
    memcpy(&count, blob, 4);
    ASSERT_EQ(count, length);
    EXPECT_EQ(memcmp((uint8_t*)blob + 4, bytes.data(), length), 0) << round;
    vm_mem_free(heap, blob);
    vm_mem_free(heap, text);
  }
  vm_heap_destroy(heap);
}

/* A text whose digits run long is checked at every place: any one unit that is no digit
 * there (another letter, a unit past 255 whose low byte is a digit, the other half of the
 * UTF-16 range) refuses the whole text. */
TEST(BlobText, ANonDigitAnywhereIsRefused) {
  VM_HEAP heap = vm_heap_create(0);
  std::u16string good = u"SXBLOB";
  for (int i = 0; i < 40; i++) good += u"0aF9"[i % 4];
  void* blob = nullptr;
  ASSERT_EQ(gfBlobTextRead(heap, good.c_str(), &blob), 0);
  vm_mem_free(heap, blob);
  for (char16_t bad : {u'g', u'G', u'/', u':', u'@', u'`', u' ', (char16_t)0x0130, (char16_t)0x0141, (char16_t)0x8030})
    for (size_t at = 6; at < good.size(); at++) {
      std::u16string text = good;
      text[at] = bad;
      blob = (void*)1;
      ASSERT_EQ(gfBlobTextRead(heap, text.c_str(), &blob), -5) << at << " " << (int)bad;
      EXPECT_EQ(blob, nullptr);
    }
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
  vm_heap_destroy(heap);
}
