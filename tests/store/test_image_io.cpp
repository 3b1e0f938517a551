/* test_image_io.cpp - compiled object images in and out: the writer's registry (each block
 * one record, shared blocks once), the stream and library outputs read back through the
 * reader's sources, the library search with its entry and companion names, and the library
 * list a loaded control keeps. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "api/host_support.h"
#include "store/image_io.h"
#include "store/store.h"
#include "support/temp.h"
#include "support/syntax_text.h"
#include "support/text.h"

namespace {

using Bytes = std::vector<uint8_t>;

/* Registers three blocks (one of them twice) and fills their copies. */
void register_blocks(GFImageWriter* writer, const int32_t* a, const int32_t* b) {
  GFSerialOut out;
  // Record numbers count from 1 in the order blocks are first met: a gets 1, b gets 2, and a again
  // answers 1 without adding a record.
  gfSerialRecord(writer, &out, a, 8);
  EXPECT_EQ(out.number, 1u);
  EXPECT_EQ(out.registered, 0);
  EXPECT_EQ(out.copy[0] | out.copy[7], 0);          /* a new copy starts zeroed */
  // Each copy is filled before the next registration, because the same out is reused and then
  // describes another record.
  memcpy(out.copy, a, 8);
  gfSerialRecord(writer, &out, b, 4);
  EXPECT_EQ(out.number, 2u);
  memcpy(out.copy, b, 4);
  gfSerialRecord(writer, &out, a, 8);
  EXPECT_EQ(out.number, 1u);                        /* met before: the same record */
  EXPECT_EQ(out.registered, 1);
  // A null block answers number 0 and adds no record, so the image expected below still counts
  // two.
  gfSerialRecord(writer, &out, nullptr, 8);
  EXPECT_EQ(out.number, 0u);
}

// Builds the whole image by hand: 8 bytes of signature and order byte, the count 2, then each
// record behind its length. That is 8 + 4 + (4 + 8) + (4 + 4) = 32 bytes. The blocks are appended
// as they lie in memory, so they agree with the little-endian counts on a little-endian machine.
Bytes expected_image(const int32_t* a, const int32_t* b) {
  Bytes out = {'P', 'G', 'F', '0', '9', '0', '0', 0, 2, 0, 0, 0, 8, 0, 0, 0};
  out.insert(out.end(), (const uint8_t*)a, (const uint8_t*)a + 8);
  out.insert(out.end(), {4, 0, 0, 0});
  out.insert(out.end(), (const uint8_t*)b, (const uint8_t*)b + 4);
  return out;
}

TEST(ImageIo, StreamOutputReadsBackTheSameBytes) {
  VM_HEAP heap = vm_heap_create(0);
  // The four different bytes of the first value would show a swapped or shifted copy, which a
  // small number could hide.
  const int32_t a[2] = {0x01020304, 5}, b[1] = {6};
  IStorage* root = nullptr;
  ASSERT_EQ(SXStgCreateMemory(nullptr, 0, 0, &root), S_OK);
  Bytes first, second;
  // The second pass creates "object" again in the same storage, so the create has to succeed over
  // the stream of the first pass.
  for (Bytes* written : {&first, &second}) {        /* two writers: the same bytes */
    // The writer lives for one pass only; the count of live blocks at the end relies on its
    // destructor having run.
    GFImageWriter writer(heap, u"gfSaveStorage");
    EXPECT_EQ(narrow(vm_memgroup_name(heap, writer.group)), "gfSaveStorage");
    register_blocks(&writer, a, b);
    IStream* stream = nullptr;
    ASSERT_EQ(root->lpVtbl->CreateStream(root, u"object", 0x1012, 0, 0, &stream), S_OK);
    writer.output = stream;
    EXPECT_EQ(gfWriteObjectStream(&writer), 1);
    GFImageReader reader{heap, 0, nullptr, nullptr, 0, nullptr, 0};
    // Nothing here seeks back between the write and the read, so the two calls must deal with the
    // stream's position themselves.
    ASSERT_EQ(gfImageReadStream(&reader, stream), 1);
    written->assign(reader.image, reader.image + reader.size);
    // The image read is a block of the heap that the caller frees, after copying it out; left
    // alone it would show in the live block count.
    vm_mem_free(heap, reader.image);
    stream->lpVtbl->Release(stream);
  }
  EXPECT_EQ(first, expected_image(a, b));
  EXPECT_EQ(second, first);
  // The extent is worked out from the bytes alone, without a size passed in: 32 for this image,
  // and 0 once the signature is spoilt.
  EXPECT_EQ(gfImageExtent(first.data()), first.size());
  Bytes other = first;
  other[0] = 'Q';
  EXPECT_EQ(gfImageExtent(other.data()), 0u);
  root->lpVtbl->Release(root);
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u);         /* the writer's group went with it */
  vm_heap_destroy(heap);
}

