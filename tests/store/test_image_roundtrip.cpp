/* test_image_roundtrip.cpp - every example and fixture through its compiled image: compiled,
 * written, loaded back from the image's bytes, and the loaded control writes the same syntax
 * text as the compiled one; written twice, the same bytes; the tables the writer and the
 * loader walk are sound. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/host_support.h"
#include "store/image_io.h"
#include "store/store.h"
#include "support/text.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<std::string> definitions() {
  std::vector<std::string> out;
  for (const char* dir : {QX_EXAMPLES, QX_FIXTURES, QX_FIXTURES "/syngen"})
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".gfs") out.push_back(entry.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::u16string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return widen(s.str());
}

std::string syntax_of(GFControl* control) {
  VM_HEAP heap = vm_heap_create(0);
  WCHAR* text = nullptr;
  std::string out = gfHostSyntax(control, heap, &text) == 0 && text ? narrow(text) : "(no syntax)";
  vm_heap_destroy(heap);
  return out;
}

/* The control's image, written through a storage stream and read back whole. */
Bytes image_of(GFControl* control, std::string* reason) {
  IStorage* root = nullptr;
  if (SXStgCreateMemory(nullptr, 0, 0, &root) != S_OK) return {};
  IStream* stream = nullptr;
  root->lpVtbl->CreateStream(root, u"object", 0x1012, 0, 0, &stream);
  Bytes out;
  {
    GFImageWriter writer(control->heap, u"test");
    writer.output = stream;
    if (gfSerializeRoot(&writer, control) && gfWriteObjectStream(&writer)) {
      STATSTG description;
      stream->lpVtbl->Stat(stream, &description, STATFLAG_NONAME);
      out.resize(description.cbSize.LowPart);
      LARGE_INTEGER zero{};
      stream->lpVtbl->Seek(stream, zero, 0, nullptr);
      ULONG read = 0;
      stream->lpVtbl->Read(stream, out.data(), (ULONG)out.size(), &read);
    }
    *reason = writer.reason;
  }
  stream->lpVtbl->Release(stream);
  root->lpVtbl->Release(root);
  return out;
}

TEST(ImageTables, MembersSitOnTheirFields) {
  const char* first = nullptr;
  EXPECT_EQ(gfImageSchemaFaults(&first), 0) << first;
}

/* The control saved into a storage whose "source" does not compile, loaded back: only the
 * image can give the control. */
GFControl* through_storage(GFControl* control) {
  IStorage* root = nullptr;
  if (SXStgCreateMemory(nullptr, 0, 0, &root) != S_OK) return nullptr;
  GFControl* loaded = gfSaveStorage(root, u"not a definition", control) == 1 ? gfLoadStorage(root, nullptr) : nullptr;
  root->lpVtbl->Release(root);
  return loaded;
}

/* The control saved as the entry "name.gfo" of a library file, loaded back by its name. */
GFControl* through_library(GFControl* control, const std::string& library) {
  std::u16string file = widen(library);
  if (gfSaveLibrary(control, file.c_str(), u"name.gfo") != 1) return nullptr;
  const WCHAR* names[] = {file.c_str()};
  return gfLoadLibrary(names, 1, u"name", nullptr);
}

TEST(ImageRoundTrip, EveryDefinitionLoadsToTheSameSyntax) {
  char pattern[] = "/tmp/qx_roundtrip.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string library = std::string(pattern) + "/app.lib";
  for (const std::string& path : definitions()) {
    SCOPED_TRACE(path);
    std::u16string text = read_text(path);
    WCHAR error[GF_ERROR_TEXT_SIZE] = {};
    GFControl* control = gfCompile((const WCHAR*)text.c_str(), error, nullptr);
    if (!control) continue;                        /* fixtures of compile errors */
    std::string reason;
    Bytes image = image_of(control, &reason);
    ASSERT_FALSE(image.empty()) << reason;
    EXPECT_EQ(image_of(control, &reason), image) << "a second write differs";
    GFControl* loaded = gfLoadMemorySized(image.data(), image.size());
    EXPECT_NE(loaded, nullptr);
    std::string expected = syntax_of(control);
    if (loaded) {
      EXPECT_EQ(syntax_of(loaded), expected);
    }
    gfFreeControl(loaded);
    for (GFControl* again : {through_storage(control), through_library(control, library)}) {
      EXPECT_NE(again, nullptr);
      if (again) {
        EXPECT_EQ(syntax_of(again), expected);
      }
      gfFreeControl(again);
    }
    gfFreeControl(control);
  }
  std::filesystem::remove_all(pattern);
}

}  // namespace
