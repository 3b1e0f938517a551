/* test_files.cpp - the virtual machine's file services: file records (never a folder or a
 * FIFO), temporary names, the block over a storage stream, memory streams and readers, byte
 * swaps, application libraries (their file format read back, refused when cut short
 * anywhere) and the saved stores the machine keeps. */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qxvm25_file.h"
#include "support/temp.h"
#include "support/text.h"

namespace {

/* A fresh folder per test, removed with what it holds. */
class VmFiles : public ::testing::Test {
 protected:
  ScratchDirectory scratch;
  const std::string dir = scratch.path.string();
  std::u16string path(const std::string& name) const { return widen(dir + "/" + name); }
  std::vector<uint8_t> bytes_of(const std::string& name) const {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void write_file(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
  }
  bool exists(const std::string& name) const {
    struct stat st;
    return stat((dir + "/" + name).c_str(), &st) == 0;
  }
};

TEST_F(VmFiles, RecordsWriteReadAndCloseWithOrWithoutError) {
  VmFile file{};
  ASSERT_EQ(vm_file_create(nullptr, 0, &file, path("a.bin").c_str(), 0), 1);
  EXPECT_EQ(vm_file_begin_unicode(&file), 1);
  EXPECT_EQ(vm_file_write(&file, "abc", 3), 3u);
  EXPECT_EQ(vm_file_read(&file, nullptr, 0), 0u);              /* not open for reading */
  EXPECT_EQ(vm_file_close(&file, 1), 1);
  EXPECT_EQ(bytes_of("a.bin"), (std::vector<uint8_t>{0xFF, 0xFE, 'a', 'b', 'c'}));

  VmFile in{};
  ASSERT_EQ(vm_file_open(nullptr, 0, &in, path("a.bin").c_str(), 0), 1);
  EXPECT_EQ(vm_file_size(&in), 5u);
  char buffer[8] = {};
  EXPECT_EQ(vm_file_read(&in, buffer, 8), 5u);                 /* short at the end */
  EXPECT_EQ(vm_file_write(&in, "x", 1), 0u);                   /* not open for writing */
  EXPECT_EQ(vm_file_close(&in, 1), 1);
  EXPECT_EQ(vm_file_close(&in, 1), 0);                         /* closed already */

  /* An error close removes the file it made; a missing file or a folder does not open. */
  VmFile broken{};
  ASSERT_EQ(vm_file_create(nullptr, 0, &broken, path("b.bin").c_str(), 0), 1);
  EXPECT_EQ(vm_file_close(&broken, 0), 0);
  EXPECT_FALSE(exists("b.bin"));
  VmFile missing{};
  EXPECT_EQ(vm_file_open(nullptr, 0, &missing, path("none").c_str(), 0), 0);
  EXPECT_EQ(vm_file_open(nullptr, 0, &missing, widen(dir).c_str(), 0), 0);
  /* Nor does a FIFO, for reading or writing, and without waiting for a peer that never
     comes (the alarm ends a run that would block). */
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
  alarm(20);
  EXPECT_EQ(vm_file_open(nullptr, 0, &missing, path("pipe").c_str(), 0), 0);
  EXPECT_EQ(vm_file_create(nullptr, 0, &missing, path("pipe").c_str(), 0), 0);
  alarm(0);
  /* Exclusive creation refuses a file that is there. */
  EXPECT_EQ(vm_file_create(nullptr, VM_FILE_EXCLUSIVE, &missing, path("a.bin").c_str(), 0), 0);
  EXPECT_EQ(vm_file_replace(path("a.bin").c_str(), path("c.bin").c_str()), 1);
  EXPECT_TRUE(exists("c.bin") && !exists("a.bin"));
}

/* Reading at an offset leaves the reading position; the time of change moves with a write;
 * a file made with VM_FILE_NEW_INODE over an existing one leaves the old bytes to whoever
 * holds it open, and a link there is followed as without the flag. */
TEST_F(VmFiles, ReadsAtAnOffsetAndMakesANewFileBesideItsReaders) {
  write_file("a.bin", {'0', '1', '2', '3', '4', '5'});
  struct timespec old_times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/a.bin").c_str(), old_times, 0), 0);
  VmFile in{};
  ASSERT_EQ(vm_file_open(nullptr, 0, &in, path("a.bin").c_str(), 0), 1);
  EXPECT_EQ(vm_file_changed_at(&in), 1000000000000ull);
  char buffer[8] = {};
  EXPECT_EQ(vm_file_read_at(&in, 4, buffer, 8), 2u);           /* short at the end */
  EXPECT_EQ(std::string(buffer, 2), "45");
  EXPECT_EQ(vm_file_read_at(&in, 9, buffer, 1), 0u);
  EXPECT_EQ(vm_file_read(&in, buffer, 3), 3u);                 /* still at the start */
  EXPECT_EQ(std::string(buffer, 3), "012");

  VmFile out{};
  ASSERT_EQ(vm_file_create(nullptr, VM_FILE_NEW_INODE, &out, path("a.bin").c_str(), 0), 1);
  EXPECT_EQ(vm_file_write(&out, "new", 3), 3u);
  EXPECT_EQ(vm_file_read_at(&out, 0, buffer, 1), 0u);          /* not open for reading */
  EXPECT_EQ(vm_file_close(&out, 1), 1);
  EXPECT_EQ(bytes_of("a.bin"), (std::vector<uint8_t>{'n', 'e', 'w'}));
  EXPECT_EQ(vm_file_read_at(&in, 0, buffer, 8), 6u);           /* the old file, whole */
  EXPECT_EQ(std::string(buffer, 6), "012345");
  EXPECT_EQ(vm_file_changed_at(&in), 1000000000000ull);

  /* Without the flag the file is emptied in place: its reader sees it. */
  ASSERT_EQ(vm_file_close(&in, 1), 1);
  ASSERT_EQ(vm_file_open(nullptr, 0, &in, path("a.bin").c_str(), 0), 1);
  ASSERT_EQ(vm_file_create(nullptr, 0, &out, path("a.bin").c_str(), 0), 1);
  EXPECT_EQ(vm_file_read_at(&in, 0, buffer, 8), 0u);
  EXPECT_NE(vm_file_changed_at(&in), 1000000000000ull);
  vm_file_close(&out, 1);
  vm_file_close(&in, 1);
  EXPECT_EQ(vm_file_changed_at(&in), 0u);                      /* closed */

  /* A link is followed as before: its target is emptied, the link stays. */
  write_file("target.bin", {'t'});
  ASSERT_EQ(symlink((dir + "/target.bin").c_str(), (dir + "/link.bin").c_str()), 0);
  ASSERT_EQ(vm_file_create(nullptr, VM_FILE_NEW_INODE, &out, path("link.bin").c_str(), 0), 1);
  vm_file_close(&out, 1);
  struct stat st;
  ASSERT_EQ(lstat((dir + "/link.bin").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(bytes_of("target.bin").empty());
}

TEST_F(VmFiles, TemporaryNamesAreNewFilesMadeExclusively) {
  std::u16string folder = widen(dir);
  WCHAR first[MAX_PATH], second[MAX_PATH];
  UINT a = GetTempFileNameW(folder.c_str(), u"gfe", 0, first);
  UINT b = GetTempFileNameW(folder.c_str(), u"gfe", 0, second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(narrow(first), narrow(second));
  std::string name = narrow(first).substr(dir.size() + 1);
  EXPECT_EQ(name.substr(0, 3), "gfe");
  EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
  EXPECT_TRUE(exists(name));
  /* A given number only forms the name. */
  EXPECT_EQ(GetTempFileNameW(folder.c_str(), u"abcdef", 0x1f, first), 0x1fu);
  EXPECT_EQ(narrow(first), dir + "/abc1f.tmp");
  EXPECT_FALSE(exists("abc1f.tmp"));
  WCHAR temp[MAX_PATH];
  EXPECT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  EXPECT_EQ(narrow(temp).back(), '/');
  EXPECT_EQ(GetTempPathW(2, temp), 0u);
}

/* A stream that keeps what is written, takes at most `chunk` bytes per call and refuses
 * writes beyond `limit`. */
struct ChunkStream {
  IStream base;
  std::vector<uint8_t> bytes;
  size_t read_at = 0, chunk = 1000, limit = SIZE_MAX;
};
HRESULT chunk_read(IStream* self, void* buffer, ULONG count, ULONG* read) {
  auto* s = (ChunkStream*)self;
  size_t n = std::min<size_t>({count, s->chunk, s->bytes.size() - s->read_at});
  memcpy(buffer, s->bytes.data() + s->read_at, n);
  s->read_at += n;
  *read = (ULONG)n;
  return S_OK;
}
HRESULT chunk_write(IStream* self, const void* data, ULONG count, ULONG* written) {
  auto* s = (ChunkStream*)self;
  size_t n = std::min<size_t>({count, s->chunk, s->limit - s->bytes.size()});
  s->bytes.insert(s->bytes.end(), (const uint8_t*)data, (const uint8_t*)data + n);
  *written = (ULONG)n;
  return S_OK;
}
IStreamVtbl chunk_table() {
  IStreamVtbl table{};
  table.Read = chunk_read;
  table.Write = chunk_write;
  return table;
}

/* Only a store the machine was given is removed when released, and only once. */
TEST_F(VmFiles, SavedStoresAreReleasedOnlyWhenKept) {
  write_file("kept.stg", {1, 2});
  write_file("other.stg", {3});
  const std::u16string kept = path("kept.stg"), other = path("other.stg");
  EXPECT_EQ(vm_saved_store_keep(nullptr), 0);
  EXPECT_EQ(vm_saved_store_keep(u""), 0);
  ASSERT_EQ(vm_saved_store_keep(kept.c_str()), 1);
  EXPECT_EQ(vm_saved_store_held(kept.c_str()), 1);
  EXPECT_EQ(vm_saved_store_held(other.c_str()), 0);
  vm_op6017(other.c_str(), other.c_str());
  EXPECT_TRUE(exists("other.stg"));
  vm_op6017(nullptr, nullptr);
  vm_op6017(kept.c_str(), kept.c_str());
  EXPECT_FALSE(exists("kept.stg"));
  EXPECT_EQ(vm_saved_store_held(kept.c_str()), 0);
  write_file("kept.stg", {4});            /* a new file under the name is not the machine's */
  vm_op6017(kept.c_str(), kept.c_str());
  EXPECT_TRUE(exists("kept.stg"));
}

TEST(VmStreamBlock, WritesAndReadsThroughTheBufferInPieces) {
  static const IStreamVtbl table = chunk_table();
  ChunkStream stream;
  stream.base.lpVtbl = &table;
  std::vector<uint8_t> data(150001);
  for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i * 7);
  std::vector<uint8_t> buffer(VM_STREAM_BLOCK_SIZE);
  VmStreamBlock block{buffer.data(), &stream.base, 0, 0, VM_STREAM_BLOCK_SIZE};
  EXPECT_EQ(vm_stream_write(&block, data.data(), 100000), 100000u);
  EXPECT_EQ(vm_stream_write(&block, data.data() + 100000, 50001), 50001u);
  EXPECT_EQ(stream.bytes.size(), 2u * VM_STREAM_BLOCK_SIZE);  /* two full buffers so far */
  EXPECT_NE(vm_stream_write(&block, nullptr, 0), 0u);
  EXPECT_EQ(stream.bytes, data);

  VmStreamBlock in{buffer.data(), &stream.base, 0, 0, VM_STREAM_BLOCK_SIZE};
  std::vector<uint8_t> back(data.size() + 10);
  EXPECT_EQ(vm_stream_read(&in, back.data(), 3), 3u);
  EXPECT_EQ(vm_stream_read(&in, back.data() + 3, (uint32_t)back.size() - 3), data.size() - 3);
  back.resize(data.size());
  EXPECT_EQ(back, data);

  /* A stream that stops taking bytes: the flush says so. */
  ChunkStream full;
  full.base.lpVtbl = &table;
  full.limit = 10;
  VmStreamBlock out{buffer.data(), &full.base, 0, 0, VM_STREAM_BLOCK_SIZE};
  EXPECT_EQ(vm_stream_write(&out, data.data(), 20), 20u);
  EXPECT_EQ(vm_stream_write(&out, nullptr, 0), 0u);
}

TEST(VmSerStream, ReserveCommitAndBoundedReaders) {
  VmSerStream* stream = vm_ser_create(nullptr);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(vm_ser_data(stream), nullptr);
  auto* room = (uint8_t*)vm_ser_reserve(stream, 5);
  ASSERT_NE(room, nullptr);
  memcpy(room, "hello", 5);
  EXPECT_EQ(vm_ser_size(stream), 0u);                          /* not yet committed */
  vm_ser_commit(stream, 5);
  EXPECT_EQ(vm_ser_set_size(stream, 100000, 0), 1);
  EXPECT_EQ(vm_ser_size(stream), 5u);                          /* room only */
  VmSerReader* reader = vm_ser_reader_open(stream);
  EXPECT_EQ(vm_ser_reader_skip(reader, 2), 1);
  EXPECT_EQ(vm_ser_reader_tell(reader), 2u);
  EXPECT_EQ(*vm_ser_reader_data(reader), 'l');
  EXPECT_EQ(vm_ser_reader_skip(reader, 4), 0);                 /* only 3 left: not moved */
  EXPECT_EQ(vm_ser_reader_size(reader), 3u);
  memcpy(vm_ser_reserve(stream, 1), "!", 1);
  vm_ser_commit(stream, 1);
  EXPECT_EQ(vm_ser_reader_size(reader), 4u);                   /* appends are seen */
  vm_ser_reader_rewind(reader);
  EXPECT_EQ(vm_ser_reader_tell(reader), 0u);
  vm_ser_rewind(stream);
  EXPECT_EQ(vm_ser_size(stream), 0u);
  EXPECT_EQ(vm_ser_reader_size(reader), 0u);
  vm_ser_reader_close(reader);
  vm_ser_destroy(stream);
}

/* Streams of megabytes keep every byte held as they grow: from small blocks into large
 * ones, from a large one into a larger, by appends of all sizes and by set_size, with a
 * reader seeing the bytes where they moved. */
TEST(VmSerStream, GrowingPastMegabytesKeepsEveryByte) {
  VmSerStream* stream = vm_ser_create(nullptr);
  VmSerReader* reader = vm_ser_reader_open(stream);
  std::string expected;
  auto append = [&](uint32_t n) {
    auto* room = (uint8_t*)vm_ser_reserve(stream, n);
    ASSERT_NE(room, nullptr);
    for (uint32_t i = 0; i < n; i++) room[i] = (uint8_t)((expected.size() + i) * 31 / 7);
    expected.append((const char*)room, n);
    vm_ser_commit(stream, n);
  };
  append(1000);
  append(3u << 20);                                            /* small into large at once */
  for (int i = 0; i < 40; i++) append(65536 + 17);             /* large into larger, in steps */
  ASSERT_EQ(vm_ser_set_size(stream, 12u << 20, 0), 1);
  append(5);
  ASSERT_EQ(vm_ser_size(stream), expected.size());
  EXPECT_TRUE(memcmp(vm_ser_data(stream), expected.data(), expected.size()) == 0);
  ASSERT_EQ(vm_ser_reader_skip(reader, 4000000), 1);
  EXPECT_EQ(vm_ser_reader_size(reader), expected.size() - 4000000);
  EXPECT_EQ(*vm_ser_reader_data(reader), (uint8_t)expected[4000000]);
  vm_ser_rewind(stream);
  append(7u << 20);                                            /* the room is used again */
  EXPECT_EQ(vm_ser_size(stream), 7u << 20);
  vm_ser_reader_close(reader);
  vm_ser_destroy(stream);
}

TEST(VmSerStream, TypedItemsHaveTheDocumentedBytesAndReadBack) {
  VmSerStream* stream = vm_ser_create(nullptr);
  VmDateTime when{250000, 124, 2, 29, 13, 45, 30, 0};
  VmDecimal price{0, 2, VM_DECIMAL_NEGATIVE, 0, 12345};
  ASSERT_TRUE(vm_ser_write_string(stream, u"Hi") && vm_ser_write_int32(stream, -2) &&
              vm_ser_write_uint32(stream, 0xA0B0C0D0u) && vm_ser_write_int16(stream, -3) &&
              vm_ser_write_uint16(stream, 0xBEEF) && vm_ser_write_byte(stream, 5) &&
              vm_ser_write_double(stream, 1.5) && vm_ser_write_real(stream, 0.25f) &&
              vm_ser_write_datetime(stream, &when) && vm_ser_write_decimal(stream, &price) &&
              vm_ser_write_string(stream, nullptr));
  const uint8_t head[] = {2, 0, 0, 0, 'H', 0, 'i', 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xD0, 0xC0, 0xB0, 0xA0,
                          0xFD, 0xFF, 0xEF, 0xBE, 5};
  ASSERT_EQ(vm_ser_size(stream), sizeof head + 8 + 4 + 12 + 16 + 4);
  EXPECT_EQ(memcmp(vm_ser_data(stream), head, sizeof head), 0);

  VM_HEAP heap = vm_heap_create(0);
  VmSerReader* reader = vm_ser_reader_open(stream);
  WCHAR* text = nullptr;
  int32_t i32;
  uint32_t u32;
  int16_t i16;
  uint16_t u16;
  uint8_t byte;
  double d;
  float f;
  VmDateTime w;
  VmDecimal p;
  ASSERT_TRUE(vm_ser_read_string(reader, heap, 0, &text));
  EXPECT_EQ(std::u16string(text), u"Hi");
  ASSERT_TRUE(vm_ser_read_int32(reader, &i32) && vm_ser_read_uint32(reader, &u32) &&
              vm_ser_read_int16(reader, &i16) && vm_ser_read_uint16(reader, &u16) &&
              vm_ser_read_byte(reader, &byte) && vm_ser_read_double(reader, &d) &&
              vm_ser_read_real(reader, &f) && vm_ser_read_datetime(reader, &w) &&
              vm_ser_read_decimal(reader, &p));
  EXPECT_EQ(i32, -2);
  EXPECT_EQ(u32, 0xA0B0C0D0u);
  EXPECT_EQ(i16, -3);
  EXPECT_EQ(u16, 0xBEEF);
  EXPECT_EQ(byte, 5);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(f, 0.25f);
  EXPECT_EQ(memcmp(&w, &when, sizeof w), 0);
  EXPECT_EQ(memcmp(&p, &price, sizeof p), 0);
  WCHAR* empty = nullptr;
  ASSERT_TRUE(vm_ser_read_string(reader, heap, 0, &empty));
  EXPECT_EQ(empty[0], 0);
  /* at the end every read fails and leaves the reader where it is */
  EXPECT_FALSE(vm_ser_read_byte(reader, &byte));
  EXPECT_EQ(vm_ser_reader_size(reader), 0u);
  vm_ser_reader_close(reader);
  vm_ser_destroy(stream);
  vm_heap_destroy(heap);
}

TEST(VmSerStream, ShortItemsAreNotTakenAndLongTextCountsAllocateNothing) {
  VM_HEAP heap = vm_heap_create(0);
  VmSerStream* stream = vm_ser_create(nullptr);
  const uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0x7F, 'a', 0, 1, 2, 3};
  ASSERT_TRUE(vm_ser_load(stream, bytes, sizeof bytes));
  VmSerReader* reader = vm_ser_reader_open(stream);
  WCHAR* text = (WCHAR*)1;
  EXPECT_FALSE(vm_ser_read_string(reader, heap, 0, &text));   /* 2 G units, 5 bytes left */
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(vm_ser_reader_tell(reader), 0u);
  ASSERT_TRUE(vm_ser_reader_skip(reader, 6));
  double d;
  VmDecimal p;
  EXPECT_FALSE(vm_ser_read_double(reader, &d));
  EXPECT_FALSE(vm_ser_read_decimal(reader, &p));
  EXPECT_EQ(vm_ser_reader_tell(reader), 6u);
  vm_ser_reader_close(reader);
  vm_ser_destroy(stream);
  /* A whole decimal whose scale passes 28 is not taken either; 28 is. */
  for (uint8_t scale : {255, 29, 28}) {
    SCOPED_TRACE((int)scale);
    VmDecimal saved{0, scale, 0, 0, 5};
    stream = vm_ser_create(nullptr);
    ASSERT_TRUE(vm_ser_load(stream, &saved, sizeof saved));
    reader = vm_ser_reader_open(stream);
    EXPECT_EQ(vm_ser_read_decimal(reader, &p), scale <= 28 ? 1 : 0);
    EXPECT_EQ(vm_ser_reader_tell(reader), scale <= 28 ? 16u : 0u);
    vm_ser_reader_close(reader);
    vm_ser_destroy(stream);
  }
  vm_heap_destroy(heap);
}

TEST(VmSwap, ReversesEachScalarByItsWidth) {
  uint16_t a = 0x1234;
  uint32_t b = 0x11223344;
  uint64_t c = 0x0102030405060708ull;
  vm_swap16(&a);
  vm_swap32(&b);
  vm_swap64(&c);
  EXPECT_EQ(a, 0x3412);
  EXPECT_EQ(b, 0x44332211u);
  EXPECT_EQ(c, 0x0807060504030201ull);
  VmDateTime when{0x00010203, 0x0102, 5, 6, 7, 8, 9, 10};
  vm_swap_datetime(&when, 0);
  EXPECT_EQ(when.microseconds, 0x03020100);
  EXPECT_EQ(when.year, 0x0201);
  EXPECT_EQ(when.month, 5);                                    /* single bytes stay */
  EXPECT_EQ(when.reserved, 10);
  VmDecimal d{0x0001, 2, VM_DECIMAL_NEGATIVE, 0x01020304, 0x1122334455667788ull};
  vm_swap_decimal(&d);
  EXPECT_EQ(d.reserved, 0x0100);
  EXPECT_EQ(d.scale, 2);
  EXPECT_EQ(d.sign, VM_DECIMAL_NEGATIVE);
  EXPECT_EQ(d.hi, 0x04030201u);
  EXPECT_EQ(d.lo, 0x8877665544332211ull);
}

/* Writes entries into a library and closes it. */
void make_library(const std::u16string& file, const std::vector<std::pair<std::u16string, std::string>>& entries) {
  VmLibrary* library = vm_lib_open(nullptr, file.c_str(), VM_LIB_WRITE, 0);
  ASSERT_NE(library, nullptr);
  for (const auto& [name, data] : entries) {
    ASSERT_EQ(vm_lib_entry_open(library, name.c_str(), VM_LIB_WRITE, 0), 0);
    EXPECT_EQ(vm_lib_entry_write(library, data.data(), (uint32_t)data.size()), data.size());
    vm_lib_entry_close(library);
  }
  ASSERT_EQ(vm_lib_close(library), 1);
}

std::string read_entry(VmLibrary* library, const std::u16string& name) {
  VmLibEntryInfo info{};
  if (vm_lib_entry_info(library, name.c_str(), &info) != 0) return "<none>";
  if (vm_lib_entry_open(library, name.c_str(), VM_LIB_READ, 0) != 0) return "<closed>";
  std::string data(info.size, '\0');
  uint32_t n = vm_lib_entry_read(library, data.data(), info.size);
  vm_lib_entry_close(library);
  return n == info.size ? data : "<short>";
}

TEST_F(VmFiles, LibraryEntriesWrittenAndReadBackByteForByte) {
  make_library(path("app.lib"), {{u"d_emp.gfo", "PGF0900 image"}, {u"d_emp.bin", ""}});
  /* The format: magic, count, then {name bytes, UTF-16 name with NUL, size, data}. */
  std::vector<uint8_t> file = bytes_of("app.lib");
  std::vector<uint8_t> expected = {'Q', 'X', 'V', 'M', 'L', 'I', 'B', '1', 2, 0, 0, 0};
  auto put = [&](const std::u16string& name, const std::string& data) {
    expected.insert(expected.end(), {(uint8_t)((name.size() + 1) * 2), 0, 0, 0});
    for (char16_t c : name) expected.insert(expected.end(), {(uint8_t)c, 0});
    expected.insert(expected.end(), {0, 0, (uint8_t)data.size(), 0, 0, 0});
    expected.insert(expected.end(), data.begin(), data.end());
  };
  put(u"d_emp.gfo", "PGF0900 image");
  put(u"d_emp.bin", "");
  EXPECT_EQ(file, expected);

  VmLibrary* library = vm_lib_open(nullptr, path("app.lib").c_str(), VM_LIB_READ, 0);
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(read_entry(library, u"D_EMP.GFO"), "PGF0900 image");   /* any case */
  EXPECT_EQ(read_entry(library, u"d_emp.bin"), "");
  EXPECT_EQ(read_entry(library, u"other.gfo"), "<none>");
  EXPECT_EQ(vm_lib_entry_open(library, u"other.gfo", VM_LIB_READ, 0), 1);
  EXPECT_EQ(vm_lib_entry_open(library, u"d_emp.gfo", VM_LIB_WRITE, 0), -1);  /* read-only */
  EXPECT_EQ(vm_lib_close(library), 1);

  /* Rewriting one entry keeps the other. */
  library = vm_lib_open(nullptr, path("app.lib").c_str(), VM_LIB_WRITE, 0);
  ASSERT_EQ(vm_lib_entry_open(library, u"d_emp.gfo", VM_LIB_WRITE, 0), 0);
  EXPECT_EQ(vm_lib_entry_write(library, "new", 3), 3u);
  vm_lib_entry_close(library);
  ASSERT_EQ(vm_lib_close(library), 1);
  library = vm_lib_open(nullptr, path("app.lib").c_str(), VM_LIB_READ, 0);
  EXPECT_EQ(read_entry(library, u"d_emp.gfo"), "new");
  EXPECT_EQ(read_entry(library, u"d_emp.bin"), "");
  vm_lib_close(library);
}

/* A library open for reading reads its entries from the file it opened, part by part, even
 * once a writer has replaced that file: the entries are not copied when it opens. */
TEST_F(VmFiles, LibraryOpenForReadingKeepsTheFileItOpened) {
  make_library(path("app.lib"), {{u"a.gfo", "first|second"}, {u"b.gfo", "2"}});
  VmLibrary* reading = vm_lib_open(nullptr, path("app.lib").c_str(), VM_LIB_READ, 0);
  ASSERT_NE(reading, nullptr);
  make_library(path("app.lib"), {{u"a.gfo", "changed"}});
  ASSERT_EQ(vm_lib_entry_open(reading, u"a.gfo", VM_LIB_READ, 0), 0);
  char part[16] = {};
  EXPECT_EQ(vm_lib_entry_read(reading, part, 6), 6u);
  EXPECT_EQ(std::string(part, 6), "first|");
  EXPECT_EQ(vm_lib_entry_read(reading, part, sizeof part), 6u);   /* what is left */
  EXPECT_EQ(std::string(part, 6), "second");
  EXPECT_EQ(vm_lib_entry_read(reading, part, sizeof part), 0u);
  vm_lib_entry_close(reading);
  EXPECT_EQ(read_entry(reading, u"b.gfo"), "2");
  EXPECT_EQ(read_entry(reading, u"a.gfo"), "first|second");       /* from its start again */
  EXPECT_EQ(vm_lib_close(reading), 1);
  reading = vm_lib_open(nullptr, path("app.lib").c_str(), VM_LIB_READ, 0);
  ASSERT_NE(reading, nullptr);
  EXPECT_EQ(read_entry(reading, u"a.gfo"), "changed");
  vm_lib_close(reading);
}

TEST_F(VmFiles, LibraryFileCutOrBentAnywhereIsRefused) {
  make_library(path("app.lib"), {{u"a.gfo", "xyz"}, {u"b", "1"}});
  std::vector<uint8_t> good = bytes_of("app.lib");
  for (size_t cut = 0; cut < good.size(); cut++) {
    write_file("cut.lib", std::vector<uint8_t>(good.begin(), good.begin() + (long)cut));
    VmLibrary* library = vm_lib_open(nullptr, path("cut.lib").c_str(), VM_LIB_READ, 0);
    EXPECT_EQ(library, nullptr) << "cut at " << cut;
    if (library) vm_lib_close(library);
  }
  struct Case { const char* what; size_t at; uint8_t value; };
  const Case cases[] = {
      {"wrong magic", 0, 'X'},
      {"count too large", 8, 200},
      {"odd name length", 12, 13},
      {"name without its NUL", 12 + 4 + 10, 'x'},
      {"NUL inside a name", 12 + 4 + 2, 0},
      {"data size past the end", 12 + 4 + 12, 99},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bent = good;
    bent[c.at] = c.value;
    write_file("bent.lib", bent);
    VmLibrary* library = vm_lib_open(nullptr, path("bent.lib").c_str(), VM_LIB_READ, 0);
    EXPECT_EQ(library, nullptr) << c.what;
    if (library) vm_lib_close(library);
  }
  /* Two entries whose names differ only in case. */
  make_library(path("two.lib"), {{u"a", "1"}, {u"b", "2"}});
  std::vector<uint8_t> twice = bytes_of("two.lib");
  twice[12 + 4 + 4 + 4 + 1 + 4] = 'A';                        /* the second name, "b" */
  write_file("two.lib", twice);
  EXPECT_EQ(vm_lib_open(nullptr, path("two.lib").c_str(), VM_LIB_READ, 0), nullptr);
}

TEST_F(VmFiles, ApplicationLibrariesOpenOnlyByBareAllowedName) {
  make_library(path("one.lib"), {{u"x.gfo", "1"}});
  make_library(path("two.lib"), {{u"y.gfo", "2"}, {u"x.gfo", "other"}});
  std::u16string folder = widen(dir);
  const WCHAR* list[] = {u"one.lib", u"TWO.LIB", nullptr};
  VmAppContext app{};
  app.library_directory = folder.c_str();
  app.libraries = list;
  app.library_count = 2;
  struct Case { const WCHAR* name; bool opens; };
  const Case cases[] = {{u"one.lib", true}, {u"two.lib", true}, {u"three.lib", false},
                        {u"../one.lib", false}, {u"sub/one.lib", false}, {u"c:one.lib", false},
                        {u"..", false}};
  for (const Case& c : cases) {
    VmLibrary* library = vm_app_lib_open(&app, nullptr, c.name);
    EXPECT_EQ(library != nullptr, c.opens) << narrow(c.name);
    if (library) vm_lib_close(library);
  }
  /* The first library in list order that holds the entry answers, with the entry open. */
  for (auto [entry, expected] : {std::pair{u"x.gfo", "1"}, {u"y.gfo", "2"}}) {
    VmLibrary* library = vm_app_find_entry(&app, nullptr, entry, VM_LIB_READ, 0);
    ASSERT_NE(library, nullptr);
    char data[8] = {};
    vm_lib_entry_read(library, data, sizeof data);
    EXPECT_STREQ(data, expected);
    vm_lib_close(library);
  }
  EXPECT_EQ(vm_app_find_entry(&app, nullptr, u"z.gfo", VM_LIB_READ, 0), nullptr);
  app.library_directory = nullptr;
  EXPECT_EQ(vm_app_lib_open(&app, nullptr, u"one.lib"), nullptr);
}

}  // namespace