// Gives each test a temporary directory for its library files and a heap of its own. The tests
// leave the images they read in that heap, which goes in TearDown.
class ImageLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array rather than a pointer to a literal, since mkdtemp writes the final name over the X
    // characters.
    char pattern[] = "/tmp/qx_imagelib.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    heap = vm_heap_create(0);
  }
  void TearDown() override {
    vm_heap_destroy(heap);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  /* Writes entries {name, bytes} into the library file named. */
  void put(const std::string& file, const std::u16string& entry, const std::string& bytes) {
    // Called several times for one file, so opening for writing must keep the entries already
    // there. A failed ASSERT returns from this helper only; the calling test goes on.
    VmLibrary* library = vm_lib_open(nullptr, widen(dir + "/" + file).c_str(), VM_LIB_WRITE, 0);
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(vm_lib_entry_open(library, entry.c_str(), VM_LIB_WRITE, 0), 0);
    vm_lib_entry_write(library, bytes.data(), (uint32_t)bytes.size());
    vm_lib_entry_close(library);
    // Success is 1 here, while opening an entry reports it as 0.
    ASSERT_EQ(vm_lib_close(library), 1);
  }
  std::string dir;
  VM_HEAP heap = nullptr;
};

TEST_F(ImageLibrary, WriterEntryReadBackThroughTheApplicationsLibraries) {
  const int32_t a[2] = {7, 8}, b[1] = {9};
  {
    // The inner block ends the writer before anything is read, so the entry has to come from the
    // file alone.
    GFImageWriter writer(heap, u"gfSaveLibrary");
    register_blocks(&writer, a, b);
    EXPECT_EQ(gfWriteLibraryEntry(&writer, widen(dir + "/app.lib").c_str(), u"d_emp.gfo"), 1);
  }
  // The context keeps only a pointer to these characters, so folder must outlive app.
  std::u16string folder = widen(dir);
  VmAppContext app{};
  app.library_directory = folder.c_str();
  // The file was written as app.lib: the lookup in the library directory must not depend on case.
  const WCHAR* names[] = {u"APP.LIB"};
  GFImageReader reader{heap, 0, &app, nullptr, 0, nullptr, 0};
  ASSERT_EQ(gfImageReadLibrary(&reader, names, 1, u"d_emp"), 1);
  EXPECT_EQ(Bytes(reader.image, reader.image + reader.size), expected_image(a, b));
  EXPECT_EQ(reader.companion, nullptr);
  /* A writer that cannot make its library answers 0. */
  GFImageWriter failing(heap, u"gfSaveLibrary");
  // Registering needs no output, so it still succeeds here; the missing directory "none" shows
  // only when the entry is written.
  register_blocks(&failing, a, b);
  EXPECT_EQ(gfWriteLibraryEntry(&failing, widen(dir + "/none/app.lib").c_str(), u"x.gfo"), 0);
}

TEST_F(ImageLibrary, EntryAndCompanionNamesAndTheSearchOrder) {
  // These entries carry the signature but no records that could be walked: the library read hands
  // back raw bytes. The digit added to each tells which entry was found.
  std::string image = "PGF0900 and more";
  put("one.lib", u"plain.gfo", image + "1");
  put("one.lib", u"plain.bin", "companion");
  put("two.lib", u"plain.gfo", image + "2");
  put("two.lib", u"named.xyz", image + "3");
  put("two.lib", u"named.bin", "other companion");
  put("two.lib", u"alone.gfo", image + "4");
  std::u16string folder = widen(dir);
  VmAppContext app{};
  app.library_directory = folder.c_str();
  const WCHAR* list[] = {u"one.lib", u"two.lib", nullptr};
  app.libraries = list;
  app.library_count = 2;
  struct Case {
    const char* what;
    std::vector<const WCHAR*> names;
    bool context;
    const WCHAR* object;
    const char* image;                              /* NULL: not found */
    const char* companion;                          /* NULL: none */
  };
  // The cases hold pointers into these two strings, so they are declared first and stay alive
  // through the loop.
  std::u16string one = widen(dir + "/one.lib"), two = widen(dir + "/two.lib");
  // For example, "plain" becomes plain.gfo, which both libraries hold; one.lib is named first, so
  // the image ends in 1 and plain.bin comes with it. "named.xyz" is missing from one.lib, is found
  // in two.lib, and its companion is looked up as named.bin.
  const Case cases[] = {
      {"no dot: .gfo appended; the first library wins", {u"one.lib", u"two.lib"}, true, u"plain",
       "PGF0900 and more1", "companion"},
      {"an extension: the name as given, .bin in its place", {u"one.lib", u"two.lib"}, true,
       u"named.xyz", "PGF0900 and more3", "other companion"},
      {"no companion is no failure", {u"two.lib"}, true, u"alone", "PGF0900 and more4", nullptr},
      {"files by path without a context", {one.c_str(), two.c_str()}, false, u"alone",
       "PGF0900 and more4", nullptr},
      {"missing everywhere", {u"one.lib", u"two.lib"}, true, u"missing", nullptr, nullptr},
      {"no library names", {}, true, u"plain", nullptr, nullptr},
      {"a path is no application library", {one.c_str()}, true, u"plain", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // A fresh reader for each case keeps an image or companion of the case before from being taken
    // for this one's.
    GFImageReader reader{heap, 0, c.context ? &app : nullptr, nullptr, 0, nullptr, 0};
    int ok = gfImageReadLibrary(&reader, c.names.data(), (int)c.names.size(), c.object);
    ASSERT_EQ(ok != 0, c.image != nullptr) << c.what;
    if (!ok) continue;
    EXPECT_EQ(std::string((const char*)reader.image, reader.size), c.image) << c.what;
    std::string companion = reader.companion ? std::string((const char*)reader.companion, reader.companion_size) : "";
    EXPECT_EQ(companion, c.companion ? c.companion : "") << c.what;
  }
}

TEST(ImageLibraryList, LowerCaseCopiesAndThePictureList) {
  VM_HEAP heap = vm_heap_create(0);
  struct Case {
    std::vector<const WCHAR*> names;
    bool pictures;
  };
  // One name ending in .sxd, .dll or .exe, in either case, is enough for a picture list; the first
  // case mixes such a name with a plain library.
  const Case cases[] = {
      {{u"App.SXD", u"Other.LIB"}, true},
      {{u"forms.DLL"}, true},
      {{u"run.exe"}, true},
      {{u"forms.lib", u"more.pbl"}, false},
  };
  for (const Case& c : cases) {
    WCHAR** children = nullptr;
    WCHAR** pictures = nullptr;
    ASSERT_EQ(gfCopyLibraryList(heap, 0, c.names.data(), (int)c.names.size(), &children, &pictures), 1);
    ASSERT_NE(children, nullptr);
    for (size_t i = 0; i < c.names.size(); i++) {
      std::string lower = narrow(c.names[i]);
      for (char& ch : lower) ch = (char)tolower(ch);
      EXPECT_EQ(narrow(children[i]), lower);
      EXPECT_NE(children[i], c.names[i]);           /* a copy */
    }
    // The copied array has one slot more than there are names, and a null there ends it.
    EXPECT_EQ(children[c.names.size()], nullptr);
    EXPECT_EQ(pictures != nullptr, c.pictures) << narrow(c.names[0]);
  }
  // Starts as a non-null value, so the check below proves that the call itself stored the null.
  WCHAR** children = reinterpret_cast<WCHAR**>(1);
  WCHAR** pictures = nullptr;
  // No names is a success that gives no array at all, not an array holding just its end mark.
  EXPECT_EQ(gfCopyLibraryList(heap, 0, nullptr, 0, &children, &pictures), 1);
  EXPECT_EQ(children, nullptr);
  vm_heap_destroy(heap);
}

/* An image of some megabytes (its loaded control's heap told to grow by whole regions, taken
 * ready) read from a container file loads to the syntax its compile gives. */
TEST(ImageIo, ALargeImageFromAContainerFileLoadsToItsCompilesSyntax) {
  std::u16string text = u"release 9;\ndetail(height=20)\n"
                        u"table(column=(type=long name=id dbname=\"id\") column=(type=char(20) name=name dbname=\"name\")"
                        u" retrieve=\"select id, name from t\")\n";
  // Every expression differs, as in "id * 2 + len(name)" for i = 2, because objects with the same
  // expression text could share one root and the image would stay smaller.
  for (int i = 0; i < 6000; i++) {
    std::u16string n = widen(std::to_string(i));
    text += u"compute(band=detail name=k" + n + u" expression=\"id * " + n + u" + len(name)\" x=\"" + n +
            u"\" y=\"1\" width=\"10\" height=\"10\")\n";
  }
  WCHAR error[GF_ERROR_TEXT_SIZE] = {};
  GFControl* control = gfCompile(text.c_str(), error, nullptr);
  ASSERT_NE(control, nullptr) << narrow(error);
  std::string path = test_own_dir() + "large.stg";
  std::u16string file = widen(path);
  IStorage* root = nullptr;
  ASSERT_EQ(SXStgCreateDocfile(file.c_str(), 0x1012, 0, &root), S_OK);
  ASSERT_EQ(gfSaveStorage(root, text.c_str(), control), 1);
  // Committed before the release, since the file is opened afresh below and must hold everything
  // by then.
  ASSERT_EQ(root->lpVtbl->Commit(root, 0), S_OK);
  root->lpVtbl->Release(root);

  ASSERT_EQ(SXStgOpenStorage(file.c_str(), nullptr, 0, nullptr, 0, &root), S_OK);
  // Opened only to measure the image; the load further down is given the storage, not this stream.
  IStream* object = nullptr;
  STATSTG description;
  ASSERT_EQ(root->lpVtbl->OpenStream(root, u"object", nullptr, 0x10, 0, &object), S_OK);
  ASSERT_EQ(object->lpVtbl->Stat(object, &description, STATFLAG_NONAME), S_OK);
  object->lpVtbl->Release(object);
  // Guards the test's purpose: 2 MiB over 6000 computes is about 350 bytes each, and if records
  // shrink below that the loop needs more objects.
  EXPECT_GE(description.cbSize.LowPart, 2u * 1024 * 1024) << "too small an image to tell its heap";
  GFControl* loaded = gfLoadStorage(root, nullptr);
  // The storage goes before the loaded control is used, so the control must not depend on it any
  // more.
  root->lpVtbl->Release(root);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(syntax_of(loaded), syntax_of(control));
  gfFreeControl(loaded);
  gfFreeControl(control);
}

}  // namespace
